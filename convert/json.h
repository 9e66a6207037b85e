// JSON text with the converted characters of its strings written as JSON
// escapes: "@" becomes "\u0040", so that a JSON parser gives back exactly the
// same data while a program scanning the text for addresses finds none. Used
// for JSON files and for the JSON data blocks of pages (a script element of
// type application/ld+json or application/json).
//
// Inside every string literal, keys included, each character of the sets
// outside tags (convert.h: the always set, with ConvertLetters the ASCII
// letters too) is written as "\u" and four lower-case hex digits. With
// ConvertLinks a string whose text begins with "mailto:" or "tel:" (any case)
// is written whole as escapes, a character past U+FFFF as a surrogate pair.
// Existing escapes ("\n", "\u00e9", "\/", "\"") pass unchanged, and so does
// everything outside strings: numbers, literals, structure and whitespace.
//
// The text must be one JSON value (RFC 8259) in UTF-8, with blanks around it
// and, at the start of a file, a byte-order mark; anything else (a template
// expression, a second value as in JSON Lines, bytes that are not UTF-8) makes
// it invalid, and an invalid text is to be left as it is: the output written
// for it is then of no use.
#pragma once

#include "convert/convert.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quillaby::json {

class TJsonEncoder {
public:
    explicit TJsonEncoder(const TConvertOptions& options);

    // Converts the next piece of the text, cut anywhere, appending the result
    // to out. Returns false once the text is known not to be JSON; Feed then
    // writes nothing more.
    bool Feed(std::string_view piece, std::string& out);

    // Ends the text; true when the whole of it was one JSON value.
    bool Finish();

    // Where the text stopped being JSON, in bytes from its start, once Feed or
    // Finish returned false, and why.
    std::uint64_t ErrorOffset() const { return errorOffset_; }
    std::string_view Error() const { return error_; }

    // The most bytes Feed writes for a piece of size bytes.
    static constexpr std::size_t MaxOutput(std::size_t size) { return 6 * (size + 3 + 7) + 16; }

private:
    enum class TState : std::uint8_t {
        Start,      // before the value, a byte-order mark allowed
        Value,      // a value expected
        FirstValue, // a value or the ']' of an empty array
        Key,        // a key expected
        FirstKey,   // a key or the '}' of an empty object
        Colon,      // after a key
        AfterValue, // ',' or the end of the container, or the end of the text
        String,     // in a string
        Escape,     // after a '\' in a string
        Unicode,    // in the hex digits of a "\u" escape
        Number,     // in a number
        Literal,    // in true, false or null
        Invalid,
    };

    void Step(char32_t cp, const unsigned char* bytes, unsigned length, std::string& out);
    bool Fail(std::string_view why);
    void BeginValue(char32_t cp, const unsigned char* bytes, unsigned length, std::string& out);
    void EndValue();
    bool NumberStep(char32_t cp);
    void StringCharacter(char32_t cp, const unsigned char* bytes, unsigned length,
                         std::string& out);
    void PutEscape(char32_t cp, std::string& out);
    void EndScheme(std::string& out);

    TConvertOptions options_;
    TState state_ = TState::Start;
    std::vector<char> open_; // '{' or '[' for each container open
    std::uint64_t offset_ = 0;
    std::uint64_t errorOffset_ = 0;
    std::string_view error_;

    // The part of a number or literal read: the number's state, the
    // literal's text and how much of it is matched.
    std::uint8_t number_ = 0;
    std::string_view literal_;
    std::size_t matched_ = 0;
    unsigned hexDigits_ = 0;
    bool key_ = false; // the string is an object's key

    // With ConvertLinks: the beginning of a string held back while it may be
    // a link's scheme, and whether the string is a link written whole.
    std::string scheme_;
    bool schemePossible_ = false;
    bool link_ = false;

    // The bytes of a UTF-8 sequence cut by the end of a piece.
    unsigned char carry_[4] = {};
    unsigned carryLength_ = 0;
};

// Converts a whole text: true, with the result in out, when it is JSON.
bool ConvertJson(std::string_view text, const TConvertOptions& options, std::string& out);

} // namespace quillaby::json
