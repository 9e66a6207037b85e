// Texts that show the encoder reading markup as a browser does, each with the
// boxes it is converted with and what comes out. The encoder's tests, the
// window's convert command and the command-line converter all run every row,
// so that the three front ends are held to one table.
#pragma once

#include <string_view>

namespace quillaby::support {

// The rule a row shows.
enum class TMarkupRule {
    // A reference's letters, digits and '#' pass unchanged, and the first other character ends it
    // and is handled as text. In "Tom &amp Jerry; 1" the blank after "amp" ends the reference, so
    // the later ';' becomes &#59;. In "&copy2024." the digits stay inside the reference, and only
    // the '.' is encoded.
    References,     // a reference holds only letters, digits and '#' after its '&'
    // The '>' inside the quotes does not close the tag, so text after the real '>' is converted:
    // "<a title='x>y' b=\">\">2" keeps both quoted '>' and encodes the 2. An apostrophe inside an
    // unquoted value, as in class=x'y, opens no quote.
    QuotedValues,   // a quoted attribute value keeps its '>'
    // In "a < b 5 <b>6" the first '<' is followed by a blank, so it opens nothing and the 5 is
    // encoded. In "x<1>2" the 1 is text and becomes &#49;. A lone "<>" is also text, so the '.'
    // after it is encoded.
    OpeningTags,    // a '<' opens a tag only before a letter, '/', '!' or '?'
    // In "<a href= a.b c.d>" the blank after '=' still leads to the value a.b, whose '.' becomes
    // &#46;, while c.d is a name and stays. Names such as @click.prevent stay unchanged. A
    // "<!ELEMENT a.b>" declaration still has its '.' encoded.
    NamesAndValues, // in a tag, '@' and '.' change only inside attribute values
    // Because "<style" inside "<p <style>" belongs to the p tag, no style element opens, and the
    // "555" that follows is encoded as ordinary text.
    LessInTags,     // a '<' in a tag is an ordinary character of the tag
    // The end tag matches without regard to case, so </iframe> closes <IFRAME> and </SCRIPT/>
    // closes <script>. "</scripts>" and "</stylex>" do not close anything. A "</script>" inside a
    // script string still closes it, so the '";' after it is converted. After <plaintext>,
    // everything up to the end passes, and </plaintext> does not close it. <noscript> and
    // <script1> are not raw text.
    RawText,        // raw text content passes unchanged up to "</name" and a blank, '/' or '>'
    // "<!-->" and "<!--->" close at once, and "--!>" also closes a comment, but "-- >" does not. A
    // CDATA section ends at its first "]]>". When Tags is set, the comment row shows that a
    // comment's contents are converted too: "a.b" becomes "a&#46;b".
    PageCode,       // comments, processing instructions and CDATA sections pass unchanged
    // Without the flag, "{{ .Site.Title }}" has each '.' encoded. With it, a quoted "a>b" inside
    // {{ }} in an attribute value does not end the tag, while text outside the expression is still
    // converted.
    Templates,      // with the converter's --templates, template expressions pass unchanged
    // Front matter may open with ---, ---js or +++, may follow a byte order mark, may close with
    // ..., and may be a JSON object whose quoted '}' does not close it. After "1\n" the --- block
    // is page text, and "--- x." is not an opener. Unclosed front matter, as in the "-- -" row,
    // passes to the end of the text. Without the flag, ':' becomes &#58;.
    FrontMatter,    // and front matter at the start of the text
    // Nested "{% capture %}" blocks are counted, so the inner endcapture does not close the outer
    // one. "{% set x = 1 %}" opens no block, but "{% set y %}" does. A one-line "{% trans \"Hi\"
    // %}" opens none. "{%-", "-%}" and "{%+" are accepted, and an unclosed capture keeps the rest
    // of the text. Without the flag, the last row encodes the 1 inside raw.
    TemplateBlocks, // and the blocks whose body is not page text, from tag to end tag
};

// One case: converting Input with the Letters, Tags and Templates settings must give exactly
// Output.
struct TMarkupRow {
    // Groups the row for reading; which rule a row shows comes from this field, not from its place
    // in the table.
    TMarkupRule Rule;
    std::string_view Input;
    // The QuotedValues pair that differs only in this flag has the same Output, because the digit
    // after the tag is encoded either way.
    bool Letters; // ConvertLetters: the window's Text box, the converter's --letters
    // In the comment row this turns on conversion inside "<!-- -->". In the References row "R&D
    // 2", the Output is the same as without it.
    bool Tags;    // ConvertTags: the window's <tag> box, the converter's --tags
    std::string_view Output;
    // Rows that omit this value run with the flag off. For template syntax, those rows are the
    // ones that show it being encoded.
    bool Templates = false; // KeepTemplates: the converter's --templates; the window has none
};

// The table is built from literals at compile time, so every string_view refers to static storage,
// and front ends can keep rows for any length of time. Rows are listed in the order of the
// TMarkupRule values.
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

