#include "window/pagecharset.h"

#include <QString>

#include <gtest/gtest.h>

namespace {

using quillaby::DeclaresWindows1252;

// How a declaration is read is the pre-scan's (tests/convert/charset_test.cpp);
// here, that the window's text reaches it whole.
TEST(DeclaresWindows1252, FindsTheDeclarationInAWholePage) {
    const QString page = QString::fromUtf8(
        "<!DOCTYPE html>\r\n<html lang=\"en\">\r\n<head>\r\n  <title>Price: 5 \u20ac</title>\r\n"
        "  <meta\r\n    http-equiv=\"Content-Type\"\r\n    content=\"text/html; "
        "charset=windows-1252\">\r\n</head>\r\n<body>\u201cQuoted\u201d \u2014 "
        "<a href=\"mailto:jane&#64;example&#46;org\">Jane</a></body>\r\n</html>\r\n");
    EXPECT_TRUE(DeclaresWindows1252(page));
    // Past the first 1024 bytes, where a browser's pre-scan stops, and cut
    // short by the end of the text.
    EXPECT_TRUE(
        DeclaresWindows1252(QString(2000, QChar(0xe9)) + QStringLiteral("<meta charset=\"latin1")));
    EXPECT_FALSE(DeclaresWindows1252(u"<meta charset=\"utf-8\"><meta charset=windows-1252>"));
    EXPECT_FALSE(DeclaresWindows1252(u"<meta charset=iso-8859-15>"));
    // An XML declaration where no <meta> declares one, as a page is read.
    EXPECT_TRUE(DeclaresWindows1252(u"<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><p>"));
    EXPECT_FALSE(DeclaresWindows1252(u"<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><meta "
                                     u"charset=utf-8>"));
    EXPECT_FALSE(DeclaresWindows1252(u""));
}

} // namespace
