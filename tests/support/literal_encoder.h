// A slow, literal rendering of the encoder's pass, iteration by iteration and
// step by step as convert.h names them, over a text held as a list of
// characters. The tests and the fuzzer compare the real encoder, with its bulk
// runs and its pieces, against it.
#pragma once

#include "convert/ascii.h"
#include "convert/convert.h"
#include "convert/json.h"
#include "convert/tables.h"
#include "convert/utf8.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quillaby::literal {

struct TCharacter {
    char32_t CodePoint;
    std::string_view Bytes;
};

inline std::vector<TCharacter> Characters(std::string_view text) {
    std::vector<TCharacter> chars;
    auto p = reinterpret_cast<const unsigned char*>(text.data());
    const auto begin = p;
    const auto end = p + text.size();
    while (p < end) {
        const TDecoded d = DecodeUtf8(p, end, true);
        chars.push_back({d.CodePoint, text.substr(static_cast<std::size_t>(p - begin), d.Length)});
        p += d.Length;
    }
    return chars;
}

inline bool InAlwaysSet(char32_t c) {
    static const std::u32string set = U"@:.;*,?0123456789A\u00e4\u00f6\u00fc\u00df\u00d6\u00dc"
                                      U"\u00c4\u00f1\u00d1\u00e9\u00e2\u00e0\u00e5\u00e7\u00ea"
                                      U"\u00eb\u00e8\u00ef\u00ee\u00ec\u00c5\u00c9\u00e6\u00c6"
                                      U"\u00f4\u00f2\u00fb\u00f9\u00ff\u00e1\u00ed\u00f3\u00fa"
                                      U"\u00c7\u00a2\u00a3\u00a5\u0192";
    return set.find(c) != std::u32string::npos;
}

inline std::string Reference(char32_t c) {
    return "&#" + std::to_string(c) + ";";
}

// Where a character of a markup tag stands: the tag's name, an attribute's
// name, or its value, read as a browser reads them. A declaration (a tag that
// begins "<!" or "<?") has no parts.
enum class TPart { Open, TagName, BeforeName, Name, BeforeValue, Unquoted, Quoted1, Quoted2 };

inline bool InValue(TPart part) {
    return part == TPart::Unquoted || part == TPart::Quoted1 || part == TPart::Quoted2;
}

inline bool InQuotes(TPart part) {
    return part == TPart::Quoted1 || part == TPart::Quoted2;
}

// The part after c, for any c but '>' and '<' outside quotes.
inline TPart NextPart(TPart part, char32_t c) {
    const bool blank = c < 0x80 && ascii::IsBlank(static_cast<char>(c));
    switch (part) {
    case TPart::Open:
        return c == '/' ? TPart::TagName : NextPart(TPart::TagName, c);
    case TPart::TagName:
        return blank || c == '/' ? TPart::BeforeName : TPart::TagName;
    case TPart::BeforeName:
        return blank || c == '/' ? TPart::BeforeName : TPart::Name;
    case TPart::Name:
        return c == '/' ? TPart::BeforeName : c == '=' ? TPart::BeforeValue : TPart::Name;
    case TPart::BeforeValue:
        return blank       ? TPart::BeforeValue
               : c == '"'  ? TPart::Quoted2
               : c == '\'' ? TPart::Quoted1
                           : TPart::Unquoted;
    case TPart::Unquoted:
        return blank ? TPart::BeforeName : TPart::Unquoted;
    case TPart::Quoted1:
        return c == '\'' ? TPart::BeforeName : TPart::Quoted1;
    case TPart::Quoted2:
        return c == '"' ? TPart::BeforeName : TPart::Quoted2;
    }
    return part;
}

// What a conversion leaves readable, as TConvertObserver is told of it: the
// offsets of the '@'s written as themselves, and why each is (for those in
// template code), where the values of mailto: and tel: links begin, with the
// quote that ends each, and what the text ends in without its end, with
// where it began.
struct TReadable {
    std::vector<std::uint64_t> PlainAts;
    std::vector<std::string> Whys;
    std::vector<std::pair<std::uint64_t, char>> Links;
    std::string Unclosed;
    std::uint64_t UnclosedAt = 0;
};

