/*
 * Converts between Windows-1252 bytes and Unicode code points, and between whole texts in that
 * code page and UTF-8. The 32-entry table holds only the 0x80 to 0x9F row, since every other byte
 * equals its code point: one lookup indexes it, the reverse searches it. Both text converters copy
 * runs of ASCII bytes through unchanged and convert only the other characters, one at a time.
 */
#include "convert/codepage.h"

#include "convert/utf8.h"

namespace quillaby {

namespace {

// 0x80 to 0x9F; the rest of the code page equals Latin-1.
constexpr char16_t kHigh[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

} // namespace

char32_t Windows1252ToCodePoint(unsigned char byte) {
    return byte >= 0x80 && byte < 0xA0 ? kHigh[byte - 0x80] : byte;
}

int CodePointToWindows1252(char32_t cp) {
    if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF)) {
        return static_cast<int>(cp);
    }
    for (int i = 0; i < 32; ++i) {
        if (kHigh[i] == cp) {
            // The index gives the byte: U+20AC, at index 0, gives 0x80, and U+0178, at index 31,
            // gives 0x9F.
            return 0x80 + i;
        }
    }
    return -1;
}

void AppendWindows1252AsUtf8(std::string& out, std::string_view text) {
    out.reserve(out.size() + text.size() + text.size() / 8);
    std::size_t run = 0; // ASCII bytes not yet appended
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (byte < 0x80) {
            continue;
        }
        // Flushes the ASCII run before the converted byte: "a\x80" appends "a", then U+20AC as
        // three bytes.
        out.append(text.data() + run, i - run);
        AppendUtf8(out, Windows1252ToCodePoint(byte));
        run = i + 1;
    }
    out.append(text.data() + run, text.size() - run);
}

std::size_t AppendUtf8AsWindows1252(std::string& out, std::string_view text) {
    const auto begin = reinterpret_cast<const unsigned char*>(text.data());
    const auto end = begin + text.size();
    out.reserve(out.size() + text.size());
    for (auto p = begin; p < end;) {
        if (*p < 0x80) {
            const unsigned char* run = p;
            while (p < end && *p < 0x80) {
                ++p;
            }
            out.append(reinterpret_cast<const char*>(run), static_cast<std::size_t>(p - run));
            continue;
        }
        const TDecoded d = DecodeUtf8(p, end, true);
        const int byte =
            d.CodePoint == kInvalidCharacter ? -1 : CodePointToWindows1252(d.CodePoint);
        if (byte < 0) {
            // The offset counts from the start of text, and out already holds every character
            // before it.
            return static_cast<std::size_t>(p - begin);
        }
        out += static_cast<char>(byte);
        p += d.Length;
    }
    return std::string_view::npos;
}

} // namespace quillaby
