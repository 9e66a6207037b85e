#include "convert/convert.h"
#include "convert/utf8.h"
#include "tests/support/literal_encoder.h"
#include "tests/support/markup_rows.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

using quillaby::ConvertToReferences;
using quillaby::TConvertOptions;
using quillaby::TReferenceEncoder;

using quillaby::literal::TKeptReadable;
using quillaby::support::kMarkupRows;
using quillaby::support::TMarkupRow;
using quillaby::support::TMarkupRule;

namespace {

std::string Converted(std::string_view text, const TConvertOptions& options,
                      TKeptReadable* readable = nullptr) {
    TReferenceEncoder encoder(options, readable);
    std::string out;
    encoder.Feed(text, out);
    encoder.Finish(out);
    return out;
}

struct TRow {
    std::string Input;
    bool Letters;
    bool Tags;
    std::string Converted;
    std::size_t Consumed;
    bool Templates = false;
};

// A string of raw bytes, NUL-free, from a literal that may not be valid UTF-8.
template <std::size_t N> std::string Bytes(const char (&literal)[N]) {
    return std::string(literal, N - 1);
}

std::ostream& operator<<(std::ostream& os, const TRow& row) {
    return os << '"' << row.Input << "\" letters=" << row.Letters << " tags=" << row.Tags
              << " templates=" << row.Templates;
}

// The shared rows of one rule, each counting its characters, then further rows.
std::vector<TRow> WithMarkupRows(TMarkupRule rule, std::vector<TRow> further) {
    std::vector<TRow> rows;
    for (const TMarkupRow& row : kMarkupRows) {
        if (row.Rule == rule) {
            rows.push_back({std::string(row.Input), row.Letters, row.Tags, std::string(row.Output),
                            quillaby::literal::Characters(row.Input).size(), row.Templates});
        }
    }
    rows.insert(rows.end(), further.begin(), further.end());
    return rows;
}

class EncoderTable : public testing::TestWithParam<TRow> {};

TEST_P(EncoderTable, ConvertsAndCounts) {
    const TRow& row = GetParam();
    const auto result =
        ConvertToReferences(row.Input, {row.Letters, row.Tags, false, row.Templates});
    EXPECT_EQ(result.Converted, row.Converted);
    EXPECT_EQ(result.Consumed, row.Consumed);
}

// The sets, tags, references and how the steps take turns, on short texts.
INSTANTIATE_TEST_SUITE_P(
    Steps, EncoderTable,
    testing::Values(
        TRow{"", false, false, "", 0}, TRow{"a@b.c", false, false, "a&#64;b&#46;c", 5},
        TRow{"a@b.c", true, false, "&#97;&#64;&#98;&#46;&#99;", 5},
        TRow{"Call 555-1234.", false, false, "Call &#53;&#53;&#53;-&#49;&#50;&#51;&#52;&#46;", 14},
        TRow{"A1 B2", false, false, "&#65;&#49; B&#50;", 5},
        TRow{"<b>5</b>", false, false, "<b>&#53;</b>", 8},
        TRow{"<b>5</b>", false, true, "<b>&#53;</b>", 8},
        TRow{"<b>5</b>", true, true, "<&#98;>&#53;</&#98;>", 8},
        TRow{"<a href=mailto:a@b.c>a@b.c</a>", false, false,
             "<a href=mailto:a&#64;b&#46;c>a&#64;b&#46;c</a>", 30},
        TRow{"<a href=mailto:a@b.c>a@b.c</a>", false, true,
             "<a href=mailto&#58;a&#64;b&#46;c>a&#64;b&#46;c</a>", 30},
        TRow{"<a href=mailto:a@b.c>a@b.c</a>", true, false,
             "<a href=mailto:a&#64;b&#46;c>&#97;&#64;&#98;&#46;&#99;</a>", 30},
        TRow{"a&nbsp;b", true, false, "&#97;&nbsp;&#98;", 8},
        TRow{"x;y&z;w;", false, false, "x&#59;y&z;w&#59;", 8},
        TRow{"<i>a&amp;b</i>.", false, false, "<i>a&amp;b</i>&#46;", 15},
        TRow{"<a&b@c.d>", false, false, "<a&b@c.d>", 9}, TRow{"&<", false, false, "&<", 2},
        TRow{"<b", false, false, "<b", 2}, TRow{"caf\u00e9", false, false, "caf&#233;", 4},
        TRow{"\u0192", false, false, "&#402;", 1}, TRow{"&#64;", false, false, "&#64;", 5},
        // Further edges.
        TRow{"x<1>y", false, true, "x<&#49;>y", 5},
        TRow{"line1\r\nline2", false, false, "line&#49;\r\nline&#50;", 12},
        TRow{"a&b", false, false, "a&b", 3}, TRow{"<a href=\"x", false, false, "<a href=\"x", 10}));

INSTANTIATE_TEST_SUITE_P(
    Sets, EncoderTable,
    testing::Values(
        // Every member of the always set, and neighbours that are not.
        TRow{"@:.;*,?0123456789A", false, false,
             "&#64;&#58;&#46;&#59;&#42;&#44;&#63;&#48;&#49;&#50;&#51;&#52;&#53;&#54;&#55;&#56;"
             "&#57;&#65;",
             18},
        TRow{"\u00e4\u00f6\u00fc\u00df\u00d6\u00dc\u00c4\u00f1\u00d1\u00e9\u00e2\u00e0", false,
             false, "&#228;&#246;&#252;&#223;&#214;&#220;&#196;&#241;&#209;&#233;&#226;&#224;", 12},
        TRow{"\u00e5\u00e7\u00ea\u00eb\u00e8\u00ef\u00ee\u00ec\u00c5\u00c9\u00e6\u00c6", false,
             false, "&#229;&#231;&#234;&#235;&#232;&#239;&#238;&#236;&#197;&#201;&#230;&#198;", 12},
        TRow{"\u00f4\u00f2\u00fb\u00f9\u00ff\u00e1\u00ed\u00f3\u00fa\u00c7\u00a2\u00a3\u00a5",
             false, false,
             "&#244;&#242;&#251;&#249;&#255;&#225;&#237;&#243;&#250;&#199;&#162;&#163;&#165;", 13},
        TRow{" -/!'()=#\"BZaz\u00e3\u00f5\u00fd\u00c8\u00ca\u00d2>", false, false,
             " -/!'()=#\"BZaz\u00e3\u00f5\u00fd\u00c8\u00ca\u00d2>", 21},
        TRow{"AZaz[`{", true, false, "&#65;&#90;&#97;&#122;[`{", 7},
        // Inside a tag only @ and . change.
        TRow{"<p class=\"x:1\" id=a@b.c>", true, false, "<p class=\"x:1\" id=a&#64;b&#46;c>", 24},
        // Other scripts pass unchanged and count one per character.
        TRow{"\u041c\u0438\u0440 \u4e16\u754c \U0001f600 1", false, false,
             "\u041c\u0438\u0440 \u4e16\u754c \U0001f600 &#49;", 10}));

// Script and style content, and DOCTYPE declarations, keep the page's code intact.
INSTANTIATE_TEST_SUITE_P(
    PageCode, EncoderTable,
    testing::Values(
        TRow{"<style>table.wide { width: 100%; }</style>", false, false,
             "<style>table.wide { width: 100%; }</style>", 42},
        TRow{"<SCRIPT>x=a.b;</ScRiPt>1", false, false, "<SCRIPT>x=a.b;</ScRiPt>&#49;", 24},
        TRow{"<script src=a.js></script>.", false, false, "<script src=a&#46;js></script>&#46;",
             27},
        // The end tag must match the start tag's name.
        TRow{"<style>a</script>.</style>.", false, false, "<style>a</script>.</style>&#46;", 27},
        // A tag with a longer name is not a script.
        TRow{"<scripts>1</scripts>", false, false, "<scripts>&#49;</scripts>", 20},
        TRow{"<!DOCTYPE html PUBLIC \"-//W3C//DTD HTML 4.01//EN\">1", false, false,
             "<!DOCTYPE html PUBLIC \"-//W3C//DTD HTML 4.01//EN\">&#49;", 51},
        TRow{"<!doctypes a.b>", false, false, "<!doctypes a&#46;b>", 15},
        TRow{"<! doctype a.b>", false, false, "<! doctype a&#46;b>", 15},
        // A script never closed keeps everything after it unchanged.
        TRow{"<script>a.b", false, false, "<script>a.b", 11},
        // With tags converted nothing of this applies.
        TRow{"<style>.</style>", false, true, "<style>&#46;</style>", 16}));

// A reference holds only letters, digits and '#' after its '&'; whatever else
// comes ends it and is converted as if none were open.
INSTANTIATE_TEST_SUITE_P(References, EncoderTable,
                         testing::ValuesIn(WithMarkupRows(
                             TMarkupRule::References,
                             {TRow{"R&D team\nmail bob@example.com\n", false, false,
                                   "R&D team\nmail bob&#64;example&#46;com\n", 30},
                              // A reference whose ';' falls to the tag step's turn ends there too.
                              TRow{"<a title=\"&quot;x&quot;\">1", false, false,
                                   "<a title=\"&quot;x&quot;\">&#49;", 26},
                              TRow{"&&amp;1", false, false, "&&amp;&#49;", 7}})));

// A quoted attribute value keeps its '>' and its '<'.
INSTANTIATE_TEST_SUITE_P(QuotedValues, EncoderTable,
                         testing::ValuesIn(WithMarkupRows(
                             TMarkupRule::QuotedValues,
                             {// Quotes inside a value without quotes belong to it, as in a browser.
                              TRow{"<a b=c\"d>e\">1", false, false, "<a b=c\"d>e\">&#49;", 13},
                              // A DOCTYPE has no quoted values: its first '>' ends it.
                              TRow{"<!DOCTYPE x=\"><b>1</b>", false, false,
                                   "<!DOCTYPE x=\"><b>&#49;</b>", 22}})));

// A '<' opens a tag only before a letter, '/', '!' or '?'.
INSTANTIATE_TEST_SUITE_P(OpeningTags, EncoderTable,
                         testing::ValuesIn(WithMarkupRows(TMarkupRule::OpeningTags,
                                                          {TRow{"a <", false, false, "a <", 3},
                                                           TRow{"</p>1", false, false, "</p>&#49;",
                                                                5}})));

// In a tag, '@' and '.' change only inside attribute values, and everywhere in
// declarations other than a DOCTYPE.
INSTANTIATE_TEST_SUITE_P(
    NamesAndValues, EncoderTable,
    testing::ValuesIn(WithMarkupRows(TMarkupRule::NamesAndValues,
                                     {TRow{"<iframe src=\"\"//a.b/c.html\"\">", false, false,
                                           "<iframe src=\"\"//a.b/c.html\"\">", 29}})));

// A '<' in a tag is an ordinary character of its name, an attribute's name or
// a value.
INSTANTIATE_TEST_SUITE_P(LessInTags, EncoderTable,
                         testing::ValuesIn(WithMarkupRows(TMarkupRule::LessInTags, {})));

// The content of raw text elements passes unchanged up to its end tag, "</"
// and the name followed by a blank, '/' or '>'; that of plaintext to the end
// of the text.
INSTANTIATE_TEST_SUITE_P(RawText, EncoderTable,
                         testing::ValuesIn(WithMarkupRows(
                             TMarkupRule::RawText,
                             {TRow{"<noembed>1</noembed><noframes>2</noframes>3", false, false,
                                   "<noembed>1</noembed><noframes>2</noframes>&#51;", 43},
                              // The text ends right after the end tag's name: still raw text.
                              TRow{"<xmp>1</xmp", false, false, "<xmp>1</xmp", 11},
                              TRow{"<xmp>1</xmp\n>.", false, false, "<xmp>1</xmp\n>&#46;", 14}})));

// A script's content that is JSON, by its type, has the converted characters
// of its strings written as JSON escapes; content that is not JSON, or has no
// end tag, passes unchanged.
INSTANTIATE_TEST_SUITE_P(
    JsonBlocks, EncoderTable,
    testing::Values(
        TRow{"<script type=\"application/ld+json\">{\"email\": \"a@b.org\", \"n\": 12}</script>",
             false, false,
             "<script type=\"application/ld+json\">{\"email\": "
             "\"a\\u0040b\\u002eorg\", \"n\": 12}</script>",
             73},
        TRow{"<SCRIPT Type = ' application/JSON '>[\"1\"]</Script >", false, false,
             "<SCRIPT Type = ' application/JSON '>[\"\\u0031\"]</Script >", 51},
        // The first type counts; other types, and no type, are scripts.
        TRow{"<script type=application/json type=text/javascript>[\"1\"]</script>", false, false,
             "<script type=application/json type=text/javascript>[\"\\u0031\"]</script>", 65},
        TRow{"<script type=importmap>[\"1\"]</script><script>[\"1\"]</script>", false, false,
             "<script type=importmap>[\"1\"]</script><script>[\"1\"]</script>", 59},
        TRow{"<style type=application/json>[\"1\"]</style>", false, false,
             "<style type=application/json>[\"1\"]</style>", 42},
        // Not JSON: a template inside, a second value; and no end tag.
        TRow{"<script type=application/json>{\"a\": {{ x }}}</script>1", false, false,
             "<script type=application/json>{\"a\": {{ x }}}</script>&#49;", 54},
        TRow{"<script type=application/json>[\"1\"] [2]</script>", false, false,
             "<script type=application/json>[\"1\"] [2]</script>", 48},
        TRow{"<script type=application/json>[\"1\"]", false, false,
             "<script type=application/json>[\"1\"]", 35},
        // The letters too with the option.
        TRow{"<script type=application/json>{\"k\":\"Ab\"}</script>", true, false,
             "<script type=application/json>{\"\\u006b\":\"\\u0041\\u0062\"}</script>", 49}));

// Comments, processing instructions and CDATA sections pass unchanged, their
// ends included; with no end, to the end of the text.
INSTANTIATE_TEST_SUITE_P(CommentsInstructionsCdata, EncoderTable,
                         testing::ValuesIn(WithMarkupRows(
                             TMarkupRule::PageCode,
                             {TRow{"<!-- 1.", false, false, "<!-- 1.", 7},
                              TRow{"<?x 1.", false, false, "<?x 1.", 6},
                              TRow{"<![CDATA[1.]]", false, false, "<![CDATA[1.]]", 13},
                              // The beginning must be whole and exact.
                              TRow{"<!-x.y>1", false, false, "<!-x&#46;y>&#49;", 8},
                              TRow{"<![cdata[x.y]]>", false, false, "<![cdata[x&#46;y]]>", 15},
                              // "--!>" needs its dashes after the "<!--".
                              TRow{"<!--!>.-->.", false, false, "<!--!>.-->&#46;", 11},
                              TRow{"<!---!>.-->.", false, false, "<!---!>.-->&#46;", 12},
                              TRow{"<!----!>.", false, false, "<!----!>&#46;", 9}})));

// With the converter's --templates, template expressions pass unchanged in
// text, tags and values, skipped by the steps.
INSTANTIATE_TEST_SUITE_P(
    Templates, EncoderTable,
    testing::ValuesIn(
        WithMarkupRows(TMarkupRule::Templates,
                       {TRow{"{{ a.b", false, false, "{{ a.b", 6, true},
                        TRow{" {x.y} {", false, false, " {x&#46;y} {", 8, true},
                        // A template in a tag's name leaves a name that does not matter.
                        TRow{"<script{{x}}>1.</script>", false, false,
                             "<script{{x}}>&#49;&#46;</script>", 24, true},
                        // It ends a reference: the ';' after it is converted.
                        TRow{"&amp{{x}};", false, false, "&amp{{x}}&#59;", 10, true},
                        // In page code it is no template.
                        TRow{"<!-- {{ --> 1", false, false, "<!-- {{ --> &#49;", 13, true}})));

INSTANTIATE_TEST_SUITE_P(FrontMatter, EncoderTable,
                         testing::ValuesIn(WithMarkupRows(TMarkupRule::FrontMatter, {})));
INSTANTIATE_TEST_SUITE_P(TemplateBlocks, EncoderTable,
                         testing::ValuesIn(WithMarkupRows(TMarkupRule::TemplateBlocks, {})));

// Splitting the text anywhere, even inside a UTF-8 sequence, gives the same result.
TEST(EncoderStreaming, EveryCutGivesTheOneShotResult) {
    const std::vector<std::string> texts = {
        "<a href=mailto:a@b.c>a@b.c</a> caf\u00e9 \u0192 \U0001f600 1;2",
        "<i>a&amp;b</i>. <a&b>;x.y &< <b",
        "<style>p.x{}</style><script>a.b</SCRIPT >c.d<!DOCTYPE a.b>",
        "R&D, 5 &amp 6 &#x40;7 a < b <a href='?a=1&b=2' title=\"x>y@z.w\" c.d=e.f g=h.i>",
        "<xmp>1</xmp><iframe>2</IFRAME>3<plaintext>4",
        "<a HREF=\"MailTo:j@x.y?s=a&amp;b\">@</a><a href=tel:+44&#32;\u00e9 t=1><a href=mai",
        Bytes("bad \xE2\x82 \xF0\x9F\x98 \xC0\xAF \xED\xA0\x80 end\xE2\x82"),
        // Page code, raw text ends and '<' in tags.
        "<!--a.b@c -- --!>1<!-->2<!--->3<?x a.b?>4<![CDATA[5.6]]]>7",
        "<script>\"</scripts>\"1.</SCRIPT\t>2<style>3</style/>4<p <b>5</p><a t=x<b>6",
        // Templates, in text, tags and values.
        "{{ a.b }}1 <a href=\"{% x.y %}\" {# c@d #}>2</a><%= e.f %>3 {x.y} <{",
        // Front matter, and blocks whose body passes.
        "\ufeff---js\na@b.c\n--- \r\n1{% raw %}{{2.{%- endraw +%}3{% set x %}4{% set y=1 %}",
        "{\"a\\\"}\": {1.}}2{%capture c%}{% capture d %}3{%endcapture%}4{% endcapture %}5",
        // JSON data blocks, one JSON and one not.
        "<script type='application/ld+json'>{\"e\":\"a@b.\u00e9\"}</script>1"
        "<script type=application/json>{\"e\":a@b}</script>",
    };
    for (const auto& text : texts) {
        for (const TConvertOptions options :
             {TConvertOptions{false, false}, TConvertOptions{true, false},
              TConvertOptions{false, true}, TConvertOptions{false, false, true},
              TConvertOptions{false, false, false, true}}) {
            const auto whole = ConvertToReferences(text, options);
            TKeptReadable wholeReadable;
            Converted(text, options, &wholeReadable);
            for (std::size_t i = 0; i <= text.size(); ++i) {
                for (std::size_t j = i; j <= text.size(); ++j) {
                    TKeptReadable readable;
                    TReferenceEncoder encoder(options, &readable);
                    std::string out;
                    encoder.Feed(std::string_view(text).substr(0, i), out);
                    encoder.Feed(std::string_view(text).substr(i, j - i), out);
                    encoder.Feed(std::string_view(text).substr(j), out);
                    encoder.Finish(out);
                    ASSERT_EQ(out, whole.Converted) << "cut at " << i << " and " << j;
                    ASSERT_EQ(encoder.Consumed(), whole.Consumed);
                    ASSERT_EQ(readable.Readable.PlainAts, wholeReadable.Readable.PlainAts);
                    ASSERT_EQ(readable.Readable.Whys, wholeReadable.Readable.Whys);
                    ASSERT_EQ(readable.Readable.Links, wholeReadable.Readable.Links);
                    ASSERT_EQ(readable.Readable.Unclosed, wholeReadable.Readable.Unclosed);
                    ASSERT_EQ(readable.Readable.UnclosedAt, wholeReadable.Readable.UnclosedAt);
                }
            }
        }
    }
}

// Bytes that are not UTF-8 are never lost, and each counts as one character.
TEST(EncoderInvalidUtf8, PassesBytesThroughOneCharacterEach) {
    const std::string text = Bytes("a\xFF"
                                   "1\xE2\x82"
                                   "2\xC0\xAF");
    const auto result = ConvertToReferences(text, {});
    EXPECT_EQ(result.Converted, Bytes("a\xFF&#49;\xE2\x82&#50;\xC0\xAF"));
    EXPECT_EQ(result.Consumed, 8u);
    EXPECT_EQ(quillaby::CountCharacters(text), 8u);
}

TEST(EncoderLargeInput, BulkRunsMatchCharacterByCharacter) {
    // Long plain runs in each state take the bulk path; cutting them into
    // single bytes forces the character path.
    std::string text;
    for (int i = 0; i < 50; ++i) {
        text += "plain words and more plain words <a title=\"long attribute value here\">"
                "x@y.z &ref-that-is-long-enough-for-bulk; <script>var a=1;</script>\u00e9 ";
    }
    const auto whole = ConvertToReferences(text, {});
    TReferenceEncoder encoder({});
    std::string out;
    for (const char c : text) {
        encoder.Feed(std::string_view(&c, 1), out);
    }
    encoder.Finish(out);
    EXPECT_EQ(out, whole.Converted);
    EXPECT_EQ(encoder.Consumed(), whole.Consumed);
}

TEST(EncoderLinks, MailtoAndTelValuesAreWrittenWhole) {
    const TConvertOptions links{false, false, true};
    const std::vector<std::pair<std::string, std::string>> rows = {
        {"<a href=\"mailto:a@b.c\">a@b.c</a>",
         "<a href=\"&#109;&#97;&#105;&#108;&#116;&#111;&#58;&#97;&#64;&#98;&#46;&#99;\">"
         "a&#64;b&#46;c</a>"},
        {"<A HREF = TEL:+44-2 x=1.2>",
         "<A HREF = &#84;&#69;&#76;&#58;&#43;&#52;&#52;&#45;&#50; x=1&#46;2>"},
        // The characters of a reference pass; a bare '&' is no reference.
        {"<a href='tel:1&amp;2&x=3'>",
         "<a href='&#116;&#101;&#108;&#58;&#49;&amp;&#50;&x&#61;&#51;'>"},
        {"<a title href=\"tel:\u00e9\u4e16\">",
         "<a title href=\"&#116;&#101;&#108;&#58;&#233;&#19990;\">"},
        // Not links: another attribute, another scheme, a value that ends first.
        {"<a data-href=\"mailto:a\" href=http://x.y>",
         "<a data-href=\"mailto:a\" href=http://x&#46;y>"},
        {"<a href=mailt>1<a href=\"tel\">", "<a href=mailt>&#49;<a href=\"tel\">"},
        {"<a href=\"mailto", "<a href=\"mailto"},
        {"<!-- href=tel:1 --><a x=href=tel:2>", "<!-- href=tel:1 --><a x=href=tel:2>"},
    };
    for (const auto& [text, expected] : rows) {
        EXPECT_EQ(Converted(text, links), expected) << text;
        EXPECT_EQ(quillaby::literal::Convert(text, links).Converted, expected) << text;
    }
    // Off, as in the window: only '@' and '.' of the value change.
    EXPECT_EQ(Converted("<a href=\"mailto:a@b.c\">", {}), "<a href=\"mailto:a&#64;b&#46;c\">");
}

// A JSON data block is held back up to its end tag, a bounded length: one
// within the bound converts whatever the pieces, even written at a pointer
// with the room MaxOutput gives; a longer one passes, its '@'s told of.
TEST(EncoderJson, BlocksWithinTheBoundConvert) {
    const std::string open = "<script type=application/ld+json>[\"";
    const std::string close = "\"]</script>";
    // The block's content and the end tag's "</script" are held.
    const std::size_t fits = TReferenceEncoder::kHeldJson - 4 - std::string("</script").size();
    for (const std::size_t length : {fits, fits + 1}) {
        const std::string text = open + std::string(length - 1, '-') + "@" + close;
        TKeptReadable told;
        TReferenceEncoder encoder({}, &told);
        std::vector<char> room(TReferenceEncoder::MaxOutput(1));
        for (const char c : text) {
            const char* end = encoder.Feed(std::string_view(&c, 1), room.data());
            ASSERT_LE(static_cast<std::size_t>(end - room.data()), room.size());
        }
        encoder.Finish(room.data());
        const std::string whole = Converted(text, {});
        if (length == fits) {
            EXPECT_NE(whole.find("-\\u0040\"]"), std::string::npos);
            EXPECT_TRUE(told.Readable.PlainAts.empty());
        } else {
            EXPECT_EQ(whole, text);
            EXPECT_EQ(told.Readable.PlainAts, std::vector<std::uint64_t>{open.size() + length - 1});
        }
        EXPECT_EQ(quillaby::literal::Convert(text, {}).Converted, whole);
    }
}

// Each '@' left as it is is told of with where it stands.
TEST(EncoderObserver, ToldWhereEachStands) {
    using quillaby::TPlainIn;
    const std::string text = "<p @a><script>@</script><style>@</style><xmp>@</xmp><!-- @ -->"
                             "<?x @?><![CDATA[@]]>{{ @ }}"
                             "<script type=application/json>{\"a\": @}</script>";
    TKeptReadable told;
    Converted(text, {false, false, false, true}, &told);
    EXPECT_EQ(told.Where,
              (std::vector<TPlainIn>{TPlainIn::Tag, TPlainIn::Script, TPlainIn::Style,
                                     TPlainIn::RawText, TPlainIn::Comment, TPlainIn::Instruction,
                                     TPlainIn::Cdata, TPlainIn::Template, TPlainIn::InvalidJson}));
}

TEST(EncoderObserver, ToldOfWhatStaysReadable) {
    const std::string text = "<script>m='a@b.c'</script>\n<p @click=\"x@y\"><a href='tel:1'>@";
    TKeptReadable off;
    Converted(text, {}, &off);
    // In script content and in an attribute's name; not in a value, not in text.
    EXPECT_EQ(off.Readable.PlainAts,
              (std::vector<std::uint64_t>{text.find('@'), text.find("@click")}));
    EXPECT_TRUE(off.Readable.Links.empty());
    TKeptReadable on;
    Converted(text, {false, false, true}, &on);
    EXPECT_EQ(on.Readable.PlainAts, off.Readable.PlainAts);
    const std::vector<std::pair<std::uint64_t, char>> links = {{text.find("tel"), '\''}};
    EXPECT_EQ(on.Readable.Links, links);
}

// Page code and templates keep their '@'s, and the observer is told of each,
// as of those in scripts.
TEST(EncoderObserver, ToldOfAddressesInPageCode) {
    const std::string text = "<!-- a@b.c --><?x d@e.f?><![CDATA[g@h.i]]>{{ j@k.l }}m@n.o";
    std::vector<std::uint64_t> ats;
    for (std::size_t at = text.find('@'); at != std::string::npos; at = text.find('@', at + 1)) {
        ats.push_back(at);
    }
    ats.pop_back(); // the one in text is converted
    TKeptReadable told;
    Converted(text, {false, false, false, true}, &told);
    EXPECT_EQ(told.Readable.PlainAts, ats);
}

} // namespace

