#include "convert/utf8.h"

#include "convert/simd.h"

#include <string>

#if defined(QUILLABY_HAVE_SIMDJSON)
#include <simdjson.h>
#endif

namespace quillaby {

namespace {

// Skips ASCII bytes, a block at a time where it can.
const unsigned char* SkipAscii(const unsigned char* p, const unsigned char* end) {
    return p + simd::FindNonAscii(p, static_cast<std::size_t>(end - p));
}

} // namespace

TDecoded DecodeUtf8(const unsigned char* p, const unsigned char* end, bool atEnd) {
    const unsigned char b0 = p[0];
    if (b0 < 0x80) {
        return {b0, 1};
    }
    unsigned length;
    char32_t cp;
    unsigned char lo = 0x80; // allowed range of the second byte
    unsigned char hi = 0xBF;
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        length = 2;
        cp = b0 & 0x1F;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        length = 3;
        cp = b0 & 0x0F;
        if (b0 == 0xE0) {
            lo = 0xA0; // no overlong forms
        } else if (b0 == 0xED) {
            hi = 0x9F; // no surrogates
        }
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        length = 4;
        cp = b0 & 0x07;
        if (b0 == 0xF0) {
            lo = 0x90;
        } else if (b0 == 0xF4) {
            hi = 0x8F; // nothing past U+10FFFF
        }
    } else {
        return {kInvalidCharacter, 1};
    }
    for (unsigned i = 1; i < length; ++i) {
        if (p + i == end) {
            return atEnd ? TDecoded{kInvalidCharacter, 1} : TDecoded{kInvalidCharacter, 0};
        }
        const unsigned char b = p[i];
        if (b < lo || b > hi) {
            return {kInvalidCharacter, 1};
        }
        lo = 0x80;
        hi = 0xBF;
        cp = (cp << 6) | (b & 0x3F);
    }
    return {cp, length};
}

std::size_t CountCharacters(std::string_view text) {
    auto p = reinterpret_cast<const unsigned char*>(text.data());
    const auto end = p + text.size();
    std::size_t count = 0;
    while (p < end) {
        const unsigned char* ascii = SkipAscii(p, end);
        count += static_cast<std::size_t>(ascii - p);
        p = ascii;
        if (p < end) {
            p += DecodeUtf8(p, end, true).Length;
            ++count;
        }
    }
    return count;
}

namespace {

// FindInvalidUtf8 a character at a time.
std::size_t FindInvalidUtf8Plain(std::string_view text, bool atEnd) {
    const auto begin = reinterpret_cast<const unsigned char*>(text.data());
    const auto end = begin + text.size();
    for (auto p = begin; p < end;) {
        p = SkipAscii(p, end);
        // Text outside ASCII mixes short runs of ASCII with two-byte forms, the
        // most common ones: both are taken here without a call.
        while (p < end) {
            if (*p < 0x80) {
                ++p;
            } else if (*p >= 0xC2 && *p <= 0xDF && end - p >= 2 && (p[1] & 0xC0) == 0x80) {
                p += 2;
            } else {
                break;
            }
            if (end - p >= 16 && (p[0] | p[15]) < 0x80) {
                break; // most likely a long run of ASCII
            }
        }
        if (p == end) {
            break;
        }
        if (*p < 0x80) {
            continue;
        }
        const TDecoded d = DecodeUtf8(p, end, atEnd);
        if (d.Length == 0) {
            return std::string_view::npos; // cut short; the rest may follow
        }
        if (d.CodePoint == kInvalidCharacter) {
            return static_cast<std::size_t>(p - begin);
        }
        p += d.Length;
    }
    return std::string_view::npos;
}

} // namespace

// Most text is valid: simdjson's validator, which picks the vector
// instructions the processor has, first says whether all of it is, up to the
// last character, which the end of the text may cut. Only text that it
// refuses is gone through again to find the first bad byte.
std::size_t FindInvalidUtf8(std::string_view text, bool atEnd) {
#if defined(QUILLABY_HAVE_SIMDJSON)
    // The last byte within four of the end that is not a continuation byte
    // begins the last character; the text before it is whole characters
    // when it is valid.
    std::size_t last = text.size();
    for (std::size_t back = 1; back <= 4 && back <= text.size(); ++back) {
        if ((static_cast<unsigned char>(text[text.size() - back]) & 0xC0) != 0x80) {
            last = text.size() - back;
            break;
        }
    }
    if (simdjson::validate_utf8(text.data(), last)) {
        const std::size_t bad = FindInvalidUtf8Plain(text.substr(last), atEnd);
        return bad == std::string_view::npos ? bad : last + bad;
    }
#endif
    return FindInvalidUtf8Plain(text, atEnd);
}

void AppendUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

} // namespace quillaby