    {TMarkupRule::OpeningTags, "a < b 5 <b>6", false, false, "a < b &#53; <b>&#54;"},
    {TMarkupRule::OpeningTags, "x<1>2", false, false, "x<&#49;>&#50;"},
    {TMarkupRule::OpeningTags, "<>.", false, false, "<>&#46;"},
    {TMarkupRule::OpeningTags, "&<", false, false, "&<"},

    {TMarkupRule::NamesAndValues, "<a&b@c.d>", false, false, "<a&b@c.d>"},
    {TMarkupRule::NamesAndValues, "<button @click.prevent=\"go()\">a@b.c</button>", false, false,
     "<button @click.prevent=\"go()\">a&#64;b&#46;c</button>"},
    {TMarkupRule::NamesAndValues, "<a href=\"mailto:a@b.c\" x.y=1>", false, false,
     "<a href=\"mailto:a&#64;b&#46;c\" x.y=1>"},
    {TMarkupRule::NamesAndValues, "<a href= a.b c.d>", false, false, "<a href= a&#46;b c.d>"},
    {TMarkupRule::NamesAndValues, "<!ELEMENT a.b>1", false, false, "<!ELEMENT a&#46;b>&#49;"},

    {TMarkupRule::LessInTags, "<p <style>Call 555</p>", false, false,
     "<p <style>Call &#53;&#53;&#53;</p>"},
    {TMarkupRule::LessInTags, "<a title=x<script>Call 555</a>", false, false,
     "<a title=x<script>Call &#53;&#53;&#53;</a>"},
    {TMarkupRule::LessInTags, "<b <plaintext>1.</b>", false, false, "<b <plaintext>&#49;&#46;</b>"},
    {TMarkupRule::LessInTags, "<a b=\"<c.d\" e<f=g.h>", false, false,
     "<a b=\"<c&#46;d\" e<f=g&#46;h>"},

    {TMarkupRule::RawText, "<xmp>a@b.c</xmp>1", false, false, "<xmp>a@b.c</xmp>&#49;"},
    {TMarkupRule::RawText, "<IFRAME src=x>1.2</iframe>3", false, false,
     "<IFRAME src=x>1.2</iframe>&#51;"},
    {TMarkupRule::RawText, "<plaintext>1</plaintext>2", false, false, "<plaintext>1</plaintext>2"},
    {TMarkupRule::RawText, "<noscript>1</noscript>", false, false, "<noscript>&#49;</noscript>"},
    {TMarkupRule::RawText, "<script>s=\"</scripts>\"; x=1.5;</script>2", false, false,
     "<script>s=\"</scripts>\"; x=1.5;</script>&#50;"},
    {TMarkupRule::RawText, "<script>x=1</SCRIPT/>2", false, false, "<script>x=1</SCRIPT/>&#50;"},
    {TMarkupRule::RawText, "<style>a</stylex>.</style\t>.", false, false,
     "<style>a</stylex>.</style\t>&#46;"},
    {TMarkupRule::RawText, "<script1>2</script1>", false, false, "<script1>&#50;</script1>"},
    {TMarkupRule::RawText, "<script>a=\"</script>\";</script>1", false, false,
     "<script>a=\"</script>\"&#59;</script>&#49;"},

