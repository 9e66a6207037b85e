/*
 * Tests the feed converter. TFeedEncoder takes the input in pieces through Feed, which appends to
 * an output string, and Finish closes the document; either may return false to refuse it. The
 * checks cover several things: which text, CDATA and attribute content gets rewritten as numeric
 * character references, which '@' offsets are reported as left readable, that every split of the
 * input gives the same output, that malformed XML is refused, and how LooksLikeFeed recognises a
 * feed by its root element.
 */
#include "convert/feed.h"
#include "tests/support/literal_encoder.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

using quillaby::TConvertOptions;
using quillaby::feed::LooksLikeFeed;
using quillaby::feed::TFeedEncoder;
using quillaby::literal::TKeptReadable;

namespace {

// The whole feed in one piece, or nothing when it is refused.
std::optional<std::string> Converted(std::string_view feed, TKeptReadable* told = nullptr,
                                     const TConvertOptions& options = {}) {
    // The told pointer may be null, as the default argument passes it; only the first test gives
    // one and reads it back.
    TFeedEncoder encoder(options, told);
    std::string out;
    // Short-circuit order matters: Finish runs only after Feed accepted everything. Output already
    // appended before a refusal is dropped, because nullopt is returned instead of out.
    if (!encoder.Feed(feed, out) || !encoder.Finish(out)) {
        return std::nullopt;
    }
    return out;
}

// The CDATA of content:encoded ends in "1]]]]>", so the two extra brackets are section text and
// must survive. The enclosure attributes hold URLs that must stay unchanged.
const std::string kRss2 =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<rss version=\"2.0\" xmlns:content=\"http://purl.org/rss/1.0/modules/content/\">\n"
    "<!-- by jo@x.org -->\n"
    "<channel><title>Jo's site: 2024</title><link>https://x.org/</link>\n"
    "<description><![CDATA[<p>Mail <a href=\"mailto:jo@x.org\">jo@x.org</a></p>]]></description>\n"
    "<item><title><![CDATA[Post 1 by jo@x.org]]></title>\n"
    "<enclosure url=\"https://x.org/a.mp3\" length=\"12\" type=\"audio/mpeg\"/>\n"
    "<content:encoded><![CDATA[<script>m='a@b.c'</script>1]]]]></content:encoded>\n"
    "<description>Write to jo@x.org &amp; 2.</description></item></channel></rss>\n";

// Characters such as ':', '.', '@' and digits become decimal references like &#58;. The item
// title's CDATA and the script body keep their '@' unchanged, while the channel description's
// CDATA is rewritten as HTML, including its anchor attribute.
const std::string kRss2Converted =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<rss version=\"2.0\" xmlns:content=\"http://purl.org/rss/1.0/modules/content/\">\n"
    "<!-- by jo@x.org -->\n"
    "<channel><title>Jo's site&#58; &#50;&#48;&#50;&#52;</title>"
    "<link>https&#58;//x&#46;org/</link>\n"
    "<description><![CDATA[<p>Mail <a href=\"mailto:jo&#64;x&#46;org\">jo&#64;x&#46;org</a></p>]]>"
    "</description>\n"
    "<item><title><![CDATA[Post 1 by jo@x.org]]></title>\n"
    "<enclosure url=\"https://x.org/a.mp3\" length=\"12\" type=\"audio/mpeg\"/>\n"
    "<content:encoded><![CDATA[<script>m='a@b.c'</script>&#49;]]]]></content:encoded>\n"
    "<description>Write to jo&#64;x&#46;org &amp; "
    "&#50;&#46;</description></item></channel></rss>\n";

// Text as in XHTML, attribute values as they are, CDATA sections as HTML only
// in the elements that hold HTML; what stays readable is told of.
TEST(Feed, Rss2ConvertsTextAndHtmlCdata) {
    TKeptReadable told;
    EXPECT_EQ(Converted(kRss2, &told), kRss2Converted);
    std::vector<std::uint64_t> ats;
    for (const std::string_view at : {"jo@x.org -->", "jo@x.org]]></title>", "a@b.c"}) {
        // Each expected offset is where the context string starts in the input plus the '@'
        // position within it. These offsets point to the comment, the non-HTML title CDATA and the
        // script text, in input order.
        ats.push_back(kRss2.find(at) + at.find('@'));
    }
    EXPECT_EQ(told.Readable.PlainAts, ats);
    // Cut anywhere, the same.
    for (std::size_t i = 0; i <= kRss2.size(); ++i) {
        // The cut runs from 0 to size inclusive, so one of the two Feed calls gets an empty view
        // at each end.
        TFeedEncoder encoder({});
        std::string out;
        ASSERT_TRUE(encoder.Feed(std::string_view(kRss2).substr(0, i), out));
        ASSERT_TRUE(encoder.Feed(std::string_view(kRss2).substr(i), out));
        ASSERT_TRUE(encoder.Finish(out));
        ASSERT_EQ(out, kRss2Converted) << "cut at " << i;
    }
}

TEST(Feed, RdfAndAtomByElementAndType) {
    // The prefixed dc:description is treated as plain text, while the unprefixed description holds
    // HTML, so its "1" inside <b> is converted.
    EXPECT_EQ(Converted("<rdf:RDF><item><description><![CDATA[<b>1</b>]]></description>"
                        "<dc:description><![CDATA[1]]></dc:description></item></rdf:RDF>"),
              "<rdf:RDF><item><description><![CDATA[<b>&#49;</b>]]></description>"
              "<dc:description><![CDATA[1]]></dc:description></item></rdf:RDF>");
    // In Atom, the type attribute decides. Either quote style counts, and a missing type or
    // type="text" leaves the CDATA alone. Atom's description is not HTML here, while plain element
    // text such as email is always rewritten.
    EXPECT_EQ(Converted("<feed xmlns=\"http://www.w3.org/2005/Atom\">"
                        "<title type=\"html\"><![CDATA[1]]></title>"
                        "<title><![CDATA[1]]></title>"
                        "<summary type='html'><![CDATA[1]]></summary>"
                        "<content type=\"text\"><![CDATA[1]]></content>"
                        "<content type=\"html\" xml:base=\"https://x.org/\"><![CDATA[1]]></content>"
                        "<description><![CDATA[1]]></description>"
                        "<link href=\"https://x.org/1.html\"/><email>a@b.c</email></feed>"),
              "<feed xmlns=\"http://www.w3.org/2005/Atom\">"
              "<title type=\"html\"><![CDATA[&#49;]]></title>"
              "<title><![CDATA[1]]></title>"
              "<summary type='html'><![CDATA[&#49;]]></summary>"
              "<content type=\"text\"><![CDATA[1]]></content>"
              "<content type=\"html\" xml:base=\"https://x.org/\"><![CDATA[&#49;]]></content>"
              "<description><![CDATA[1]]></description>"
              "<link href=\"https://x.org/1.html\"/><email>a&#64;b&#46;c</email></feed>");
}

TEST(Feed, NotWellFormedIsRefused) {
    // The cases are an unclosed element, unterminated CDATA, comment and attribute, a second root,
    // text after the root, an unclosed root, empty input, a mismatched end tag, a space after '<',
    // and CDATA before the root.
    for (const std::string_view feed :
         {"<rss><channel></rss>", "<rss><channel><description><![CDATA[a</description>",
          "<rss><!-- a", "<rss><item a=\"b>", "<rss></rss><rss></rss>", "<rss></rss>x", "<rss>", "",
          "<rss><a></b></rss>", "<rss>< a></rss>", "<![CDATA[1]]><rss></rss>"}) {
        EXPECT_FALSE(Converted(feed)) << feed;
    }
}

TEST(Feed, KnownByItsRootElement) {
    // The BOM, XML declaration, comment and stylesheet instruction are all skipped before the root
    // name is read.
    EXPECT_TRUE(LooksLikeFeed("\xEF\xBB\xBF<?xml version='1.0'?>\n<!-- x -->\n"
                              "<?xml-stylesheet href='a.xsl'?><rss version='2.0'>"));
    EXPECT_TRUE(LooksLikeFeed("<feed xmlns='http://www.w3.org/2005/Atom'>"));
    // A DOCTYPE with an internal subset is skipped as well.
    EXPECT_TRUE(LooksLikeFeed("<!DOCTYPE rdf:RDF [ <!ENTITY a 'b'> ]><rdf:RDF>"));
    EXPECT_FALSE(LooksLikeFeed("<?xml version='1.0'?><urlset>"));
    EXPECT_FALSE(LooksLikeFeed("<!DOCTYPE html><html>"));
    // An input that ends before any root element is not taken for a feed.
    EXPECT_FALSE(LooksLikeFeed("<?xml version='1.0'?><!-- cut"));
    EXPECT_FALSE(LooksLikeFeed("rss"));
}

} // namespace
