#include "window/pagecharset.h"

#include <QString>

#include <gtest/gtest.h>

namespace {

using quillaby::DeclaresWindows1252;

struct TDeclarationCase {
    const char* Page;
    bool Windows1252;
};

TEST(DeclaresWindows1252, ReadsTheFirstDeclarationAsABrowserDoes) {
    const TDeclarationCase cases[] = {
        {"<p>no declaration</p>", false},
        {"<meta charset=\"utf-8\">", false},
        {"<meta charset=\"windows-1252\">", true},
        {"<META CHARSET='Windows-1252'>", true},
        {"<meta charset=iso-8859-1>", true},
        {"<meta charset=\" us-ascii \"/>", true},
        {"<meta charset=latin1>", true},
        {"<meta charset=cp1252>", true},
        {"<meta charset=iso-8859-15>", false},
        {"<meta charset=windows-1251>", false},
        {"<meta http-equiv=\"Content-Type\" content=\"text/html; charset=windows-1252\">", true},
        {"<meta content=\"text/html;charset=ISO-8859-1\" http-equiv=content-type>", true},
        {"<meta http-equiv='content-type' content='text/html; charset = \"us-ascii\"'>", true},
        {"<meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\">", false},
        // content without http-equiv declares nothing
        {"<meta name=\"description\" content=\"charset=windows-1252\">", false},
        // the first declaration counts
        {"<meta charset=utf-8><meta charset=windows-1252>", false},
        {"<meta name=x><meta charset=windows-1252>", true},
        // a commented-out declaration counts for nothing
        {"<!-- <meta charset=windows-1252> --><meta charset=utf-8>", false},
        {"<!--><meta charset=windows-1252>", true},
        // not a meta tag
        {"<metadata charset=windows-1252>", false},
        {"<p>&lt;meta charset=windows-1252&gt;</p>", false},
        // references, as the "<tag>" box leaves them in the tag's value
        {"<meta charset=\"windows-&#49;&#50;&#53;&#50;\">", true},
        {"<meta charset=\"windows&#x2D;1252\">", true},
        {"<meta http-equiv=\"Content-Type\" content=\"text/html; charset=iso-8859-&#49;\">", true},
        // cut short by the end of the text
        {"<meta charset=\"windows-1252", true},
        {"<meta charset=", false},
        {"<meta", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(DeclaresWindows1252(QString::fromUtf8(c.Page)), c.Windows1252) << c.Page;
    }
}

TEST(DeclaresWindows1252, FindsTheDeclarationInAWholePage) {
    const QString page = QString::fromUtf8(
        "<!DOCTYPE html>\r\n<html lang=\"en\">\r\n<head>\r\n  <title>Price: 5 \u20ac</title>\r\n"
        "  <meta\r\n    http-equiv=\"Content-Type\"\r\n    content=\"text/html; "
        "charset=windows-1252\">\r\n</head>\r\n<body>\u201cQuoted\u201d \u2014 "
        "<a href=\"mailto:jane&#64;example&#46;org\">Jane</a></body>\r\n</html>\r\n");
    EXPECT_TRUE(DeclaresWindows1252(page));
}

} // namespace