    {TMarkupRule::PageCode, "<!--#include virtual=\"/inc/footer.html\" -->x.y", false, false,
     "<!--#include virtual=\"/inc/footer.html\" -->x&#46;y"},
    {TMarkupRule::PageCode, "<!-- a > b.c@d.e -->1", false, false, "<!-- a > b.c@d.e -->&#49;"},
    {TMarkupRule::PageCode, "<!-->1.", false, false, "<!-->&#49;&#46;"},
    {TMarkupRule::PageCode, "<!--->1.", false, false, "<!--->&#49;&#46;"},
    {TMarkupRule::PageCode, "<!--[if !IE]>-->1.5<!--<![endif]-->", false, false,
     "<!--[if !IE]>-->&#49;&#46;&#53;<!--<![endif]-->"},
    {TMarkupRule::PageCode, "<!-- a.b --!>1 <!-- -- > c.d -->2", false, false,
     "<!-- a.b --!>&#49; <!-- -- > c.d -->&#50;"},
    {TMarkupRule::PageCode, "<!-- a.b -->1", false, true, "<!-- a&#46;b -->&#49;"},
    {TMarkupRule::PageCode, "<?xml version=\"1.0\"?>\n<p>1.5</p>", false, false,
     "<?xml version=\"1.0\"?>\n<p>&#49;&#46;&#53;</p>"},
    {TMarkupRule::PageCode, "<?php echo $user->email; ?>1", false, false,
     "<?php echo $user->email; ?>&#49;"},
    {TMarkupRule::PageCode, "<?>1", false, false, "<?>&#49;"},
    {TMarkupRule::PageCode, "<svg><![CDATA[1.5 a@b.c]]></svg>2", false, false,
     "<svg><![CDATA[1.5 a@b.c]]></svg>&#50;"},
    {TMarkupRule::PageCode, "<![CDATA[x]>1]]]>2", false, false, "<![CDATA[x]>1]]]>&#50;"},

    {TMarkupRule::Templates, "<a href=\"{{ .Permalink }}\">{{ .Site.Title }}</a> 2.0", false, false,
     "<a href=\"{{ .Permalink }}\">{{ .Site.Title }}</a> &#50;&#46;&#48;", true},
    {TMarkupRule::Templates, "<%= user.email %> 1.", false, false, "<%= user.email %> &#49;&#46;",
     true},
    {TMarkupRule::Templates, "{{ .Site.Title }}", false, false, "{{ &#46;Site&#46;Title }}"},
    {TMarkupRule::Templates, "{% if a.b %}1{% endif %}{# c.d #}{%}%}.", true, false,
     "{% if a.b %}&#49;{% endif %}{# c.d #}{%}%}&#46;", true},
    {TMarkupRule::Templates, "<p class=\"{{ \"a>b\" }} c.d\" {{x.y}}>1", false, false,
     "<p class=\"{{ \"a>b\" }} c&#46;d\" {{x.y}}>&#49;", true},
    {TMarkupRule::Templates, "{{ a.b }} 1.", false, true, "{{ a.b }} &#49;&#46;", true},

    {TMarkupRule::FrontMatter, "---\ntitle: a.b\n---\n<p>1.</p>", false, false,
     "---\ntitle: a.b\n---\n<p>&#49;&#46;</p>", true},
    {TMarkupRule::FrontMatter, "---\ntitle: a.b\n---", false, false,
     "---\ntitle&#58; a&#46;b\n---"},
    {TMarkupRule::FrontMatter, "\ufeff---  \r\nx: 1\r\n... \r\n2", true, false,
     "\ufeff---  \r\nx: 1\r\n... \r\n&#50;", true},
    {TMarkupRule::FrontMatter, "---js\n{ a: 1.5 }\n---\n3", false, false,
     "---js\n{ a: 1.5 }\n---\n&#51;", true},
    {TMarkupRule::FrontMatter, "+++\ntitle = \"a.b\"\n+++ \n4.", false, false,
     "+++\ntitle = \"a.b\"\n+++ \n&#52;&#46;", true},
    {TMarkupRule::FrontMatter, "{ \"a\": \"}\\\"\", \"b\": {\"c\": 1.5} }\n5.", false, true,
     "{ \"a\": \"}\\\"\", \"b\": {\"c\": 1.5} }\n&#53;&#46;", true},
    {TMarkupRule::FrontMatter, "{{ x }}\n1.", false, false, "{{ x }}\n&#49;&#46;", true},
    {TMarkupRule::FrontMatter, "1\n---\nx: 2\n---\n", false, false,
     "&#49;\n---\nx&#58; &#50;\n---\n", true},
    {TMarkupRule::FrontMatter, "--- x.\n1", false, false, "--- x&#46;\n&#49;", true},
    {TMarkupRule::FrontMatter, "---\na.b: 1\n-- -\n", false, false, "---\na.b: 1\n-- -\n", true},

