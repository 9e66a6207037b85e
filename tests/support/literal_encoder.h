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
// offsets of the '@'s written as themselves, and where the values of mailto:
// and tel: links begin, with the quote that ends each.
struct TReadable {
    std::vector<std::uint64_t> PlainAts;
    std::vector<std::pair<std::uint64_t, char>> Links;
};

// An encoder's observer that keeps what it is told, to compare with the model.
class TKeptReadable final : public TConvertObserver {
public:
    void PlainAt(std::uint64_t offset, TPlainIn where) override {
        Readable.PlainAts.push_back(offset);
        Where.push_back(where);
    }
    void LinkAt(std::uint64_t offset, char quote) override {
        Readable.Links.emplace_back(offset, quote);
    }
    TReadable Readable;
    std::vector<TPlainIn> Where; // for each of Readable.PlainAts
};

inline TConvertResult Convert(std::string_view text, const TConvertOptions& options,
                              TReadable* readable = nullptr) {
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
    const auto plain = [&](std::size_t i) {
        if (readable != nullptr && chars[i].CodePoint == '@') {
            readable->PlainAts.push_back(offset(i));
        }
        return std::string(chars[i].Bytes);
    };
    // Copies the characters up to end unchanged.
    const auto passTo = [&](std::size_t end) {
        for (; pos < end; ++pos) {
            out += plain(pos);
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
    // Copies a template expression that begins at pos, if one does.
    const auto skipTemplate = [&] {
        const char32_t c = at(pos);
        const char32_t d = at(pos + 1);
        if (!options.KeepTemplates ||
            !((c == '{' && (d == '{' || d == '%' || d == '#')) || (c == '<' && d == '%'))) {
            return false;
        }
        const std::u32string close = {d == '{' ? U'}' : d, c == '<' ? U'>' : U'}'};
        const std::size_t end = find(pos + 2, close, false);
        inReference = false;
        passTo(std::min(n, end + 2));
        return true;
    };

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
