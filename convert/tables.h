// Private to the encoder: the character sets, the references written for their
// members, how a tag's parts follow one another, and the output helpers, which
// the steps (encoder.cpp) and the bulk loops (bulk.cpp) share.
#pragma once

#include "convert/ascii.h"
#include "convert/convert.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <string_view>

namespace quillaby::tables {

constexpr char32_t kSmallFHook = 0x192; // ƒ, the one member of the sets above U+00FF

// The always set below U+0100: converted outside tags and references whatever
// the options.
constexpr std::array<bool, 256> MakeAlwaysSet() {
    std::array<bool, 256> set{};
    for (const char c : std::string_view("@:.;*,?0123456789A")) {
        set[static_cast<unsigned char>(c)] = true;
    }
    constexpr unsigned char latin[] = {
        0xE4, 0xF6, 0xFC, 0xDF, 0xD6, 0xDC, 0xC4, 0xF1, 0xD1, 0xE9, 0xE2, 0xE0, 0xE5,
        0xE7, 0xEA, 0xEB, 0xE8, 0xEF, 0xEE, 0xEC, 0xC5, 0xC9, 0xE6, 0xC6, 0xF4, 0xF2,
        0xFB, 0xF9, 0xFF, 0xE1, 0xED, 0xF3, 0xFA, 0xC7, 0xA2, 0xA3, 0xA5,
    };
    for (const unsigned char c : latin) {
        set[c] = true;
    }
    return set;
}

inline constexpr auto kAlwaysSet = MakeAlwaysSet();

inline bool InAlwaysSet(char32_t cp) {
    return (cp < 256 && kAlwaysSet[cp]) || cp == kSmallFHook;
}

// ASCII bytes that the character step writes as references, without and with
// the letters.
constexpr std::array<std::array<bool, 256>, 2> MakeConvertedTables() {
    std::array<std::array<bool, 256>, 2> t{};
    for (unsigned b = 0; b < 0x80; ++b) {
        t[0][b] = kAlwaysSet[b];
        t[1][b] = kAlwaysSet[b] || ascii::IsLetter(b);
    }
    return t;
}

inline constexpr auto kConverted = MakeConvertedTables();

// "&#N;" for every code point below 256, made once.
struct TReference {
    char Text[8];
    std::uint8_t Length;
};

constexpr std::array<TReference, 256> MakeReferences() {
    std::array<TReference, 256> refs{};
    for (unsigned cp = 0; cp < 256; ++cp) {
        TReference& r = refs[cp];
        r.Text[7] = 0;
        unsigned n = 0;
        r.Text[n++] = '&';
        r.Text[n++] = '#';
        if (cp >= 100) {
            r.Text[n++] = static_cast<char>('0' + cp / 100);
        }
        if (cp >= 10) {
            r.Text[n++] = static_cast<char>('0' + cp / 10 % 10);
        }
        r.Text[n++] = static_cast<char>('0' + cp % 10);
        r.Text[n++] = ';';
        r.Length = static_cast<std::uint8_t>(n);
    }
    return refs;
}

inline constexpr auto kReferences = MakeReferences();
inline constexpr TReference kSmallFHookReference = {{'&', '#', '4', '0', '2', ';', 0, 0}, 6};

// Writes the reference for a converted character; returns the new end. Always
// stores eight bytes.
inline char* WriteReference(char* o, char32_t cp) {
    const TReference& r = cp < 256 ? kReferences[cp] : kSmallFHookReference;
    std::memcpy(o, r.Text, sizeof r.Text);
    return o + r.Length;
}

// Writes "&#N;" for any code point; returns the new end. Stores at most ten
// bytes, no more than the character's UTF-8 form times six.
inline char* WriteAnyReference(char* o, char32_t cp) {
    if (cp < 256) {
        return WriteReference(o, cp);
    }
    char digits[8];
    unsigned n = 0;
    for (; cp != 0; cp /= 10) {
        digits[n++] = static_cast<char>('0' + cp % 10);
    }
    *o++ = '&';
    *o++ = '#';
    while (n != 0) {
        *o++ = digits[--n];
    }
    *o++ = ';';
    return o;
}

// The ASCII letters, the ASCII digits and '#': what a reference holds after
// its '&'.
constexpr std::array<bool, 256> MakeReferenceBytes() {
    std::array<bool, 256> t{};
    for (unsigned b = 0; b < 0x80; ++b) {
        t[b] = ascii::IsAlnum(b) || b == '#';
    }
    return t;
}

inline constexpr auto kReferenceBytes = MakeReferenceBytes();

inline bool InReference(char32_t cp) {
    return cp < 0x80 && kReferenceBytes[cp];
}

// Whether a '<' outside a tag opens one, by the byte after it.
constexpr bool OpensTag(unsigned next) {
    return ascii::IsLetter(next) || next == '/' || next == '!' || next == '?';
}

// What ends a tag's name: a blank, '/' or '>'.
constexpr bool EndsName(unsigned c) {
    return ascii::IsBlank(c) || c == '/' || c == '>';
}

// The elements whose content a browser reads as raw text, not as markup: it
// ends at the element's end tag, or, for those that do not end, at the end of
// the text. Names are in lower case.
struct TRawTextElement {
    std::string_view Name;
    bool Ends;
};

inline constexpr TRawTextElement kRawTextElements[] = {
    {"script", true},  {"style", true},    {"xmp", true},        {"iframe", true},
    {"noembed", true}, {"noframes", true}, {"plaintext", false},
};

inline constexpr std::size_t kNoRawTextElement = std::size(kRawTextElements);
inline constexpr std::size_t kScriptElement = 0;

// The raw text element of a name in lower case, or kNoRawTextElement.
constexpr std::size_t FindRawTextElement(std::string_view name) {
    for (std::size_t i = 0; i < std::size(kRawTextElements); ++i) {
        if (kRawTextElements[i].Name == name) {
            return i;
        }
    }
    return kNoRawTextElement;
}

// Template blocks whose body is not page text, with KeepTemplates: a raw or
// comment block, a translation, a block that binds its body to a variable,
// a filter, a highlighted or bundled piece of code, and the definitions
// (Go's "{{ define }}", Jinja's "{% macro %}") known to be used as script or
// style, or not known to be page text. The body passes unchanged from the
// tag that opens the block ("{% name ...%}", or "{{ name ...}}" for Go's) to
// the tag that ends it ("{% endname %}"), both included. A raw block's body
// is no template code: the first end tag ends it. Any other body is: its
// template expressions are read, and the blocks it nests in (those of the
// same name, for Go's those of every word that "{{ end }}" ends) nest.
enum class TBlockIf : std::uint8_t {
    Always,
    NoEquals, // only when the tag holds no '=': "{% set x %}", not "{% set x = 1 %}"
    NoString, // only when no quoted string follows the name: Django's "{% trans "Hi" %}" is one tag
    Kept,     // only for the definitions the encoder is told to keep, by the name after the word
};

struct TTemplateBlock {
    std::string_view Name;
    std::string_view End;
    bool Raw;
    TBlockIf If;
    std::string_view Why;          // what an address left in it is said to be in
    char Opener = '%';             // the character after the tag's '{'
    std::string_view Nests = Name; // the words of tags that its end tags also end
};

inline constexpr TTemplateBlock kTemplateBlocks[] = {
    {"raw", "endraw", true, TBlockIf::Always, "{% raw %} block"},
    {"verbatim", "endverbatim", true, TBlockIf::Always, "{% verbatim %} block"},
    {"comment", "endcomment", false, TBlockIf::Always, "{% comment %} block"},
    {"trans", "endtrans", false, TBlockIf::NoString, "{% trans %} block"},
    {"blocktrans", "endblocktrans", false, TBlockIf::Always, "{% blocktrans %} block"},
    {"blocktranslate", "endblocktranslate", false, TBlockIf::Always, "{% blocktranslate %} block"},
    {"capture", "endcapture", false, TBlockIf::Always, "{% capture %} block"},
    {"set", "endset", false, TBlockIf::NoEquals, "{% set %} block"},
    {"filter", "endfilter", false, TBlockIf::Always, "{% filter %} block"},
    {"highlight", "endhighlight", false, TBlockIf::Always, "{% highlight %} block"},
    {"css", "endcss", false, TBlockIf::Always, "{% css %} block"},
    {"js", "endjs", false, TBlockIf::Always, "{% js %} block"},
    {"define", "end", false, TBlockIf::Kept, "{{ define }} block", '{',
     "if range with define block"},
    {"macro", "endmacro", false, TBlockIf::Kept, "{% macro %} block"},
};

inline constexpr std::size_t kNoTemplateBlock = std::size(kTemplateBlocks);

// The longest first word of a template tag that is looked for.
inline constexpr std::size_t kMaxTemplateWord = 17; // "endblocktranslate"

// The block a tag's first word opens, by the character after the tag's '{',
// or kNoTemplateBlock.
constexpr std::size_t FindTemplateBlock(std::string_view word, char opener) {
    for (std::size_t i = 0; i < std::size(kTemplateBlocks); ++i) {
        if (kTemplateBlocks[i].Name == word && kTemplateBlocks[i].Opener == opener) {
            return i;
        }
    }
    return kNoTemplateBlock;
}

// Whether a tag's first word is one of the block's nesting words.
constexpr bool NestsIn(const TTemplateBlock& block, std::string_view word) {
    std::string_view words = block.Nests;
    while (!words.empty()) {
        const std::size_t blank = words.find(' ');
        if (words.substr(0, blank) == word) {
            return true;
        }
        words = blank == std::string_view::npos ? std::string_view() : words.substr(blank + 1);
    }
    return false;
}

// A character of a template tag's first word.
constexpr bool InTemplateWord(char32_t c) {
    return c < 0x80 && (ascii::IsAlnum(c) || c == '_');
}

// The marks that may follow a template tag's beginning or come before its
// end to trim the white space around it: "{%-", "-%}", "{%+", "{%~".
constexpr bool IsTrimMark(char32_t c) {
    return c == '-' || c == '+' || c == '~';
}

// The part of a tag after a character, for every part and byte: a '>' outside
// quotes ends the tag before this applies. Every byte from 0x80 on stands for
// any character outside ASCII.
constexpr TTagPart NextPart(TTagPart part, unsigned c) {
    const bool blank = ascii::IsBlank(c);
    switch (part) {
    case TTagPart::Open:
        return c == '/' ? TTagPart::TagName : NextPart(TTagPart::TagName, c);
    case TTagPart::TagName:
        return blank || c == '/' ? TTagPart::BeforeName : TTagPart::TagName;
    case TTagPart::BeforeName:
        return blank || c == '/' ? TTagPart::BeforeName : TTagPart::Name;
    case TTagPart::Name:
        return c == '/' ? TTagPart::BeforeName : c == '=' ? TTagPart::BeforeValue : TTagPart::Name;
    case TTagPart::BeforeValue:
        return blank       ? TTagPart::BeforeValue
               : c == '"'  ? TTagPart::Quoted2
               : c == '\'' ? TTagPart::Quoted1
                           : TTagPart::Unquoted;
    case TTagPart::Unquoted:
        return blank ? TTagPart::BeforeName : TTagPart::Unquoted;
    case TTagPart::Quoted1:
        return c == '\'' ? TTagPart::BeforeName : TTagPart::Quoted1;
    case TTagPart::Quoted2:
        return c == '"' ? TTagPart::BeforeName : TTagPart::Quoted2;
    }
    return part;
}

constexpr std::size_t kParts = static_cast<std::size_t>(TTagPart::Quoted2) + 1;

constexpr std::array<std::array<TTagPart, 256>, kParts> MakePartTable() {
    std::array<std::array<TTagPart, 256>, kParts> t{};
    for (std::size_t part = 0; part < kParts; ++part) {
        for (unsigned b = 0; b < 256; ++b) {
            t[part][b] = NextPart(static_cast<TTagPart>(part), b);
        }
    }
    return t;
}

inline constexpr auto kNextPart = MakePartTable();

inline TTagPart Next(TTagPart part, char32_t cp) {
    return kNextPart[static_cast<std::size_t>(part)][cp < 0x80 ? cp : 0x80];
}

constexpr bool InValue(TTagPart part) {
    return part == TTagPart::Unquoted || part == TTagPart::Quoted1 || part == TTagPart::Quoted2;
}

constexpr bool InQuotes(TTagPart part) {
    return part == TTagPart::Quoted1 || part == TTagPart::Quoted2;
}

// Input is converted in blocks of this size; the buffer holds the longest
// result of a block (six bytes for each byte, a few bytes of a sequence that
// crosses the block's end, a link's scheme held back from the block before)
// and slack for whole 16-byte stores.
constexpr std::size_t kBlock = 4096;
constexpr std::size_t kBufferSize = TReferenceEncoder::MaxPieceOutput(kBlock);

} // namespace quillaby::tables

namespace quillaby {

inline void TReferenceEncoder::PutBytes(const unsigned char* bytes, unsigned length) {
    std::memcpy(o_, bytes, length);
    o_ += length;
}

inline void TReferenceEncoder::PutReference(char32_t cp) {
    o_ = tables::WriteReference(o_, cp);
}

// Whether the tag being read is a script's start tag, its name read.
inline bool TReferenceEncoder::ScriptTag() const {
    return nameKind_ == TNameKind::RawText && nameElement_ == tables::kScriptElement;
}

} // namespace quillaby
