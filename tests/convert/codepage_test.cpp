/*
 * Tests the Windows-1252 conversions: every byte to UTF-8 and back, single values both ways, and
 * where a UTF-8 conversion stops.
 */
#include "convert/codepage.h"

#include <gtest/gtest.h>

namespace {

TEST(Windows1252, EveryByteRoundTrips) {
    std::string all;
    for (int b = 0; b < 256; ++b) {
        all += static_cast<char>(b);
    }
    std::string utf8;
    quillaby::AppendWindows1252AsUtf8(utf8, all);
    std::string back;
    // npos here means every character of the UTF-8 text had a Windows-1252 byte.
    EXPECT_EQ(quillaby::AppendUtf8AsWindows1252(back, utf8), std::string::npos);
    EXPECT_EQ(back, all);
}

TEST(Windows1252, MapsTheHighRowAndTheUnassignedBytes) {
    EXPECT_EQ(quillaby::Windows1252ToCodePoint(0x83), U'\u0192');
    EXPECT_EQ(quillaby::Windows1252ToCodePoint(0x80), U'\u20ac');
    EXPECT_EQ(quillaby::Windows1252ToCodePoint(0x81), U'\u0081');
    EXPECT_EQ(quillaby::CodePointToWindows1252(U'\u20ac'), 0x80);
    EXPECT_EQ(quillaby::CodePointToWindows1252(U'\u4e16'), -1);
}

TEST(Windows1252, ReportsTheFirstCharacterThatDoesNotFit) {
    std::string out;
    // The result is a byte offset: "a", "b" take one byte each and "é" two, so "世" starts at 4,
    // and only the bytes before it are written.
    EXPECT_EQ(quillaby::AppendUtf8AsWindows1252(out, "ab\u00e9\u4e16c"), 4u);
    EXPECT_EQ(out, "ab\xe9");
    out.clear();
    // A byte that is not valid UTF-8 also stops the conversion, here at offset 1.
    EXPECT_EQ(quillaby::AppendUtf8AsWindows1252(out, std::string("a\xff", 2)), 1u);
}

} // namespace
