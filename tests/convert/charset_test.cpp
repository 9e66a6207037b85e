#include "convert/charset.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace quillaby;

TEST(WebCharset, LabelsAsBrowsersKnowThem) {
    const struct {
        const char* Label;
        const char* Name; // null: no browser knows the label
    } cases[] = {
        {"utf-8", "UTF-8"},
        {" UTF8\t", "UTF-8"},
        {"Latin1", "windows-1252"},
        {"us-ascii", "windows-1252"},
        {"ISO-8859-1", "windows-1252"},
        {"iso-8859-9", "windows-1254"},
        {"sjis", "Shift_JIS"},
        {"ks_c_5601-1987", "EUC-KR"},
        {"gb2312", "GBK"},
        {"iso-2022-kr", "replacement"},
        {"utf-16", "UTF-16LE"},
        {"utf-7", nullptr},
        {"klingon", nullptr},
        {"", nullptr},
        {"utf-8x", nullptr},
    };
    for (const auto& c : cases) {
        const TWebCharset* found = FindWebCharset(c.Label);
        if (c.Name == nullptr) {
            EXPECT_EQ(found, nullptr) << c.Label;
        } else {
            ASSERT_NE(found, nullptr) << c.Label;
            EXPECT_EQ(found->Name, c.Name) << c.Label;
        }
    }
}

TEST(PrescanCharset, ReadsTheFirstDeclarationAsABrowserDoes) {
    const struct {
        const char* Page;
        const char* Name; // the encoding found, or "" for none
    } cases[] = {
        {"<p>no declaration</p>", ""},
        {"<meta charset=\"utf-8\">", "UTF-8"},
        {"<META CHARSET='Windows-1252'>", "windows-1252"},
        {"<meta charset=\" us-ascii \"/>", "windows-1252"},
        {"<meta charset=euc-kr>", "EUC-KR"},
        {"<meta http-equiv=\"Content-Type\" content=\"text/html; charset=Shift_JIS\">",
         "Shift_JIS"},
        {"<meta content=\"text/html;charset=ISO-8859-1\" http-equiv=content-type>", "windows-1252"},
        {"<meta http-equiv='content-type' content='text/html; charset = \"us-ascii\"'>",
         "windows-1252"},
        // content without http-equiv declares nothing
        {"<meta name=\"description\" content=\"charset=windows-1252\">", ""},
        // the first declaration counts; one whose name no browser knows is passed over
        {"<meta charset=utf-8><meta charset=windows-1252>", "UTF-8"},
        {"<meta name=x><meta charset=windows-1252>", "windows-1252"},
        {"<meta charset=klingon><meta charset=koi8-r>", "KOI8-R"},
        // only the first of each attribute counts
        {"<meta charset=big5 charset=utf-8>", "Big5"},
        // UTF-16 cannot be declared in bytes that can be read so; x-user-defined
        {"<meta charset=utf-16>", "UTF-8"},
        {"<meta charset=x-user-defined>", "windows-1252"},
        // comments, other tags and their quoted values
        {"<!-- <meta charset=windows-1252> --><meta charset=utf-8>", "UTF-8"},
        {"<!--><meta charset=windows-1252>", "windows-1252"},
        {"<metadata charset=windows-1252>", ""},
        {"<p>&lt;meta charset=windows-1252&gt;</p>", ""},
        {"<img alt='<meta charset=euc-jp>'><meta charset=gbk>", "GBK"},
        {"<?xml version=\"1.0\" encoding=\"iso-8859-2\"?><meta charset=iso-8859-2>", "ISO-8859-2"},
        // references, as a conversion of tags leaves them in the value
        {"<meta charset=\"windows-&#49;&#50;&#53;&#50;\">", "windows-1252"},
        {"<meta charset=\"windows&#x2D;1252\">", "windows-1252"},
        {"<meta http-equiv=\"Content-Type\" content=\"text/html; charset=iso-8859-&#49;\">",
         "windows-1252"},
        // cut short by the end of a whole text
        {"<meta charset=\"windows-1252", "windows-1252"},
        {"<meta charset=", ""},
        {"<meta", ""},
    };
    for (const auto& c : cases) {
        const TDeclaredCharset found = PrescanCharset(c.Page, true);
        EXPECT_EQ(found.Charset == nullptr ? "" : found.Charset->Name, c.Name) << c.Page;
    }
}

TEST(PrescanCharset, TellsTheLabelAndTheFirstUnknownOne) {
    const TDeclaredCharset found =
        PrescanCharset("<meta charset=Klingon><meta charset=' Latin1 '>", true);
    ASSERT_NE(found.Charset, nullptr);
    EXPECT_EQ(found.Label, "latin1");
    EXPECT_EQ(found.UnknownLabel, "klingon");
    EXPECT_EQ(PrescanCharset("<meta charset=tlhIngan>", true).UnknownLabel, "tlhingan");
}