// An encoder's observer that keeps what it is told, to compare with the model.
class TKeptReadable final : public TConvertObserver {
public:
    void PlainAt(std::uint64_t offset, TPlainIn where, std::string_view why) override {
        Readable.PlainAts.push_back(offset);
        Readable.Whys.emplace_back(why);
        Where.push_back(where);
    }
    void LinkAt(std::uint64_t offset, char quote) override {
        Readable.Links.emplace_back(offset, quote);
    }
    void OpenAt(std::uint64_t offset) override { opened_ = offset; }
    void Unclosed(std::string_view what) override {
        Readable.Unclosed = what;
        Readable.UnclosedAt = opened_;
    }
    TReadable Readable;
    std::vector<TPlainIn> Where; // for each of Readable.PlainAts

private:
    std::uint64_t opened_ = 0;
};

// kept: the names of the templates defined in the text whose body passes
// unchanged (TReferenceEncoder::KeepDefinitions).
inline TConvertResult Convert(std::string_view text, const TConvertOptions& options,
                              TReadable* readable = nullptr,
                              const std::vector<std::string>& kept = {}) {
    const std::vector<TCharacter> chars = Characters(text);
    const std::size_t n = chars.size();
    TConvertResult result;
    std::string& out = result.Converted;
    bool inTag = false;
    bool inReference = false;
    bool declaration = false; // the tag begins "<!"
    TPart part = TPart::Open; // in a markup tag
    std::size_t lastOpen = n; // the '<' of the tag
    std::size_t pos = 0;
    // Links: the last word of the attribute's name and whether a blank ended
    // it, whether the value about to begin is an href's, whether the value
    // being read is a link's, and whether a reference in it is open.
    std::u32string word;
    bool wordEnded = false;
    bool href = false;
    bool link = false;
    bool linkReference = false;
    // A script tag's first type attribute: the last word of the attribute's
    // name, whether its value comes next, is being read, and the value.
    std::u32string typeWord;
    bool typeWordEnded = false;
    bool typeNext = false;
    bool typeReading = false;
    bool typeRead = false;
    std::u32string typeValue;

    const auto at = [&](std::size_t i) { return i < n ? chars[i].CodePoint : char32_t(0); };
    const auto is = [&](std::size_t i, char32_t c) { return i < n && chars[i].CodePoint == c; };
    // Whether the characters from i on are s, in any case when asked.
    const auto startsWith = [&](std::size_t i, std::u32string_view s, bool anyCase) {
        for (std::size_t k = 0; k < s.size(); ++k) {
            const char32_t c = at(i + k);
            if ((anyCase ? ascii::ToLower(c) : c) != s[k]) {
                return false;
            }
        }
        return true;
    };
    const auto endsName = [&](std::size_t i) {
        return at(i) < 0x80 && tables::EndsName(static_cast<unsigned>(at(i)));
    };
    // An element's name: from the tag's '<' to a blank, '/' or '>', in lower case.
    const auto elementName = [&] {
        std::u32string name;
        for (std::size_t i = lastOpen + 1; i < n && !endsName(i); ++i) {
            name += ascii::ToLower(chars[i].CodePoint);
        }
        return name;
    };
    // A DOCTYPE: "<!doctype", any case, then a character that is not a letter.
    const auto isDoctype = [&] {
        return startsWith(lastOpen, U"<!doctype", true) && lastOpen + 9 < n &&
               !ascii::IsLetter(at(lastOpen + 9));
    };
    // Whether a '<' outside a tag opens one: a letter, '/', '!' or '?' follows.
    const auto opensTag = [&](std::size_t i) {
        const char32_t next = at(i + 1);
        return ascii::IsLetter(next) || next == '/' || next == '!' || next == '?';
    };
    const auto inQuotes = [&] { return inTag && !declaration && InQuotes(part); };
    // A reference run holds ASCII letters, ASCII digits and '#'; any other
    // character ends it before any step takes that character.
    const auto endsReference = [&](char32_t c) {
        if (inReference && !(ascii::IsAlnum(c) || c == '#')) {
            inReference = false;
            return true;
        }
        return false;
    };
    const auto offset = [&](std::size_t i) {
        return static_cast<std::uint64_t>(i < n ? chars[i].Bytes.data() - text.data()
                                                : static_cast<std::ptrdiff_t>(text.size()));
    };
    const auto blankAt = [&](std::size_t i) {
        return chars[i].CodePoint < 0x80 && ascii::IsBlank(chars[i].CodePoint);
    };
    // Whether the characters from i on begin with a link's scheme.
    const auto schemeAt = [&](std::size_t i) {
        return startsWith(i, U"mailto:", true) || startsWith(i, U"tel:", true);
    };
    // A character of a tag, other than its '<', that the tag step or the
    // reference step took. Returns true for a character of a link's value.
    const auto tagCharacter = [&](std::size_t i) {
        const char32_t c = chars[i].CodePoint;
        const TPart before = part;
        if (declaration) {
            return false;
        }
        part = NextPart(part, c);
        if (before != TPart::Open && before != TPart::TagName && elementName() == U"script" &&
            !typeRead) {
            if (typeReading) {
                if (part != before) {
                    typeReading = false;
                    typeRead = true;
                } else {
                    typeValue += ascii::ToLower(c);
                }
            } else if (part == TPart::Name) {
                if (before != TPart::Name || (typeWordEnded && !blankAt(i))) {
                    typeWord.clear();
                    typeWordEnded = false;
                }
                if (blankAt(i)) {
                    typeWordEnded = true;
                } else {
                    typeWord += ascii::ToLower(c);
                }
            } else if (before == TPart::Name && part == TPart::BeforeValue) {
                typeNext = typeWord == U"type";
            } else if (before == TPart::BeforeValue) {
                typeReading = typeNext && InValue(part);
                typeNext = false;
                typeValue = part == TPart::Unquoted ? std::u32string(1, ascii::ToLower(c)) : U"";
            }
        }
        if (!options.ConvertLinks) {
            return false;
        }
        if (part == TPart::Name) {
            if (before != TPart::Name || (wordEnded && !blankAt(i))) {
                word.clear();
                wordEnded = false;
            }
            if (blankAt(i)) {
                wordEnded = true;
            } else if (!wordEnded) {
                word += ascii::ToLower(c);
            }
            return false;
        }
        if (before == TPart::Name && part == TPart::BeforeValue) {
            href = word == U"href";
            return false;
        }
        if (before == TPart::BeforeValue && part != TPart::BeforeValue) {
            const bool wasHref = href;
            href = false;
            if (wasHref && InValue(part)) {
                const std::size_t value = part == TPart::Unquoted ? i : i + 1;
                link = schemeAt(value);
                linkReference = false;
                if (link && readable != nullptr) {
                    readable->Links.emplace_back(offset(value),
                                                 part == TPart::Unquoted ? '\0' : char(c));
                }
                return link && part == TPart::Unquoted;
            }
            return false;
        }
        if (link && part != before) {
            link = false; // the character after the value
        }
        return link;
    };
    // A character of a link's value: as a reference, unless it belongs to one.
    const auto linkCharacter = [&](std::size_t i) {
        const char32_t c = chars[i].CodePoint;
        if (c == '&') {
            linkReference = true;
            return std::string(chars[i].Bytes);
        }
        if (linkReference && (ascii::IsAlnum(c) || c == '#' || c == ';')) {
            linkReference = c != ';';
            return std::string(chars[i].Bytes);
        }
        linkReference = false;
        return c == kInvalidCharacter ? std::string(chars[i].Bytes) : Reference(c);
    };
    const auto plain = [&](std::size_t i, std::string_view why = {}) {
        if (readable != nullptr && chars[i].CodePoint == '@') {
            readable->PlainAts.push_back(offset(i));
            readable->Whys.emplace_back(why);
        }
        return std::string(chars[i].Bytes);
    };
    // Copies the characters up to end unchanged; why, for those of template code.
    const auto passTo = [&](std::size_t end, std::string_view why = {}) {
        for (; pos < end; ++pos) {
            out += plain(pos, why);
        }
    };
    // Template code that runs to the end of the text, from start.
    const auto unclosed = [&](std::size_t start, std::string_view what) {
        if (readable != nullptr) {
            readable->Unclosed = what;
            readable->UnclosedAt = offset(start);
        }
    };
    // The first i from `from` on where the text continues with s, or n.
    const auto find = [&](std::size_t from, std::u32string_view s, bool anyCase) {
        for (std::size_t i = from; i < n; ++i) {
            if (startsWith(i, s, anyCase)) {
                return i;
            }
        }
        return n;
    };
    // The end of a comment whose "<!" is at lastOpen: just after the first
    // '>' that two '-' before it (those of the "<!--" may count), or "--!"
    // after the "<!--", close.
    const auto commentEnd = [&] {
        const std::size_t dashes = lastOpen + 2;
        for (std::size_t i = dashes + 2; i < n; ++i) {
            if (is(i, '>') && ((is(i - 1, '-') && is(i - 2, '-')) ||
                               (i >= dashes + 5 && startsWith(i - 3, U"--!", false)))) {
                return i + 1;
            }
        }
        return n;
    };
    const auto blankOrTrim = [&](std::size_t i) {
        return i < n && (blankAt(i) || tables::IsTrimMark(chars[i].CodePoint));
    };
    // Where a template expression that begins at i ends: past its end, or
    // past the end of the text when it has none (npos when none begins
    // there). With braces alone, only those that begin with '{'.
    const auto expressionEnd = [&](std::size_t i, bool braces) {
        const char32_t c = at(i);
        const char32_t d = at(i + 1);
        if (!((c == '{' && (d == '{' || d == '%' || d == '#')) ||
              (!braces && c == '<' && d == '%'))) {
            return std::u32string::npos;
        }
        const std::u32string close = {d == '{' ? U'}' : d, c == '<' ? U'>' : U'}'};
        const std::size_t found = find(i + 2, close, false);
        return found == n ? n + 1 : found + 2;
    };
    // The first word of a "{%" or "{{" tag that begins at i and ends before
    // end, and where it ends.
    const auto tagWord = [&](std::size_t i, std::size_t end) {
        std::string word;
        if (!is(i, '{') || !(is(i + 1, '%') || is(i + 1, '{'))) {
            return std::pair{word, i};
        }
        std::size_t k = i + 2;
        while (k < end && blankOrTrim(k)) {
            ++k;
        }
        for (; k < end && tables::InTemplateWord(chars[k].CodePoint); ++k) {
            word += static_cast<char>(chars[k].CodePoint);
        }
        return std::pair{word, k};
    };
    // Whether the tag from i to end, of the block named block, opens one.
    const auto opensBlock = [&](std::size_t i, std::size_t end, const tables::TTemplateBlock& block,
                                bool nested) {
        const auto [word, after] = tagWord(i, end);
        if (!is(i + 1, static_cast<unsigned char>(block.Opener)) ||
            (nested ? !tables::NestsIn(block, word) : word != block.Name)) {
            return false;
        }
        std::size_t k = after;
        switch (block.If) {
        case tables::TBlockIf::Always:
            return true;
        case tables::TBlockIf::Kept: {
            // The name defined, in quotes or a word, is among those kept.
            if (nested) {
                return true;
            }
            while (k < end && blankAt(k)) {
                ++k;
            }
            std::string name;
            const bool quoted = is(k, '"') || is(k, '`');
            std::size_t e = quoted ? k + 1 : k;
            bool ascii = true;
            for (; e < end && (quoted ? at(e) != at(k) : tables::InTemplateWord(at(e))); ++e) {
                name += chars[e].Bytes;
                ascii = ascii && at(e) < 0x80;
            }
            if (name.empty() || !ascii || (quoted && e == end)) {
                return false;
            }
            return std::find(kept.begin(), kept.end(), name) != kept.end();
        }
        case tables::TBlockIf::NoEquals:
            for (; k < end; ++k) {
                if (is(k, '=')) {
                    return false;
                }
            }
            return true;
        case tables::TBlockIf::NoString:
            while (k < end && blankAt(k)) {
                ++k;
            }
            return !(is(k, '"') || is(k, '\''));
        }
        return false;
    };
    // Where the body of a block that begins at from ends: past its end tag,
    // or past the end of the text when it has none.
    const auto blockEnd = [&](std::size_t from, const tables::TTemplateBlock& block) {
        const std::u32string endWord(block.End.begin(), block.End.end());
        if (block.Raw) {
            // The first "{%", trim marks and blanks, the end word, trim marks
            // and blanks, "%}".
            for (std::size_t i = from; i < n; ++i) {
                if (!startsWith(i, U"{%", false)) {
                    continue;
                }
                std::size_t k = i + 2;
                while (blankOrTrim(k)) {
                    ++k;
                }
                if (!startsWith(k, endWord, false)) {
                    continue;
                }
                k += endWord.size();
                while (blankOrTrim(k)) {
                    ++k;
                }
                if (startsWith(k, U"%}", false)) {
                    return k + 2;
                }
            }
            return n + 1;
        }
        std::size_t depth = 1;
        for (std::size_t i = from; i < n;) {
            const std::size_t end = expressionEnd(i, true);
            if (end == std::u32string::npos) {
                ++i;
                continue;
            }
            if (end > n) {
                return end;
            }
            if (opensBlock(i, end, block, true)) {
                ++depth;
            } else if (is(i + 1, static_cast<unsigned char>(block.Opener)) &&
                       tagWord(i, end).first == block.End && --depth == 0) {
                return end;
            }
            i = end;
        }
        return n + 1;
    };
    // Copies a template expression that begins at pos, if one does, and the
    // block it opens.
    const auto skipTemplate = [&] {
        const std::size_t start = pos;
        const std::size_t end =
            options.KeepTemplates ? expressionEnd(pos, false) : std::u32string::npos;
        if (end == std::u32string::npos) {
            return false;
        }
        inReference = false;
        passTo(std::min(n, end), "template expression");
        if (end > n) {
            unclosed(start, "template expression");
            return true;
        }
        for (const tables::TTemplateBlock& block : tables::kTemplateBlocks) {
            if (opensBlock(start, end, block, false)) {
                const std::size_t bodyEnd = blockEnd(end, block);
                passTo(std::min(n, bodyEnd), block.Why);
                if (bodyEnd > n) {
                    unclosed(start, block.Why);
                }
                break;
            }
        }
        return true;
    };
    // Front matter at the very start of the text, after a byte-order mark.
    // The characters of an opening line that shows none pass unchanged.
    const auto frontMatter = [&] {
        const std::size_t start = is(0, 0xFEFF) ? 1 : 0;
        const char32_t c = at(start);
        if (c == '{' && !(is(start + 1, '{') || is(start + 1, '%') || is(start + 1, '#'))) {
            // A JSON object, to the '}' that balances its '{'.
            std::size_t depth = 0;
            bool quoted = false;
            for (std::size_t i = start; i < n; ++i) {
                const char32_t x = chars[i].CodePoint;
                if (x == '\\') {
                    ++i; // the character after it counts for nothing
                } else if (x == '"') {
                    quoted = !quoted;
                } else if (!quoted && x == '{') {
                    ++depth;
                } else if (!quoted && x == '}' && --depth == 0) {
                    passTo(i + 1, "front matter");
                    return;
                }
            }
            passTo(n, "front matter");
            unclosed(start, "front matter");
            return;
        }
        if (c != '-' && c != '+') {
            return;
        }
        std::size_t k = start;
        while (k < start + 3 && is(k, c)) {
            ++k;
        }
        if (k == start + 3 && c == '-') {
            while (k < n && ascii::IsLetter(at(k))) {
                ++k;
            }
        }
        while (k >= start + 3 && k < n && blankAt(k) && !is(k, '\n')) {
            ++k;
        }
        if (k < start + 3 || !is(k, '\n')) {
            passTo(k);
            return;
        }
        // The first line that holds three of its characters (or "..." after
        // "---") and blanks only, its line feed included.
        for (std::size_t line = k + 1; line < n; line = find(line, U"\n", false) + 1) {
            const char32_t d = at(line);
            if ((d == c || (c == '-' && d == '.')) && is(line + 1, d) && is(line + 2, d)) {
                std::size_t e = line + 3;
                while (e < n && blankAt(e) && !is(e, '\n')) {
                    ++e;
                }
                if (e == n || is(e, '\n')) {
                    passTo(std::min(n, e + 1), "front matter");
                    return;
                }
            }
        }
        passTo(n, "front matter");
        unclosed(start, "front matter");
    };
    if (options.KeepTemplates) {
        frontMatter();
    }

    while (pos < n) {
        // The steps pass over template expressions wherever they look.
        if (skipTemplate()) {
            continue;
        }
        // Tag close.
        bool closed = false;
        if (chars[pos].CodePoint == '>' && inTag && !inQuotes()) {
            inTag = false;
            closed = true;
            href = link = false;
        }
        // Tag step.
        if (!options.ConvertTags && (inTag || (chars[pos].CodePoint == '<' && opensTag(pos)))) {
            const char32_t c = chars[pos].CodePoint;
            endsReference(c);
            bool inLink = false;
            if (!inTag) {
                if (at(pos + 1) == '?') {
                    // A processing instruction, whose '?' may be that of its end.
                    const std::size_t end = find(pos + 1, U"?>", false);
                    passTo(std::min(n, end + 2));
                    continue;
                }
                inTag = true;
                declaration = at(pos + 1) == '!';
                lastOpen = pos;
                part = TPart::Open;
                href = link = false;
                typeWord.clear();
                typeValue.clear();
                typeWordEnded = typeNext = typeReading = typeRead = false;
            } else {
                inLink = tagCharacter(pos);
            }
            const bool converts = declaration ? !isDoctype() : InValue(part);
            out += inLink                               ? linkCharacter(pos)
                   : (c == '@' || c == '.') && converts ? Reference(c)
                                                        : plain(pos);
            ++pos;
            // A comment or a CDATA section whose beginning that completed.
            if (declaration && pos == lastOpen + 4 && startsWith(lastOpen, U"<!--", false)) {
                inTag = false;
                passTo(commentEnd());
                continue;
            }
            if (declaration && pos == lastOpen + 9 && startsWith(lastOpen, U"<![CDATA[", false)) {
                inTag = false;
                passTo(std::min(n, find(pos, U"]]>", false) + 3));
                continue;
            }
            while (skipTemplate()) {
            }
            if (pos == n) {
                break;
            }
        }
        const char32_t c = chars[pos].CodePoint;
        // Reference close.
        const bool marked = endsReference(c) && c == ';';
        // Reference step.
        if (c == '&' || inReference) {
            inReference = true;
            const bool inLink = inTag && tagCharacter(pos);
            out += inLink ? linkCharacter(pos) : std::string(chars[pos].Bytes);
            ++pos;
        }
        // Character step, only with neither a tag nor a reference open.
        if (!(inTag || inReference)) {
            if (marked) {
                out += ';';
            } else if (InAlwaysSet(c) || (options.ConvertLetters && ascii::IsLetter(c))) {
                out += Reference(c);
            } else {
                out += chars[pos].Bytes;
            }
            ++pos;
        }
        if (closed && !declaration) {
            // Raw text content, up to "</" and the name followed by a blank,
            // '/' or '>', from which on the end tag is read as a tag.
            const std::u32string name = elementName();
            for (const tables::TRawTextElement& element : tables::kRawTextElements) {
                if (name != std::u32string(element.Name.begin(), element.Name.end())) {
                    continue;
                }
                const std::u32string end = U"</" + name;
                std::size_t endAt = n;
                for (std::size_t i = pos; element.Ends && i < n; ++i) {
                    if (startsWith(i, end, true) && i + end.size() < n &&
                        endsName(i + end.size())) {
                        endAt = i;
                        break;
                    }
                }
                // A JSON data block, when it is JSON, with escapes in its strings.
                std::u32string type = typeReading || typeRead ? typeValue : U"";
                while (!type.empty() && ascii::IsBlank(type.front())) {
                    type.erase(0, 1);
                }
                while (!type.empty() && ascii::IsBlank(type.back())) {
                    type.pop_back();
                }
                const std::size_t blockEnd = offset(endAt);
                const std::string_view block = text.substr(offset(pos), blockEnd - offset(pos));
                std::string converted;
                if (name == U"script" &&
                    (type == U"application/ld+json" || type == U"application/json") && endAt < n &&
                    block.size() + end.size() <= TReferenceEncoder::kHeldJson &&
                    json::ConvertJson(block, options, converted)) {
                    out += converted;
                    pos = endAt;
                }
                passTo(std::min(n, endAt + end.size()));
                if (endAt < n) {
                    lastOpen = endAt;
                    inTag = true;
                    declaration = false;
                    part = TPart::TagName;
                }
            }
        }
    }
    result.Consumed = pos;
    return result;
}

} // namespace quillaby::literal