    {TMarkupRule::TemplateBlocks, "{% raw %}{{ a.b }} 1.{% endraw %}2.", false, false,
     "{% raw %}{{ a.b }} 1.{% endraw %}&#50;&#46;", true},
    {TMarkupRule::TemplateBlocks, "{%- raw -%}{% if %}1{% end %}{%+endraw %}2", false, false,
     "{%- raw -%}{% if %}1{% end %}{%+endraw %}&#50;", true},
    {TMarkupRule::TemplateBlocks, "{% verbatim %}1.{% endverbatim %}2", true, false,
     "{% verbatim %}1.{% endverbatim %}&#50;", true},
    {TMarkupRule::TemplateBlocks, "{% comment %}a@b.c{% endcomment %}3", false, false,
     "{% comment %}a@b.c{% endcomment %}&#51;", true},
    {TMarkupRule::TemplateBlocks,
     "{% trans count=n %}1 page.{% pluralize %}{{ count }} pages.{% endtrans %}4", false, false,
     "{% trans count=n %}1 page.{% pluralize %}{{ count }} pages.{% endtrans %}&#52;", true},
    {TMarkupRule::TemplateBlocks, "{% blocktrans %}1.{% plural %}2.{% endblocktrans %}3", false,
     false, "{% blocktrans %}1.{% plural %}2.{% endblocktrans %}&#51;", true},
    {TMarkupRule::TemplateBlocks, "{% trans \"Hi\" %}1.", false, false,
     "{% trans \"Hi\" %}&#49;&#46;", true},
    {TMarkupRule::TemplateBlocks,
     "{% capture a %}1{% capture b %}2{% endcapture %}3.{% endcapture %}4.", false, false,
     "{% capture a %}1{% capture b %}2{% endcapture %}3.{% endcapture %}&#52;&#46;", true},
    {TMarkupRule::TemplateBlocks, "{% set x = 1 %}2{% set y %}3.{% endset %}4", false, false,
     "{% set x = 1 %}&#50;{% set y %}3.{% endset %}&#52;", true},
    {TMarkupRule::TemplateBlocks, "{% set x %}{{ \"{% endset %}\" }}1{% endset %}2", false, false,
     "{% set x %}{{ \"{% endset %}\" }}1{% endset %}&#50;", true},
    {TMarkupRule::TemplateBlocks, "{% filter upper %}a.b{% endfilter %}1", false, false,
     "{% filter upper %}a.b{% endfilter %}&#49;", true},
    {TMarkupRule::TemplateBlocks, "<pre>{% highlight ruby %}x = 1.5{% endhighlight %}</pre>2",
     false, false, "<pre>{% highlight ruby %}x = 1.5{% endhighlight %}</pre>&#50;", true},
    {TMarkupRule::TemplateBlocks, "{% if a %}1{% raw %}2{% endraw %}3{% endif %}", false, false,
     "{% if a %}&#49;{% raw %}2{% endraw %}&#51;{% endif %}", true},
    {TMarkupRule::TemplateBlocks, "{% capture x %}1.\n<p>2</p>", false, false,
     "{% capture x %}1.\n<p>2</p>", true},
    {TMarkupRule::TemplateBlocks, "{% raw %}1{% endraw %}", false, false,
     "{% raw %}&#49;{% endraw %}"},
};

} // namespace quillaby::support
