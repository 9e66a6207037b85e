/*
 * Tests TPlainAddressReport by collecting each reported TPlainAddress and comparing lists whose
 * entries give a line and a column, both counted from 1, and the address text. Most cases feed the
 * same text whole, cut in two at every byte or in small pieces and expect the same list, which
 * checks the state carried across Feed calls.
 */
#include "cli/address_report.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace quillaby::cli;

namespace {

using TFound = std::vector<TPlainAddress>;

// Feeds text in pieces of the given size (0: whole), every "@" plain.
TFound Report(std::string_view text, std::size_t size = 0) {
    TFound found;
    TPlainAddressReport report([&](const TPlainAddress& a) { found.push_back(a); });
    if (size == 0) {
        report.Feed(text);
    }
    // With a size, pieces go in order; the last one may be shorter.
    for (std::size_t i = 0; size != 0 && i < text.size(); i += size) {
        report.Feed(text.substr(i, size));
    }
    report.Finish();
    return found;
}

TEST(PlainAddressReport, FindsAddressesInPlainForm) {
    const std::vector<std::pair<std::string, TFound>> rows = {
        {"", {}},
        {"jane&#64;example&#46;org", {}},
        {"R&D mail jane.doe@example.org.", {{1, 10, "jane.doe@example.org"}}},
        {"a\r\nb\nc x@y.de d@e.com", {{3, 3, "x@y.de"}, {3, 10, "d@e.com"}}},
        // A carriage return alone ends a line too; a byte-order mark that
        // begins the text is no column.
        {"a\rb\r\nc\n\rd x@y.de", {{5, 3, "x@y.de"}}},
        {"\xEF\xBB\xBF"
         "a@b.org\rb c@d.org \xEF\xBB\xBF"
         "e@f.org",
         {{1, 1, "a@b.org"}, {2, 3, "c@d.org"}, {2, 12, "e@f.org"}}},
        // Columns count characters, not bytes.
        {"é€ .bob@mail.example.com-", {{1, 5, "bob@mail.example.com"}}},
        // A converted dot cuts the local part: what is plain is still found.
        {"jane&#46;doe@example.org", {{1, 10, "doe@example.org"}}},
        // Not addresses: no domain, no top-level domain of letters, nothing before "@".
        {"@media screen; a@b; user@localhost; v@1.2.3; @x.org", {}},
        {"a@-x.org b@x..org", {}},
        // Each "@" ends the local part of the next.
        {"a@b.org@c.org", {{1, 1, "a@b.org"}, {1, 3, "b.org@c.org"}}},
        // Script content, attributes: an address is as readable there.
        {"<script>m='a@b.org'</script>\n<a href=\"mailto:jo@x.org\">",
         {{1, 12, "a@b.org"}, {2, 17, "jo@x.org"}}},
    };
    for (const auto& [text, expected] : rows) {
        EXPECT_EQ(Report(text), expected) << text;
    }
}

TEST(PlainAddressReport, PiecesCutAnywhereFindTheSame) {
    const std::string text = "\xEF\xBB\xBFx <style>p{} a@b.org</style>\r\nR&D joe@example.net, é\r"
                             "<b>ann@x.io</b>z@z.org";
    const auto whole = Report(text);
    ASSERT_EQ(whole, (TFound{{1, 14, "a@b.org"},
                             {2, 5, "joe@example.net"},
                             {3, 4, "ann@x.io"},
                             {3, 16, "z@z.org"}}));
    // Every cut from 0 to the full size, empty first and last pieces included, must give the
    // whole-text list; cuts inside "é", inside CR LF and inside tags are among them.
    for (std::size_t cut = 0; cut <= text.size(); ++cut) {
        TFound found;
        TPlainAddressReport report([&](const TPlainAddress& a) { found.push_back(a); });
        report.Feed(text.substr(0, cut));
        report.Feed(text.substr(cut));
        report.Finish();
        EXPECT_EQ(found, whole) << "cut at " << cut;
    }
    for (const std::size_t size : {1, 2, 3, 5}) {
        EXPECT_EQ(Report(text, size), whole) << "pieces of " << size;
    }
}

TEST(PlainAddressReport, OnlyTheAtSignsSaidToBePlain) {
    const std::string text = "a@b.org c@d.org\ne@f.org";
    TFound found;
    TPlainAddressReport report([&](const TPlainAddress& a) { found.push_back(a); });
    const TPlainAddressReport::TPlainAt first[] = {{9}};
    const TPlainAddressReport::TPlainAt second[] = {{17}};
    report.Feed(text.substr(0, 12), first);
    report.Feed(text.substr(12), second);
    report.Finish();
    EXPECT_EQ(found, (TFound{{1, 9, "c@d.org"}, {2, 1, "e@f.org"}}));
}

TEST(PlainAddressReport, LinksFromTheirSchemeToTheEndOfTheirValue) {
    using TLink = TPlainAddressReport::TLink;
    const std::string text = "<a href=\"mailto:jo@x.org\">jo@x.org</a> <a href=TEL:+44-20>x</a>\n"
                             "<a href='mailto:ann@y.org";
    const std::size_t second = text.find("TEL");
    const std::size_t line2 = text.find('\n') + 1;
    const std::size_t third = text.find("mailto", line2);
    // Each TLink gives the whole-text offset of a scheme and the quote closing its value, 0 when
    // unquoted; the expected list runs from scheme to value end, "TEL:+44-20" without any "@", and
    // the unclosed last value to the end of the text.
    const std::vector<TLink> links = {{9, '"'}, {second, 0}, {third, '\''}};
    const TFound expected = {{1, 10, "mailto:jo@x.org"},
                             {1, 27, "jo@x.org"},
                             {1, second + 1, "TEL:+44-20"},
                             {2, third - line2 + 1, "mailto:ann@y.org"}};
    // Each link is told with the piece that holds the ':' of its scheme.
    for (std::size_t cut = 0; cut <= text.size(); ++cut) {
        std::vector<TLink> before;
        std::vector<TLink> after;
        for (const TLink& link : links) {
            (text.find(':', link.Offset) < cut ? before : after).push_back(link);
        }
        TFound found;
        TPlainAddressReport report([&](const TPlainAddress& a) { found.push_back(a); });
        report.Feed(text.substr(0, cut), before);
        report.Feed(text.substr(cut), after);
        report.Finish();
        EXPECT_EQ(found, expected) << "cut at " << cut;
    }
}

TEST(PlainAddressReport, CountsLinesAndColumnsOverLongTexts) {
    std::string text;
    for (int i = 0; i < 10000; ++i) {
        text += i % 3 == 0 ? "a line with some words\n" : "\n";
    }
    for (int i = 0; i < 5000; ++i) {
        text += i % 2 == 0 ? "\u00e9" : "\u20ac";
    }
    text += "    a@b.org";
    const TFound expected = {{10001, 5005, "a@b.org"}};
    EXPECT_EQ(Report(text), expected);
    // Pieces of 4093 bytes cut through multibyte characters, for example at byte 90046, inside a
    // "€".
    EXPECT_EQ(Report(text, 4093), expected);
}

TEST(PlainAddressReport, LongRunsAreCutNotLost) {
    const std::string local(200, 'x');
    const auto found = Report(local + "@example.org", 7);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].Address, std::string(TPlainAddressReport::kMaxLocal, 'x') + "@example.org");
    // Only the tail of the run survives, the kMaxLocal x's just before "@", so the column skips
    // past the dropped ones.
    EXPECT_EQ(found[0].Column, 201 - TPlainAddressReport::kMaxLocal);
}

} // namespace
