// Texts that show the encoder reading markup as a browser does, each with the
// boxes it is converted with and what comes out. The encoder's tests, the
// window's convert command and the command-line converter all run every row,
// so that the three front ends are held to one table.
#pragma once

#include <string_view>

namespace quillaby::support {

// The rule a row shows.
enum class TMarkupRule {
    References,     // a reference holds only letters, digits and '#' after its '&'
    QuotedValues,   // a quoted attribute value keeps its '>' and its '<'
    OpeningTags,    // a '<' opens a tag only before a letter, '/', '!' or '?'
    NamesAndValues, // in a tag, '@' and '.' change only inside attribute values
    RawText,        // xmp, iframe, noembed, noframes and plaintext content pass unchanged
};

struct TMarkupRow {
    TMarkupRule Rule;
    std::string_view Input;
    bool Letters; // ConvertLetters: the window's Text box, the converter's --letters
    bool Tags;    // ConvertTags: the window's <tag> box, the converter's --tags
    std::string_view Output;
};

inline constexpr TMarkupRow kMarkupRows[] = {
    {TMarkupRule::References, "R&D 2", false, false, "R&D &#50;"},
    {TMarkupRule::References, "Tom &amp Jerry; 1", false, false, "Tom &amp Jerry&#59; &#49;"},
    {TMarkupRule::References, "<a&b>;x.y", false, false, "<a&b>&#59;x&#46;y"},
    {TMarkupRule::References, "R&D, call 555.", false, false, "R&D&#44; call &#53;&#53;&#53;&#46;"},
    {TMarkupRule::References, "<a href=\"?a=1&b=2\">x@y.z</a>", false, false,
     "<a href=\"?a=1&b=2\">x&#64;y&#46;z</a>"},
    {TMarkupRule::References, "&copy2024.", false, false, "&copy2024&#46;"},
    {TMarkupRule::References, "&#x40;1", false, false, "&#x40;&#49;"},
    {TMarkupRule::References, "&>;>", false, false, "&>&#59;>"},
    {TMarkupRule::References, "R&D 2", false, true, "R&D &#50;"},

    {TMarkupRule::QuotedValues, "<img alt=\"a > b\" src=x.png>1", false, false,
     "<img alt=\"a > b\" src=x&#46;png>&#49;"},
    {TMarkupRule::QuotedValues, "<img alt=\"a > b\" src=x.png>1", true, false,
     "<img alt=\"a > b\" src=x&#46;png>&#49;"},
    {TMarkupRule::QuotedValues, "<a title='x>y' b=\">\">2", false, false,
     "<a title='x>y' b=\">\">&#50;"},
    {TMarkupRule::QuotedValues, "<a b = \"c>d\">4", false, false, "<a b = \"c>d\">&#52;"},
    {TMarkupRule::QuotedValues, "<p class=x'y>3", false, false, "<p class=x'y>&#51;"},
    {TMarkupRule::QuotedValues, "<a title=\"<script>\">5", false, false,
     "<a title=\"<script>\">&#53;"},
    {TMarkupRule::QuotedValues, "<a b=\"c@d.e", false, false, "<a b=\"c&#64;d&#46;e"},
    {TMarkupRule::QuotedValues, "<script>a=\"</script>\";</script>1", false, false,
     "<script>a=\"</script>\"&#59;</script>&#49;"},

    {TMarkupRule::OpeningTags, "a < b 5 <b>6", false, false, "a < b &#53; <b>&#54;"},
    {TMarkupRule::OpeningTags, "x<1>2", false, false, "x<&#49;>&#50;"},
    {TMarkupRule::OpeningTags, "<>.", false, false, "<>&#46;"},
    {TMarkupRule::OpeningTags, "<?xml version=1.0?>2", false, false,
     "<?xml version=1&#46;0?>&#50;"},
    {TMarkupRule::OpeningTags, "&<", false, false, "&<"},

    {TMarkupRule::NamesAndValues, "<a&b@c.d>", false, false, "<a&b@c.d>"},
    {TMarkupRule::NamesAndValues, "<a.b><!-- c@d.e -->", false, false,
     "<a.b><!-- c&#64;d&#46;e -->"},
    {TMarkupRule::NamesAndValues, "<button @click.prevent=\"go()\">a@b.c</button>", false, false,
     "<button @click.prevent=\"go()\">a&#64;b&#46;c</button>"},
    {TMarkupRule::NamesAndValues, "<a href=\"mailto:a@b.c\" x.y=1>", false, false,
     "<a href=\"mailto:a&#64;b&#46;c\" x.y=1>"},
    {TMarkupRule::NamesAndValues, "<a href= a.b c.d>", false, false, "<a href= a&#46;b c.d>"},
    {TMarkupRule::NamesAndValues, "<?x a@b.c?>", false, false, "<?x a&#64;b&#46;c?>"},

    {TMarkupRule::RawText, "<xmp>a@b.c</xmp>1", false, false, "<xmp>a@b.c</xmp>&#49;"},
    {TMarkupRule::RawText, "<IFRAME src=x>1.2</iframe>3", false, false,
     "<IFRAME src=x>1.2</iframe>&#51;"},
    {TMarkupRule::RawText, "<plaintext>1</plaintext>2", false, false, "<plaintext>1</plaintext>2"},
    {TMarkupRule::RawText, "<noscript>1</noscript>", false, false, "<noscript>&#49;</noscript>"},
};

} // namespace quillaby::support
