// UTF-8 decoding shared by the encoder, the converter and the tests.
//
// Text is held as UTF-8. A byte that does not start a well-formed sequence
// (a stray continuation byte, an overlong form, a surrogate, a code point past
// U+10FFFF, a sequence cut short) is one character of its own: it is never
// dropped, and it passes through the encoder unchanged.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace quillaby {

// Marks a byte that is not part of a well-formed UTF-8 sequence.
inline constexpr char32_t kInvalidCharacter = 0xFFFFFFFFu;

struct TDecoded {
    char32_t CodePoint; // kInvalidCharacter for a byte that is not valid UTF-8
    unsigned Length;    // bytes taken: 1 to 4; 0 when more bytes are needed
};

// Decodes the character that starts at p (p < end). When the bytes up to end
// are a proper beginning of a well-formed sequence, the answer depends on
// whether more bytes may follow: with atEnd false it is {kInvalidCharacter, 0}
// ("need more"); with atEnd true the first byte is invalid on its own.
TDecoded DecodeUtf8(const unsigned char* p, const unsigned char* end, bool atEnd);

// The number of characters in text, an invalid byte counting as one.
std::size_t CountCharacters(std::string_view text);

// The offset of the first byte of text that is not valid UTF-8, or npos. With
// atEnd false a sequence cut short by the end of text is not an error (more
// may follow), and npos is returned for it.
std::size_t FindInvalidUtf8(std::string_view text, bool atEnd = true);

// Appends the UTF-8 form of a code point (at most U+10FFFF, not a surrogate).
void AppendUtf8(std::string& out, char32_t codePoint);

} // namespace quillaby