namespace {

// Random texts built from the pieces that steer the encoder.
std::string RandomText(std::mt19937& rng, std::size_t most) {
    static const std::vector<std::string> pieces = {
        "<",
        ">",
        "&",
        ";",
        "@",
        ".",
        ":",
        "1",
        "A",
        "a",
        "z",
        " ",
        "\r\n",
        "\"",
        "!",
        "/",
        "<script>",
        "</script",
        "</SCRIPT>",
        "<style x>",
        "</style>",
        "<!DOCTYPE ",
        "<!doctype",
        "&amp;",
        "&#64;",
        "mailto:",
        "\u00e9",
        "\u00e3",
        "\u0192",
        "\u4e16",
        "\U0001f600",
        "\xE2\x82",
        "\xFF",
        "\xC0",
        "plain words ",
        "<a href=\"x?a=1&b=2\">",
        "'",
        "=",
        " = ",
        "\t",
        "a=\"",
        "<a b='",
        "&amp",
        "&#",
        "#x",
        "<!--",
        "-->",
        "<?",
        "</",
        "<xmp>",
        "</XMP",
        "<iframe ",
        "</iframe>",
        "<noembed>",
        "</noembed>",
        "<noframes>",
        "</noframes>",
        "<plaintext>",
        "<!--->",
        "--!>",
        "--",
        "?>",
        "<?xml ",
        "<![CDATA[",
        "]]>",
        "]",
        "{{",
        "}}",
        "{%",
        "%}",
        "{% raw %}",
        "{%- endraw -%}",
        "{% capture x %}",
        "{%endcapture%}",
        "{% set x %}",
        "{% set x = 1 %}",
        "{% endset %}",
        "{% trans %}",
        "{{ define \"x\" }}",
        "{{- define `y` -}}",
        "{{ if a }}",
        "{{end}}",
        "{% macro x(a) %}",
        "{% endmacro %}",
        "{% trans 'a' %}",
        "{%+ endtrans %}",
        "---\n",
        "+++",
        "\n",
        "...",
        "\"",
        "\\",
        "\ufeff",
        "{#",
        "#}",
        "<%",
        "%>",
        "{",
        "}",
        "</script/",
        "</style ",
        "<b <plaintext>",
        "href=",
        " HREF='",
        "<a href=\"",
        "tel:",
        "MAILTO:",
        "+44 20",
        "<script type=\"application/ld+json\">",
        "<script TYPE=' Application/JSON '>",
        "<script type=application/json>",
        "<script type=importmap>",
        " type=",
        "{\"a\": \"",
        "\"}",
        "[1, \"x@y.z\", ",
        "]",
        "\\\"",
        "\\u0040",
        "{\"e\":\"a@b.c\"}",
    };
    std::uniform_int_distribution<std::size_t> count(0, most);
    std::uniform_int_distribution<std::size_t> pick(0, pieces.size() - 1);
    std::string text;
    for (std::size_t i = count(rng); i > 0; --i) {
        text += pieces[pick(rng)];
    }
    return text;
}

// The definitions whose body is kept: those used in a script or style of the
// file, and those used nowhere in it whose body holds no tag.
TEST(KeptDefinitions, UsedAsScriptOrNotKnownToBePageText) {
    const std::string text = "{{ define \"dnt\" }}var a = 1.5;{{ end }}\n"
                             "{{- define \"title\" -}}{{ .Title }} 2.0{{ end }}\n"
                             "{{ define \"main\" }}<p>1</p>{{ end }}\n"
                             "{{ define \"here\" }}3.{{ end }}<p>{{ template \"here\" . }}</p>\n"
                             "{% macro css() %}a.b{} {% endmacro %}\n"
                             "<SCRIPT>{{ template \"dnt\" $ }}</script><style>{{ css() }}</style>";
    const auto kept = quillaby::FindKeptDefinitions(text);
    ASSERT_EQ(kept.size(), 3u);
    EXPECT_EQ(kept[0].Name, "dnt");
    EXPECT_TRUE(kept[0].UsedHere);
    EXPECT_EQ(kept[0].Offset, 0u);
    EXPECT_EQ(kept[1].Name, "title");
    EXPECT_FALSE(kept[1].UsedHere);
    EXPECT_EQ(kept[2].Name, "css");
    EXPECT_TRUE(kept[2].UsedHere);

    TReferenceEncoder encoder({false, false, false, true});
    std::vector<std::string> names;
    for (const auto& definition : kept) {
        names.push_back(definition.Name);
    }
    encoder.KeepDefinitions(names);
    std::string out;
    encoder.Feed(text, out);
    encoder.Finish(out);
    EXPECT_EQ(out, "{{ define \"dnt\" }}var a = 1.5;{{ end }}\n"
                   "{{- define \"title\" -}}{{ .Title }} 2.0{{ end }}\n"
                   "{{ define \"main\" }}<p>&#49;</p>{{ end }}\n"
                   "{{ define \"here\" }}&#51;&#46;{{ end }}<p>{{ template \"here\" . }}</p>\n"
                   "{% macro css() %}a.b{} {% endmacro %}\n"
                   "<SCRIPT>{{ template \"dnt\" $ }}</script><style>{{ css() }}</style>");
}

// A random JSON value, mostly valid, with strings that hold what converts.
std::string RandomJson(std::mt19937& rng, int depth) {
    static const std::vector<std::string> strings = {
        "a@b.c", "\\u0040", "\\\"", "\u00e9\u0192", "\U0001f600", "mailto:x@y", "TEL:1",
        "mai",   "1,2",     "",     "{{ x }}",      "</scr",      "\\",         "a b",
    };
    std::uniform_int_distribution<int> kind(0, depth > 3 ? 2 : 5);
    std::uniform_int_distribution<std::size_t> pick(0, strings.size() - 1);
    std::uniform_int_distribution<int> count(0, 3);
    switch (kind(rng)) {
    case 0:
        return "\"" + strings[pick(rng)] + strings[pick(rng)] + "\"";
    case 1:
        return std::to_string(count(rng)) + ".5e-1";
    case 2:
        return count(rng) == 0 ? "nul" : "null"; // now and then not JSON
    case 3: {
        std::string text = "[";
        for (int i = count(rng); i > 0; --i) {
            text += RandomJson(rng, depth + 1) + (i > 1 ? ", " : "");
        }
        return text + "]";
    }
    default: {
        std::string text = "{ ";
        for (int i = count(rng); i > 0; --i) {
            text +=
                "\"" + strings[pick(rng)] + "\":" + RandomJson(rng, depth + 1) + (i > 1 ? "," : "");
        }
        return text + "}";
    }
    }
}

TEST(EncoderModel, MatchesTheAlgorithmStepByStep) {
    for (const TMarkupRow& row : kMarkupRows) {
        const TConvertOptions options{row.Letters, row.Tags, false, row.Templates};
        EXPECT_EQ(quillaby::literal::Convert(row.Input, options).Converted, row.Output)
            << row.Input;
    }
    std::mt19937 rng(20261215);
    // Short texts for the steps, long ones for the sixteen-byte loop.
    for (int i = 0; i < 24000; ++i) {
        std::string text = RandomText(rng, i < 20000 ? 24 : 200);
        if (i % 4 == 0) {
            // A JSON data block amid the rest.
            text.insert(text.size() / 2,
                        "<script type=application/ld+json>" + RandomJson(rng, 0) + "</script>");
        }
        const TConvertOptions options{(i & 1) != 0, (i & 2) != 0, (i & 4) != 0, (i & 8) != 0};
        // Half the texts with templates keep the definitions of "x".
        const std::vector<std::string> kept =
            (i & 16) != 0 ? std::vector<std::string>{"x"} : std::vector<std::string>{};
        quillaby::literal::TReadable readable;
        const auto expected = quillaby::literal::Convert(text, options, &readable, kept);
        if (kept.empty()) {
            const auto actual = ConvertToReferences(text, options);
            ASSERT_EQ(actual.Converted, expected.Converted)
                << "text: " << text << " letters=" << options.ConvertLetters
                << " tags=" << options.ConvertTags << " links=" << options.ConvertLinks
                << " templates=" << options.KeepTemplates;
            ASSERT_EQ(actual.Consumed, expected.Consumed);
            ASSERT_EQ(actual.Consumed, quillaby::CountCharacters(text));
        }
        TKeptReadable told;
        TReferenceEncoder encoder(options, &told);
        encoder.KeepDefinitions(kept);
        std::string converted;
        encoder.Feed(text, converted);
        encoder.Finish(converted);
        ASSERT_EQ(converted, expected.Converted) << "text: " << text << " kept x";
        ASSERT_EQ(told.Readable.PlainAts, readable.PlainAts) << "text: " << text;
        ASSERT_EQ(told.Readable.Whys, readable.Whys) << "text: " << text;
        ASSERT_EQ(told.Readable.Links, readable.Links) << "text: " << text;
        ASSERT_EQ(told.Readable.Unclosed, readable.Unclosed) << "text: " << text;
        ASSERT_EQ(told.Readable.UnclosedAt, readable.UnclosedAt) << "text: " << text;
    }
}

} // namespace
