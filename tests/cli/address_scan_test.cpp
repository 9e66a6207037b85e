/*
 * Tests the plain-address scanner, which reports each address as its line number and text. A
 * helper feeds a whole text at once, calls Finish and returns what was found. One table checks
 * what counts as an address, that script and style content is passed over only when tags are
 * recognised, and that CR LF counts as one line break. Other tests feed the same text cut at every
 * point or in small pieces and expect the same result, and check that only the first hundred
 * addresses are kept while all are counted.
 */
#include "cli/address_scan.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace quillaby::cli;

namespace {

// One table row: the text, whether tags are recognised, and the addresses expected, in order.
struct TScanRow {
    std::string Text;
    bool Tags; // tags recognised
    std::vector<TPlainAddress> Found;
};

std::vector<TPlainAddress> Scan(std::string_view text, bool tags) {
    TPlainAddressScanner scanner(tags);
    scanner.Feed(text);
    // Finish comes after the last Feed, so an address that ends the text, as in the "at the end"
    // row, is still reported.
    scanner.Finish();
    return scanner.Found();
}

TEST(PlainAddressScanner, FindsAddressesLeftInPlainForm) {
    const std::vector<TScanRow> rows = {
        {"", true, {}},
        {"jane&#64;example&#46;org", true, {}},
        {"R&D mail jane.doe@example.org.", true, {{1, "jane.doe@example.org"}}},
        {"a\r\nb\nc x@y.de d@e.com", true, {{3, "x@y.de"}, {3, "d@e.com"}}},
        {"at the end: bob@mail.example.com", true, {{1, "bob@mail.example.com"}}},
        // A converted dot cuts the local part: what is plain is still found.
        {"jane&#46;doe@example.org", true, {{1, "doe@example.org"}}},
        // Not addresses: no domain, no top-level domain of letters, nothing before "@".
        {"@media screen; a@b; user@localhost; v@1.2.3; @x.org", true, {}},
        {"a@-x.org b@x..org", true, {}},
        // Script and style content is code, left alone on purpose.
        {"<script>m='a@b.org'</script> c@d.org", true, {{1, "c@d.org"}}},
        {"<STYLE type=x>/* a@b.org */</Style>\n<p>c@d.org", true, {{2, "c@d.org"}}},
        {"<scripts>a@b.org</scripts>", true, {{1, "a@b.org"}}},
        // With tags not recognised there is no script content either.
        {"<script>m='a@b.org'</script>", false, {{1, "a@b.org"}}},
        // In an attribute too: a plain "@" there is as readable.
        {"<a href=\"mailto:jo@x.org\">", true, {{1, "jo@x.org"}}},
    };
    for (const TScanRow& row : rows) {
        EXPECT_EQ(Scan(row.Text, row.Tags), row.Found) << row.Text;
    }
}

TEST(PlainAddressScanner, PiecesCutAnywhereFindTheSame) {
    const std::string text = "x <style>p{} a@b.org</style>\nR&D joe@example.net, "
                             "<script src=a.js></script>\n<b>ann@x.io</b>";
    const auto whole = Scan(text, true);
    ASSERT_EQ(whole.size(), 2u);
    // The cut runs up to text.size() inclusive, so an empty first piece and an empty last piece
    // are both tried.
    for (std::size_t cut = 0; cut <= text.size(); ++cut) {
        TPlainAddressScanner scanner(true);
        scanner.Feed(text.substr(0, cut));
        scanner.Feed(text.substr(cut));
        scanner.Finish();
        EXPECT_EQ(scanner.Found(), whole) << "cut at " << cut;
    }
    // Pieces of 1, 2, 3 and 5 bytes split the style and script tags and the addresses across
    // several Feed calls.
    for (const std::size_t size : {1, 2, 3, 5}) {
        TPlainAddressScanner scanner(true);
        for (std::size_t i = 0; i < text.size(); i += size) {
            scanner.Feed(text.substr(i, size));
        }
        scanner.Finish();
        EXPECT_EQ(scanner.Found(), whole) << "pieces of " << size;
    }
}

TEST(PlainAddressScanner, KeepsAHundredAndCountsTheRest) {
    std::string text;
    for (int i = 0; i < 250; ++i) {
        text += "u" + std::to_string(i) + "@example.org\n";
    }
    TPlainAddressScanner scanner(true);
    scanner.Feed(text);
    scanner.Finish();
    EXPECT_EQ(scanner.Total(), 250u);
    ASSERT_EQ(scanner.Found().size(), TPlainAddressScanner::kMaxKept);
    EXPECT_EQ(scanner.Found().back(), (TPlainAddress{100, "u99@example.org"}));
}

} // namespace
