// The Windows-1252 code page, for files and pages that are not UTF-8.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace quillaby {

// The code point of a Windows-1252 byte. The five bytes the code page leaves
// unassigned (0x81 0x8D 0x8F 0x90 0x9D) map to the C1 controls of the same value.
char32_t Windows1252ToCodePoint(unsigned char byte);

// The Windows-1252 byte of a code point, or -1 when the code page cannot hold it.
int CodePointToWindows1252(char32_t codePoint);

// Appends the UTF-8 form of Windows-1252 text. Every byte maps; nothing fails.
void AppendWindows1252AsUtf8(std::string& out, std::string_view text);

// Appends the Windows-1252 form of UTF-8 text. Returns npos when every character
// fits the code page, or else the byte offset in text of the first character
// that does not (an invalid UTF-8 byte counts as not fitting); from that
// character on nothing is appended.
std::size_t AppendUtf8AsWindows1252(std::string& out, std::string_view text);

} // namespace quillaby
