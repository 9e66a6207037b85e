/*
 * Keeps an initialization file as one string and answers each read or write with a fresh scan of
 * it. ForEachLine cuts the text at LF bytes, and ClassifyLine turns each line into a TLine of byte
 * offsets and a name view. FindKey walks those lines to the first matching section and key, or to
 * where a missing key belongs. Read slices and unquotes the value at those offsets, and Write
 * splices the encoded value in or inserts new lines. Offsets and views go stale once the text
 * changes, so nothing from a scan is kept across a write.
 */
#include "settings/inidocument.h"

#include "convert/ascii.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cstdint>
#include <functional>
#include <system_error>

namespace quillaby {

namespace {

constexpr std::string_view Utf8Bom = "\xEF\xBB\xBF";

bool IsSpaceOrTab(char c) {
    return c == ' ' || c == '\t';
}

// Only spaces and tabs are removed, so a lone CR ending a last line without LF stays in a key's
// value.
std::string_view TrimBlanks(std::string_view text) {
    while (!text.empty() && IsSpaceOrTab(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && IsSpaceOrTab(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

// Section and key names match without regard to the case of ASCII letters.
bool SameName(std::string_view a, std::string_view b) {
    // The projections lower each byte of both sides before comparing; names of different lengths
    // never match.
    return std::ranges::equal(a, b, std::equal_to<>(), ascii::ToLower<char>, ascii::ToLower<char>);
}

bool IsQuote(char c) {
    return c == '"' || c == '\'';
}

bool IsQuoted(std::string_view value) {
    return value.size() >= 2 && IsQuote(value.front()) && value.front() == value.back();
}

// One line of the file, as offsets into the text.
struct TLine {
    enum class TKind { Other, Section, Key };
    TKind Kind = TKind::Other;
    std::size_t Begin = 0;      // first byte of the line
    std::size_t ContentEnd = 0; // before the line end (CR LF or LF)
    std::size_t End = 0;        // after the line end
    std::string_view Name;      // section or key name, trimmed
    std::size_t ValueBegin = 0; // the value as written, quotes included
    std::size_t ValueEnd = 0;
};

// For the content "a = 1 " starting at 0, equals is 2, rest is " 1 " with lead 1, and the value
// runs from 4 to 5, with the blanks on both sides outside it.
TLine ClassifyLine(std::string_view text, std::size_t begin, std::size_t contentEnd,
                   std::size_t end) {
    TLine line;
    line.Begin = begin;
    line.ContentEnd = contentEnd;
    line.End = end;
    const std::string_view content = text.substr(begin, contentEnd - begin);
    const std::string_view trimmed = TrimBlanks(content);
    if (trimmed.empty() || trimmed.front() == ';' || trimmed.front() == '#') {
        return line;
    }
    if (trimmed.front() == '[') {
        std::string_view name = trimmed.substr(1);
        // With no "]", find gives npos and the rest of the line is the name: "[abc" names abc.
        name = name.substr(0, name.find(']'));
        line.Kind = TLine::TKind::Section;
        line.Name = TrimBlanks(name);
        return line;
    }
    // The first "=" splits the line, so "a=b=c" is key a with value b=c.
    const std::size_t equals = content.find('=');
    if (equals == std::string_view::npos) {
        return line;
    }
    line.Name = TrimBlanks(content.substr(0, equals));
    if (line.Name.empty()) {
        return line;
    }
    line.Kind = TLine::TKind::Key;
    std::string_view rest = content.substr(equals + 1);
    std::size_t lead = 0;
    while (lead < rest.size() && IsSpaceOrTab(rest[lead])) {
        ++lead;
    }
    const std::string_view value = TrimBlanks(rest);
    if (value.empty()) {
        // An empty value: the blanks after "=" are replaced along with it.
        line.ValueBegin = begin + equals + 1;
        line.ValueEnd = contentEnd;
    } else {
        // lead skips the blanks after "=", and ValueEnd stops before the trailing blanks, so a
        // write keeps both runs of blanks around the new value.
        line.ValueBegin = begin + equals + 1 + lead;
        line.ValueEnd = line.ValueBegin + value.size();
    }
    return line;
}

// Calls visit(line) for every line of text, in order, until visit returns false.
template <typename Visit> void ForEachLine(std::string_view text, Visit&& visit) {
    std::size_t at = text.starts_with(Utf8Bom) ? Utf8Bom.size() : 0;
    while (at < text.size()) {
        const std::size_t newline = text.find('\n', at);
        std::size_t contentEnd;
        std::size_t end;
        if (newline == std::string_view::npos) {
            contentEnd = text.size();
            end = text.size();
        } else {
            // The newline > at test keeps an empty line from looking at the previous line's byte;
            // "a\r\n" at 0 gives contentEnd 1 and end 3.
            contentEnd = (newline > at && text[newline - 1] == '\r') ? newline - 1 : newline;
            end = newline + 1;
        }
        if (!visit(ClassifyLine(text, at, contentEnd, end))) {
            return;
        }
        at = end;
    }
}

// Where a key stands in the text, or would go.
struct TKeyPlace {
    bool SectionFound = false;
    bool KeyFound = false;
    TLine Key;              // when KeyFound
    std::size_t InsertAt{}; // when SectionFound and not KeyFound
    bool InsertNeedsBreak{};
};

// Keys are considered only after a matching header, and the scan stops at the next header or at
// the matching key. InsertAt moves only past key lines, so a new key goes right after the last
// key, before any comments or blank lines that follow it.
TKeyPlace FindKey(std::string_view text, std::string_view section, std::string_view key) {
    TKeyPlace place;
    bool inSection = false;
    ForEachLine(text, [&](const TLine& line) {
        if (line.Kind == TLine::TKind::Section) {
            if (inSection) {
                return false; // the end of the first section of that name
            }
            if (SameName(line.Name, section)) {
                inSection = true;
                place.SectionFound = true;
                place.InsertAt = line.End;
                place.InsertNeedsBreak = line.End == line.ContentEnd;
            }
            return true;
        }
        if (inSection && line.Kind == TLine::TKind::Key) {
            if (SameName(line.Name, key)) {
                place.KeyFound = true;
                place.Key = line;
                return false;
            }
            place.InsertAt = line.End;
            place.InsertNeedsBreak = line.End == line.ContentEnd;
        }
        return true;
    });
    return place;
}

// The line end for lines added to text: LF when the first line ends in LF
// alone, else CR LF.
std::string_view LineEndFor(std::string_view text) {
    const std::size_t newline = text.find('\n');
    if (newline != std::string_view::npos && (newline == 0 || text[newline - 1] != '\r')) {
        return "\n";
    }
    return "\r\n";
}

// Nothing inside is escaped: a value "x" written with its own quotes becomes ""x"", and reading
// strips only the outer pair, giving back "x".
std::string EncodeValue(std::string_view value) {
    if (!value.empty() &&
        (IsSpaceOrTab(value.front()) || IsSpaceOrTab(value.back()) || IsQuoted(value))) {
        std::string quoted;
        quoted.reserve(value.size() + 2);
        quoted += '"';
        quoted += value;
        quoted += '"';
        return quoted;
    }
    return std::string(value);
}

} // namespace

// Each rule keeps the written line readable as a key of that name: a leading "[", ";" or "#" would
// make it a header or comment, an "=" would split it, a "]" cuts a section name short, and edge
// blanks are trimmed when read.
bool IsValidIniName(std::string_view name) {
    if (name.empty() || IsSpaceOrTab(name.front()) || IsSpaceOrTab(name.back())) {
        return false;
    }
    if (name.front() == '[' || name.front() == ';' || name.front() == '#') {
        return false;
    }
    return name.find_first_of("\r\n=]") == std::string_view::npos;
}

bool IsValidIniValue(std::string_view value) {
    // An LF would end the key's line early, and a CR before an LF would be taken as part of the
    // line end.
    return value.find_first_of("\r\n") == std::string_view::npos;
}

std::optional<std::string> TIniDocument::Read(std::string_view section,
                                              std::string_view key) const {
    const TKeyPlace place = FindKey(text_, section, key);
    if (!place.KeyFound) {
        return std::nullopt;
    }
    std::string_view value(text_.data() + place.Key.ValueBegin,
                           place.Key.ValueEnd - place.Key.ValueBegin);
    // For an empty value the range still holds the blanks after "=", which this trim removes.
    value = TrimBlanks(value);
    if (IsQuoted(value)) {
        value = value.substr(1, value.size() - 2);
    }
    return std::string(value.substr(0, MaxIniValueLength));
}

// Validation comes first, so a throw leaves the text unchanged. Adding b=2 to "[s]\r\na=1" with no
// final break: the line a=1 has no LF, so InsertAt is 8 and needs a break; the first line ends in
// CR LF, so the result is "[s]\r\na=1\r\nb=2\r\n".
void TIniDocument::Write(std::string_view section, std::string_view key, std::string_view value) {
    if (!IsValidIniName(section) || !IsValidIniName(key) || !IsValidIniValue(value)) {
        throw std::invalid_argument("not a writable initialization-file key or value");
    }
    const std::string encoded = EncodeValue(value);
    const TKeyPlace place = FindKey(text_, section, key);
    if (place.KeyFound) {
        text_.replace(place.Key.ValueBegin, place.Key.ValueEnd - place.Key.ValueBegin, encoded);
        return;
    }
    const std::string lineEnd(LineEndFor(text_));
    std::string added;
    // A break added to a last line that ends in a lone CR is CR LF, so that
    // the CR stays part of the line.
    const auto breakAfter = [&](std::size_t at) {
        return at > 0 && text_[at - 1] == '\r' ? std::string("\r\n") : lineEnd;
    };
    if (place.SectionFound) {
        if (place.InsertNeedsBreak) {
            added += breakAfter(place.InsertAt);
        }
        added.append(key).append("=").append(encoded).append(lineEnd);
        text_.insert(place.InsertAt, added);
        return;
    }
    // A text of just the mark gets no break, so the new header follows the mark on the first line.
    if (!text_.empty() && text_.back() != '\n' && text_ != Utf8Bom) {
        added += breakAfter(text_.size());
    }
    added.append("[").append(section).append("]").append(lineEnd);
    added.append(key).append("=").append(encoded).append(lineEnd);
    text_ += added;
}

// Digits go through std::from_chars into a 64-bit value and are then range-checked, so
// "0xFFFFFFFF" gives fallback rather than -1. "0x1F" is 31, "$ff" 255, "+7" 7 and "-5" -5; "0x"
// alone is too short for the hex branch and fails as decimal; " 5", "0x-1" and "++5" give
// fallback.
int ParseIniInteger(std::string_view text, int fallback) {
    const auto parse = [&](std::string_view digits, int base, bool allowMinus) -> int {
        // A "+" left after a prefix is turned away here, as is a "-" after "0x", "$" or "+".
        if (digits.empty() || digits.front() == '+' || (!allowMinus && digits.front() == '-')) {
            return fallback;
        }
        std::int64_t value = 0;
        const char* end = digits.data() + digits.size();
        const auto result = std::from_chars(digits.data(), end, value, base);
        if (result.ec != std::errc() || result.ptr != end || value < INT_MIN || value > INT_MAX) {
            return fallback;
        }
        return static_cast<int>(value);
    };
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        return parse(text.substr(2), 16, false);
    }
    if (!text.empty() && text.front() == '$') {
        return parse(text.substr(1), 16, false);
    }
    if (!text.empty() && text.front() == '+') {
        return parse(text.substr(1), 10, false);
    }
    return parse(text, 10, true);
}

} // namespace quillaby