TEST(PrescanCharset, ATagCutByTheEndOfPartOfAPageCountsForNothing) {
    // The first 1024 bytes may end inside the declaration: "iso-8859-1" could
    // be the start of "iso-8859-15".
    EXPECT_EQ(PrescanCharset("<meta charset=iso-8859-1", false).Charset, nullptr);
    EXPECT_EQ(PrescanCharset("<meta charset=\"iso-8859-15\"", false).Charset, nullptr);
    const TDeclaredCharset whole = PrescanCharset("<meta charset=\"iso-8859-15\">", false);
    ASSERT_NE(whole.Charset, nullptr);
    EXPECT_EQ(whole.Charset->Name, "ISO-8859-15");
}

TEST(ByteOrderMark, NamesItsEncoding) {
    std::size_t length = 9;
    EXPECT_EQ(ByteOrderMark("\xEF\xBB\xBF<p>", length)->Name, "UTF-8");
    EXPECT_EQ(length, 3u);
    EXPECT_EQ(ByteOrderMark(std::string("\xFF\xFE<\0", 4), length)->Name, "UTF-16LE");
    EXPECT_EQ(length, 2u);
    EXPECT_EQ(ByteOrderMark("\xFE\xFF", length)->Name, "UTF-16BE");
    EXPECT_EQ(ByteOrderMark("\xEF\xBB", length), nullptr);
    EXPECT_EQ(length, 0u);
}

// A byte-order mark, else in an HTML page its <meta>, else its XML
// declaration; in an XML document its XML declaration alone.
TEST(FindPageCharset, AsBrowsersFindItForEachKindOfDocument) {
    const std::string xml = "<?xml version=\"1.0\" encoding=\"ISO-8859-2\"?>";
    const std::string meta = "<meta charset=euc-kr>";
    const struct {
        std::string Head;
        TMarkup Markup;
        const char* Name; // "" for none
        TCharsetSource Source;
    } cases[] = {
        {xml + "<p>", TMarkup::Html, "ISO-8859-2", TCharsetSource::XmlDeclaration},
        {xml + "<rss>", TMarkup::Xml, "ISO-8859-2", TCharsetSource::XmlDeclaration},
        {"<?xml version='1.0' encoding = 'latin1' ?><feed>", TMarkup::Xml, "windows-1252",
         TCharsetSource::XmlDeclaration},
        // An HTML page's <meta> wins; an XML document does not read it.
        {xml + meta, TMarkup::Html, "EUC-KR", TCharsetSource::Meta},
        {xml + meta, TMarkup::Xml, "ISO-8859-2", TCharsetSource::XmlDeclaration},
        {meta, TMarkup::Xml, "", TCharsetSource::None},
        // A byte-order mark wins over every declaration.
        {"\xEF\xBB\xBF" + xml + meta, TMarkup::Html, "UTF-8", TCharsetSource::ByteOrderMark},
        {"\xFF\xFE" + xml, TMarkup::Xml, "UTF-16LE", TCharsetSource::ByteOrderMark},
        {std::string("<\0?\0x\0m\0l\0", 10), TMarkup::Xml, "UTF-16LE", TCharsetSource::Utf16Xml},
        {std::string("\0<\0?\0x\0m\0l", 10), TMarkup::Html, "UTF-16BE", TCharsetSource::Utf16Xml},
        // A declaration of UTF-16 in ASCII bytes stands for UTF-8.
        {"<?xml version=\"1.0\" encoding=\"UTF-16\"?>", TMarkup::Xml, "UTF-8",
         TCharsetSource::XmlDeclaration},
        // Only at the very start, only whole, only a name in quotes.
        {" " + xml, TMarkup::Xml, "", TCharsetSource::None},
        {"<?xml version=\"1.0\" encoding=\"ISO-8859-2\"", TMarkup::Xml, "", TCharsetSource::None},
        {"<?xml version=\"1.0\" encoding=ISO-8859-2?>", TMarkup::Html, "", TCharsetSource::None},
        {"<?xml version=\"1.0\" encoding=\"ISO 8859-2\"?>", TMarkup::Xml, "", TCharsetSource::None},
        {"<?xml version=\"1.0\"?><p encoding=\"latin1\">", TMarkup::Xml, "", TCharsetSource::None},
        {"<?xml version=\"1.0\" encoding=\"klingon\"?>", TMarkup::Xml, "", TCharsetSource::None},
    };
    for (const auto& c : cases) {
        const TPageCharset found = FindPageCharset(c.Head, true, c.Markup);
        EXPECT_EQ(found.Charset == nullptr ? "" : found.Charset->Name, c.Name) << c.Head;
        EXPECT_EQ(found.Source, c.Source) << c.Head;
    }
    EXPECT_EQ(FindPageCharset("<?xml encoding=\"klingon\"?>", true, TMarkup::Xml).UnknownLabel,
              "klingon");
    EXPECT_EQ(FindPageCharset("\xFE\xFF\0<", true, TMarkup::Html).MarkLength, 2u);
}

TEST(MarkupOfName, XmlDocumentsByTheirNames) {
    for (const char* name : {"page.xhtml", "feed.XML", "blog/index.rss", "a.atom", "s.svg"}) {
        EXPECT_EQ(MarkupOfName(name), TMarkup::Xml) << name;
    }
    for (const char* name : {"page.html", "feed", "xml", "page.htm", "-"}) {
        EXPECT_EQ(MarkupOfName(name), TMarkup::Html) << name;
    }
}

} // namespace
