// The initialization-file format: sections of key=value lines, read and
// written one key at a time while every other line stays exactly as it was.
//
// The format, as this reader and writer understand it (bytes, Windows-1252):
//
// - Lines end at LF; a CR right before the LF belongs to the line end. A lone
//   CR is an ordinary character. A last line without a line break is a line.
// - A UTF-8 byte-order mark at the very start is skipped when reading and kept
//   when writing. Nothing else about the encoding is interpreted.
// - A line whose first character other than space or tab is "[" starts a
//   section. Its name is what follows up to the first "]" (or the line's end),
//   without the spaces and tabs around it. Text after the "]" is ignored.
// - A line whose first character other than space or tab is ";" or "#" is a
//   comment. A line with no "=" is ignored. Neither is ever changed.
// - Any other line is a key: its name is the text before the first "=" and its
//   value the text after it, both without the spaces and tabs around them. A
//   value enclosed in one pair of matching quotes (" or ') loses that pair, and
//   whatever the quotes enclose is kept as it is. A line with an empty name is
//   ignored. Lines before the first section belong to no section.
// - Section and key names match without regard to the case of ASCII letters.
// - With duplicates, the first section of a name counts, and the first key of
//   a name within it; later duplicates are never read nor changed.
// - A value read is at most 1,023 characters: a longer one is cut there.
//
// Writing a key replaces the value of that first key in place, and keeps the
// line's own spelling of the name and its line end. A missing key is added
// after the last key of its section (right after the header when the section
// has no keys), a missing section at the end of the file. The lines added end
// in CR LF, unless the file's first line ends in LF alone: then they follow
// the file and end in LF. A last line without a line break gets one before
// anything is added after it (CR LF when the line ends in a CR, which so stays
// part of the line). Every other byte of the file stays the same.
// A value that reading would change (blanks at either end, or enclosed in
// quotes) is written inside double quotes, so that it reads back the same.
#pragma once

#include <cstddef>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

namespace quillaby {

// The longest value a read gives, in characters.
inline constexpr std::size_t MaxIniValueLength = 1023;

// A name that can be written: not empty, no CR or LF, no "=" and no "]", and
// no blank, "[", ";" or "#" at its start. Also no blank at its end.
bool IsValidIniName(std::string_view name);

// A value that can be written: no CR or LF.
bool IsValidIniValue(std::string_view value);

// The text of an initialization file, held in memory.
class TIniDocument {
public:
    TIniDocument() = default;
    explicit TIniDocument(std::string text) : text_(std::move(text)) {}

    const std::string& Text() const { return text_; }

    // The value of section/key (cut at MaxIniValueLength), or nothing when the
    // section or key is missing.
    std::optional<std::string> Read(std::string_view section, std::string_view key) const;

    // Sets section/key to value. Throws std::invalid_argument for a name or
    // value that cannot be written.
    void Write(std::string_view section, std::string_view key, std::string_view value);

private:
    std::string text_;
};

// Reads an integer as settings are read: "0x" or "0X" followed by hexadecimal
// digits when the text is longer than two characters; else decimal digits
// after an optional "+" or "-"; or hexadecimal digits after "$". Anything
// else, and a number that does not fit a 32-bit int, gives fallback.
int ParseIniInteger(std::string_view text, int fallback);

} // namespace quillaby
