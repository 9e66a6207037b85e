// The encoder's bulk loops: runs of characters that, in the state the encoder
// is in, each go through the steps the same way, copied or converted many at a
// time. Each loop stops where a character needs the full steps (encoder.cpp)
// and leaves the state exactly as those steps would.
#include "convert/tables.h"
#include "convert/utf8.h"

#include <algorithm>

#include "convert/simd.h"

namespace quillaby {

namespace {

using tables::kBlock;
using tables::kConverted;
using tables::WriteReference;

// Two-byte sequences, the most common outside ASCII, without a call.
inline TDecoded DecodeInline(const unsigned char* p, const unsigned char* limit) {
    if (p[0] >= 0xC2 && p[0] <= 0xDF && limit - p >= 2 && (p[1] & 0xC0) == 0x80) {
        return {static_cast<char32_t>(((p[0] & 0x1F) << 6) | (p[1] & 0x3F)), 2};
    }
    return DecodeUtf8(p, limit, false);
}

// The second letters, lower case, of the names of the raw text elements, by
// their first letter in either case.
constexpr std::array<std::uint32_t, 256> MakeSecondLetters() {
    std::array<std::uint32_t, 256> t{};
    for (const tables::TRawTextElement& element : tables::kRawTextElements) {
        const auto first = static_cast<unsigned char>(element.Name[0]);
        const std::uint32_t second = 1u << (element.Name[1] - 'a');
        t[first] |= second;
        t[first - 'a' + 'A'] |= second;
    }
    return t;
}

constexpr auto kSecondLetters = MakeSecondLetters();

// Whether an element's name that begins with bytes a and b may be one that
// matters.
inline bool MayMatter(unsigned char a, unsigned char b) {
    const unsigned lower = ascii::ToLower(b);
    return lower >= 'a' && lower <= 'z' && ((kSecondLetters[a] >> (lower - 'a')) & 1) != 0;
}

// The text tables are kept for each of the four settings of the letters and
// the templates.
constexpr unsigned kTextRows = 4;

constexpr unsigned TextRow(const TConvertOptions& options) {
    return (options.ConvertLetters ? 1u : 0u) | (options.KeepTemplates ? 2u : 0u);
}

// What the character step does with a byte in text: write it as it is, or its
// reference; '<', '&', a '{' that may open a template and bytes from 0x80 on
// need more.
enum TTextAction : std::uint8_t {
    kTextPlain,
    kTextConvert,
    kTextLess,
    kTextAmpersand,
    kTextBrace,
    kTextHigh
};

constexpr std::array<std::array<std::uint8_t, 256>, kTextRows> MakeTextActions() {
    std::array<std::array<std::uint8_t, 256>, kTextRows> t{};
    for (unsigned row = 0; row < kTextRows; ++row) {
        const unsigned letters = row & 1;
        const bool templates = (row & 2) != 0;
        for (unsigned b = 0; b < 256; ++b) {
            t[row][b] = b >= 0x80                ? kTextHigh
                        : b == '<'               ? kTextLess
                        : b == '&'               ? kTextAmpersand
                        : b == '{' && templates  ? kTextBrace
                        : kConverted[letters][b] ? kTextConvert
                                                 : kTextPlain;
        }
    }
    return t;
}

constexpr auto kTextActions = MakeTextActions();

// What the character step writes for a byte in text; a length of 0 for the
// bytes that need more.
constexpr std::array<std::array<tables::TReference, 256>, kTextRows> MakeTextOutput() {
    std::array<std::array<tables::TReference, 256>, kTextRows> t{};
    for (unsigned row = 0; row < kTextRows; ++row) {
        for (unsigned b = 0; b < 0x80; ++b) {
            if (kTextActions[row][b] == kTextConvert) {
                t[row][b] = tables::kReferences[b];
            } else if (kTextActions[row][b] == kTextPlain) {
                t[row][b].Text[0] = static_cast<char>(b);
                t[row][b].Length = 1;
            }
        }
    }
    return t;
}

constexpr auto kTextOutput = MakeTextOutput();

// What the character step writes in text for a character of two bytes in
// UTF-8, by its code point: its reference, or its bytes.
constexpr std::array<tables::TReference, 0x800> MakeTwoByteOutput() {
    std::array<tables::TReference, 0x800> t{};
    for (char32_t cp = 0x80; cp < 0x800; ++cp) {
        tables::TReference& r = t[cp];
        if (cp < 0x100 && tables::kAlwaysSet[cp]) {
            r = tables::kReferences[cp];
        } else if (cp == tables::kSmallFHook) {
            r = tables::kSmallFHookReference;
        } else {
            r.Text[0] = static_cast<char>(0xC0 | cp >> 6);
            r.Text[1] = static_cast<char>(0x80 | (cp & 0x3F));
            r.Length = 2;
        }
    }
    return t;
}

constexpr auto kTwoByteOutput = MakeTwoByteOutput();

#if defined(QUILLABY_SIMD_BLOCKS)
using simd::TNative;

// The text mask holds every byte that the character step does more with than
// write it as it is.
constexpr bool TextMaskHoldsWhatMatters() {
    for (unsigned row = 0; row < kTextRows; ++row) {
        for (unsigned b = 0; b < 0x80; ++b) {
            if (kTextActions[row][b] != kTextPlain &&
                !simd::InTextMask(b, (row & 1) != 0, (row & 2) != 0)) {
                return false;
            }
        }
    }
    return true;
}

static_assert(TextMaskHoldsWhatMatters());
static_assert(simd::TextMaskIndex(true, false) == TextRow({.ConvertLetters = true}) &&
              simd::TextMaskIndex(false, true) == TextRow({.KeepTemplates = true}));

inline unsigned BitCount(std::uint64_t x) {
    x = x - ((x >> 1) & 0x5555555555555555u);
    x = (x & 0x3333333333333333u) + ((x >> 2) & 0x3333333333333333u);
    x = (x + (x >> 4)) & 0x0F0F0F0F0F0F0F0Fu;
    return static_cast<unsigned>((x * 0x0101010101010101u) >> 56);
}

// A window of text with at least this many bytes to look at is taken byte by
// byte: cheaper than visiting each of them from the mask.
constexpr unsigned kDenseWindow = 24;

// The rows of the fast loop in a tag: one for each part of a tag other than a
// declaration, then a declaration, then a DOCTYPE.
constexpr unsigned kDeclarationRow = tables::kParts;
constexpr unsigned kDoctypeRow = tables::kParts + 1;
constexpr unsigned kRows = tables::kParts + 2;

// What the tag step does with a byte of a tag. Quiet bytes are written as they
// are and move only the part.
enum TTagAction : std::uint8_t {
    kTagQuiet,
    kTagConvert,
    kTagPlainAt, // an '@' written as itself, of which the observer is told
    kTagClose,
    kTagTemplate, // a '<' or '{' that may open a template expression
    kTagAmpersand,
    kTagHigh,
};

// The row after a byte of a tag: the part that follows it, and a declaration
// stays one.
constexpr unsigned NextRow(unsigned row, unsigned b) {
    return row >= kDeclarationRow
               ? row
               : static_cast<unsigned>(tables::NextPart(static_cast<TTagPart>(row), b));
}

// The row after a run of bytes that are not in the tag mask: the same as after
// any one of them.
constexpr unsigned AfterOthers(unsigned row) {
    return NextRow(row, 'x');
}

// What the tag step does with byte b in row: the action in the high four bits,
// in the low four the row after it, or for an action that may stop before the
// byte (all but the quiet ones and those that write it), the row before it.
constexpr std::uint8_t TagEntry(unsigned row, unsigned b) {
    const bool declaration = row >= kDeclarationRow;
    const bool quoted = !declaration && tables::InQuotes(static_cast<TTagPart>(row));
    const unsigned next = NextRow(row, b);
    const bool converts =
        declaration ? row == kDeclarationRow : tables::InValue(static_cast<TTagPart>(next));
    unsigned action = kTagQuiet;
    if (b >= 0x80) {
        action = kTagHigh;
    } else if (b == '&') {
        action = kTagAmpersand;
    } else if (b == '>' && !quoted) {
        action = kTagClose;
    } else if (b == '<' || b == '{') {
        action = kTagTemplate;
    } else if ((b == '@' || b == '.') && converts) {
        action = kTagConvert;
    } else if (b == '@') {
        action = kTagPlainAt;
    }
    const bool moves = action == kTagQuiet || action == kTagConvert || action == kTagPlainAt;
    return static_cast<std::uint8_t>(action << 4 | (moves ? next : row));
}

// The entries for every row and byte: [0] for a byte that follows the last one
// looked at, [1] for one after a run of others.
constexpr std::array<std::array<std::array<std::uint8_t, 256>, kRows>, 2> MakeTagTable() {
    std::array<std::array<std::array<std::uint8_t, 256>, kRows>, 2> t{};
    for (unsigned row = 0; row < kRows; ++row) {
        for (unsigned b = 0; b < 256; ++b) {
            t[0][row][b] = TagEntry(row, b);
            t[1][row][b] = TagEntry(AfterOthers(row), b);
        }
    }
    return t;
}

constexpr auto kTagTable = MakeTagTable();

// A byte that the tag mask leaves out only moves the part of the tag, as any
// other byte it leaves out would.
constexpr bool TagMaskHoldsWhatMatters() {
    for (const bool templates : {false, true}) {
        for (unsigned row = 0; row < kRows; ++row) {
            for (unsigned b = 0; b < 0x80; ++b) {
                // Without templates, a '{' is an ordinary character of a tag.
                const unsigned action = TagEntry(row, b) >> 4;
                const bool quiet = action == kTagQuiet || (action == kTagTemplate && !templates);
                if (!simd::InTagMask(b, templates) &&
                    (!quiet || NextRow(row, b) != AfterOthers(row))) {
                    return false;
                }
            }
        }
    }
    return true;
}

static_assert(TagMaskHoldsWhatMatters());
#endif

} // namespace

// Content that passes unchanged, in the state where only PassStop() moves its
// end: copies up to that byte (or an '@', of which the steps tell the
// observer, or a byte from 0x80 on), a block at a time where it can: a whole
// block is stored whatever it holds, and the output position then advances
// only past the plain ones.
const unsigned char* TReferenceEncoder::RunPass(const unsigned char* p, const unsigned char* end) {
    const unsigned char stop = PassStop() != 0 ? PassStop() : '@';
#if defined(QUILLABY_SIMD_BLOCKS)
    const bool blocks = simd::Kernels().HasFastLoop();
#endif
    while (p < end) {
#if defined(QUILLABY_SIMD_BLOCKS)
        if (blocks && end - p >= static_cast<std::ptrdiff_t>(TNative::kSize)) {
            const TNative v = TNative::Load(p);
            v.Store(o_);
            const std::uint32_t mask = (v.Eq(stop) | v.Eq('@') | v).Mask();
            const unsigned n =
                mask == 0 ? unsigned{TNative::kSize} : static_cast<unsigned>(__builtin_ctz(mask));
            p += n;
            o_ += n;
            consumed_ += n;
            if (n == TNative::kSize) {
                continue;
            }
        }
#endif
        if (p == end || *p == stop || *p == '@' || *p >= 0x80) {
            break;
        }
        *o_++ = static_cast<char>(*p++);
        ++consumed_;
    }
    return p;
}

// Outside a tag with a reference open: its letters, digits and '#'.
const unsigned char* TReferenceEncoder::RunReference(const unsigned char* p,
                                                     const unsigned char* end) {
    while (p < end && tables::kReferenceBytes[*p]) {
        *o_++ = static_cast<char>(*p++);
        ++consumed_;
    }
    return p;
}

#if defined(QUILLABY_SIMD_BLOCKS)
namespace {

// Writes the bytes from..to as they are at o; returns the new end. Whole
// blocks are read and written where the input goes on far enough: the output
// has room for them.
inline char* CopyRun(char* o, const unsigned char* from, const unsigned char* to,
                     const unsigned char* limit) {
    constexpr std::size_t kSize = TNative::kSize;
    while (static_cast<std::size_t>(to - from) >= kSize) {
        TNative::Load(from).Store(o);
        from += kSize;
        o += kSize;
    }
    const auto rest = static_cast<std::size_t>(to - from);
    if (static_cast<std::size_t>(limit - from) >= kSize) {
        TNative::Load(from).Store(o);
    } else {
        std::memcpy(o, from, rest);
    }
    return o + rest;
}

} // namespace

// Where the fast loop stands: in the window of 64 bytes at W, the bytes before
// W + I are gone through; those from From on are not written yet, and O is
// where they go. Extra counts the bytes after the first of each character of
// several. InTag, Declaration and Row are the state of the tag step (Row as
// the rows of kTagTable), and Stop, once set, where a byte needs one of the
// slower paths. The window's masks are made when first needed.
struct TReferenceEncoder::TFastWalk {
    // What the options make of the loop.
    bool Tags;
    bool Templates;
    bool Links;
    std::uint64_t (*TextMaskOf)(const unsigned char* p);
    std::uint64_t (*TagMaskOf)(const unsigned char* p);
    const std::array<std::uint8_t, 256>& TextActions;
    const std::array<tables::TReference, 256>& TextOutput;
    const unsigned char* Limit; // where the input ends

    char* O;
    const unsigned char* From;
    std::size_t Extra = 0;
    bool InTag;
    bool Declaration;
    unsigned Row;
    const unsigned char* Stop = nullptr;

    const unsigned char* W = nullptr;
    unsigned I = 0; // past 64 after a character that crosses the window's end
    std::uint64_t TextMask = 0;
    std::uint64_t TagMask = 0;
    bool HaveTextMask = false;
    bool HaveTagMask = false;

    void BeginWindow(const unsigned char* w) {
        W = w;
        I = 0;
        HaveTextMask = false;
        HaveTagMask = false;
    }
    std::uint64_t TextMaskHere() {
        if (!HaveTextMask) {
            TextMask = TextMaskOf(W);
            HaveTextMask = true;
        }
        return TextMask;
    }
    std::uint64_t TagMaskHere() {
        if (!HaveTagMask) {
            TagMask = TagMaskOf(W);
            HaveTagMask = true;
        }
        return TagMask;
    }
    // Writes the bytes not written yet up to at.
    void WriteUpTo(const unsigned char* at) { O = CopyRun(O, From, at, Limit); }
    // Writes the reference of the character at, of length bytes, in place of it.
    void Convert(const unsigned char* at, char32_t cp, unsigned length) {
        WriteUpTo(at);
        O = WriteReference(O, cp);
        From = at + length;
    }
};

// Whether the byte at, a '<' or '{', opens a template or may (the next byte
// not there yet): the steps then take it.
inline bool TReferenceEncoder::MayOpenTemplate(const TFastWalk& walk,
                                               const unsigned char* at) const {
    return walk.Templates && (at + 1 == walk.Limit || OpensTemplate(*at, at[1]));
}

// Text where most bytes change: byte by byte up to a '<', an '&' or a
// character that is cut, or to the end of the window.
inline void TReferenceEncoder::WalkDenseText(TFastWalk& walk) {
    walk.WriteUpTo(walk.W + walk.I);
    const unsigned char* const w = walk.W;
    unsigned i = walk.I;
    char* o = walk.O;
    while (i < 64) {
        const unsigned char b = w[i];
        const tables::TReference& r = walk.TextOutput[b];
        if (r.Length != 0) {
            std::memcpy(o, r.Text, sizeof r.Text);
            o += r.Length;
            ++i;
            continue;
        }
        if (b < 0xC2 || b > 0xDF || w + i + 1 == walk.Limit || (w[i + 1] & 0xC0) != 0x80) {
            break;
        }
        const tables::TReference& two = kTwoByteOutput[((b & 0x1F) << 6) | (w[i + 1] & 0x3F)];
        std::memcpy(o, two.Text, sizeof two.Text);
        o += two.Length;
        ++walk.Extra;
        i += 2;
    }
    walk.O = o;
    walk.I = i;
    walk.From = w + i;
}

// Outside a tag: the bytes of the text mask, up to one that needs more than a
// reference in place of it, which is then taken: a tag opens, or the walk
// stops.
[[gnu::always_inline]] inline void TReferenceEncoder::WalkText(TFastWalk& walk) {
    const bool fresh = !walk.HaveTextMask;
    const std::uint64_t mask = walk.TextMaskHere();
    if (fresh && BitCount(mask >> walk.I) >= kDenseWindow) {
        WalkDenseText(walk);
        if (walk.I >= 64) {
            return;
        }
    }
    std::uint64_t m = mask & (~std::uint64_t{0} << walk.I);
    const unsigned char* at = nullptr;
    std::uint8_t action = kTextPlain;
    while (m != 0) {
        const unsigned char* const next = walk.W + __builtin_ctzll(m);
        m &= m - 1;
        action = walk.TextActions[*next];
        if (action == kTextConvert) {
            walk.Convert(next, *next, 1);
        } else if (action != kTextPlain) {
            at = next;
            break;
        }
    }
    if (at == nullptr) {
        walk.I = 64;
        return;
    }
    const auto k = static_cast<unsigned>(at - walk.W);
    walk.I = k + 1;
    switch (action) {
    case kTextLess:
        if (MayOpenTemplate(walk, at) || (walk.Tags && at + 1 == walk.Limit)) {
            walk.Stop = at; // the next byte decides, or the steps take it
        } else if (walk.Tags && (at[1] == '!' || at[1] == '?')) {
            walk.Stop = at; // a comment and the like: the steps take it
        } else if (walk.Tags && tables::OpensTag(at[1])) {
            OpenTagInWindow(walk, at);
        }
        break;
    case kTextBrace:
        if (MayOpenTemplate(walk, at)) {
            walk.Stop = at;
        }
        break;
    case kTextAmpersand:
        walk.Stop = at;
        break;
    default: { // kTextHigh
        const TDecoded d = DecodeInline(at, walk.Limit);
        if (d.Length == 0) {
            walk.Stop = at;
            break;
        }
        if (tables::InAlwaysSet(d.CodePoint)) {
            walk.Convert(at, d.CodePoint, d.Length);
        }
        walk.Extra += d.Length - 1;
        walk.I = k + d.Length;
        break;
    }
    }
}

// A '<' at that opens a tag: the tag step takes it, and a tag and its name
// begin. A tag of a name alone, "<name>" or "</name>", the most common kind,
// is taken whole when it ends in the window: its name moves the part as any
// letters would.
inline void TReferenceEncoder::OpenTagInWindow(TFastWalk& walk, const unsigned char* at) {
    walk.InTag = true;
    walk.Declaration = false;
    walk.Row = static_cast<unsigned>(TTagPart::Open);
    const bool known = ReadName(at + 1, walk.Limit);
    if (!known || walk.Links || ScriptTag()) {
        walk.Stop = at + 1;
        return;
    }
    const auto nameAt = static_cast<unsigned>(at - walk.W) + (at[1] == '/' ? 2 : 1);
    if (nameAt >= 64) {
        return;
    }
    const std::uint64_t rest = walk.TagMaskHere() & (~std::uint64_t{0} << nameAt);
    if (rest != 0 && walk.W[__builtin_ctzll(rest)] == '>') {
        walk.I = static_cast<unsigned>(__builtin_ctzll(rest)) + 1;
        walk.InTag = false;
        BeginRawText();
        if (pass_ != TPass::None) {
            walk.Stop = walk.W + walk.I;
        }
    }
}

// In a tag: the bytes of the tag mask, each moving the part of the tag, up to
// one that does more, which is then taken: the tag closes, or the walk stops.
inline void TReferenceEncoder::WalkTag(TFastWalk& walk) {
    const unsigned char* const w = walk.W;
    std::uint64_t m = walk.TagMaskHere() & (~std::uint64_t{0} << walk.I);
    unsigned k = walk.I; // the byte after the last one looked at
    unsigned row = walk.Row;
    std::uint8_t entry = 0;
    bool special = false;
    while (m != 0) {
        const auto at = static_cast<unsigned>(__builtin_ctzll(m));
        m &= m - 1;
        entry = kTagTable[at != k ? 1 : 0][row][w[at]];
        k = at;
        if (entry >> 4 == kTagConvert) {
            walk.Convert(w + k, w[k], 1);
        } else if (entry >> 4 != kTagQuiet) {
            special = true;
            break;
        }
        row = entry & 0x0F;
        ++k;
    }
    if (!special) {
        walk.Row = k != 64 ? AfterOthers(row) : row;
        walk.I = 64;
        return;
    }
    const unsigned char* const at = w + k;
    walk.I = k + 1;
    walk.Row = entry & 0x0F;
    switch (entry >> 4) {
    case kTagPlainAt:
        Plain(at);
        break;
    case kTagClose:
        // The tag closes and the character step writes the '>'.
        walk.InTag = false;
        BeginRawText();
        if (pass_ != TPass::None) {
            walk.Stop = at + 1;
        }
        break;
    case kTagTemplate:
        if (MayOpenTemplate(walk, at)) {
            walk.Stop = at;
        } else {
            walk.Row = NextRow(walk.Row, *at); // an ordinary character of the tag
        }
        break;
    case kTagAmpersand:
        walk.Stop = at;
        break;
    default: { // kTagHigh
        const TDecoded d = DecodeInline(at, walk.Limit);
        if (d.Length == 0) {
            walk.Stop = at;
            break;
        }
        walk.Row = AfterOthers(walk.Row);
        walk.Extra += d.Length - 1;
        walk.I = k + d.Length;
        break;
    }
    }
}

// Text and tags without references, 64 bytes at a time: the window's mask of
// the bytes that the state in force must look at is made once, and only those
// bytes are visited. Bytes written unchanged are not copied one at a time:
// each run of them is copied when a reference follows it, and at the end.
// Returns where a byte needs one of the slower paths (a reference, a character
// outside ASCII that is cut, a '<' or '{' whose next byte is not there, a tag
// name cut by the end of the piece, a declaration, a comment and the other
// page code, raw text content, a template expression, fewer than 64 bytes
// left).
const unsigned char* TReferenceEncoder::RunFast(const unsigned char* p, const unsigned char* end,
                                                const unsigned char* limit) {
    // With links, and in a script tag (whose type is read a character at a
    // time), a tag's characters go through the steps one at a time.
    if (inTag_ && (options_.ConvertLinks || ScriptTag())) {
        return p;
    }
    const simd::TKernels& kernels = simd::Kernels();
    const bool templates = options_.KeepTemplates;
    const unsigned row = !inTag_ || !declaration_          ? static_cast<unsigned>(part_)
                         : nameKind_ == TNameKind::Doctype ? kDoctypeRow
                                                           : kDeclarationRow;
    TFastWalk walk = {
        .Tags = !options_.ConvertTags,
        .Templates = templates,
        .Links = options_.ConvertLinks,
        .TextMaskOf = kernels.TextMask[simd::TextMaskIndex(options_.ConvertLetters, templates)],
        .TagMaskOf = kernels.TagMask[templates ? 1 : 0],
        .TextActions = kTextActions[TextRow(options_)],
        .TextOutput = kTextOutput[TextRow(options_)],
        .Limit = limit,
        .O = o_,
        .From = p,
        .InTag = inTag_,
        .Declaration = declaration_,
        .Row = inTag_ ? row : 0,
    };
    const unsigned char* q = p;
    while (end - q >= 64) {
        walk.BeginWindow(q);
        while (walk.I < 64 && walk.Stop == nullptr) {
            if (walk.InTag) {
                WalkTag(walk);
            } else {
                WalkText(walk);
            }
        }
        if (walk.Stop != nullptr) {
            q = walk.Stop;
            break;
        }
        q = walk.W + walk.I;
    }
    o_ = CopyRun(walk.O, walk.From, q, limit);
    consumed_ += static_cast<std::size_t>(q - p) - walk.Extra;
    // In a tag, the tag step took the last character when this took any.
    afterTagStep_ = walk.InTag && (afterTagStep_ || q != p);
    inTag_ = walk.InTag;
    declaration_ = walk.Declaration;
    if (walk.InTag) {
        part_ = walk.Row < tables::kParts ? static_cast<TTagPart>(walk.Row) : TTagPart::Open;
    }
    return q;
}
#endif

// After a '<' that the tag step took, for an element's tag: reads the tag's
// name ahead, when it ends before limit. Otherwise the name is read a letter
// at a time as it comes. Only the names that matter are compared, so most
// names are settled by their first letter or two.
inline bool TReferenceEncoder::ReadName(const unsigned char* p, const unsigned char* limit) {
    static_assert(std::ranges::all_of(tables::kRawTextElements,
                                      [](const tables::TRawTextElement& element) {
                                          return element.Name.size() <= sizeof name_;
                                      }),
                  "the name read is long enough for every raw text element's");
    nameLength_ = 0;
    nameKind_ = TNameKind::Other;
    nameState_ = TNameState::AfterOpen;
    if (p == limit) {
        return false;
    }
    if (limit - p >= 2 && !MayMatter(p[0], p[1])) {
        nameState_ = TNameState::Done; // settled by its first two bytes
        return true;
    }
    const auto first = static_cast<char>(ascii::ToLower(*p));
    for (std::size_t i = 0; i < std::size(tables::kRawTextElements); ++i) {
        const std::string_view text = tables::kRawTextElements[i].Name;
        if (first != text[0]) {
            continue;
        }
        std::size_t k = 1;
        while (k < text.size() && p + k < limit &&
               static_cast<char>(ascii::ToLower(p[k])) == text[k]) {
            ++k;
        }
        if (p + k == limit) {
            return false; // not known yet
        }
        if (k == text.size()) {
            if (tables::EndsName(p[k])) {
                nameKind_ = TNameKind::RawText;
                nameElement_ = static_cast<std::uint8_t>(i);
            }
            break; // a longer name matches none of the others either
        }
    }
    nameState_ = TNameState::Done;
    return true;
}

// Outside tags and references: the state most of a page's text is in.
const unsigned char* TReferenceEncoder::RunText(const unsigned char* p, const unsigned char* end,
                                                const unsigned char* limit, bool atEnd) {
    const auto& actions = kTextActions[TextRow(options_)];
    const auto& output = kTextOutput[TextRow(options_)];
    while (p < end) {
        const unsigned char b = *p;
        switch (actions[b]) {
        case kTextPlain:
        case kTextConvert: {
            const tables::TReference& r = output[b];
            std::memcpy(o_, r.Text, sizeof r.Text);
            o_ += r.Length;
            break;
        }
        case kTextHigh: {
            const TDecoded d = DecodeUtf8(p, limit, atEnd);
            if (d.Length == 0) {
                return p;
            }
            if (tables::InAlwaysSet(d.CodePoint)) {
                PutReference(d.CodePoint);
            } else {
                PutBytes(p, d.Length);
            }
            p += d.Length;
            ++consumed_;
            continue;
        }
        case kTextLess:
        case kTextBrace:
            if (NeedsNext(b)) {
                if (p + 1 == limit || OpensTemplate(b, p[1])) {
                    return p; // the next byte decides, or the steps take a template
                }
                if (b == '<' && !options_.ConvertTags && tables::OpensTag(p[1])) {
                    // The tag step takes it; a tag, or a processing
                    // instruction, begins.
                    *o_++ = '<';
                    ++consumed_;
                    OpenTag(p[1]);
                    afterTagStep_ = inTag_;
                    return p + 1;
                }
            }
            *o_++ = static_cast<char>(b);
            break;
        default:
            return p; // '&'
        }
        ++p;
        ++consumed_;
    }
    return p;
}

// Inside a tag with no reference open. With links, the steps take the tag's
// characters one at a time instead, and with templates each '<' and '{'.
const unsigned char* TReferenceEncoder::RunTag(const unsigned char* p, const unsigned char* end,
                                               const unsigned char* limit, bool atEnd) {
    if (options_.ConvertLinks) {
        return p;
    }
    const bool templates = options_.KeepTemplates;
    while (p < end) {
        const unsigned char b = *p;
        if (b >= 0x80) {
            const TDecoded d = DecodeUtf8(p, limit, atEnd);
            if (d.Length == 0) {
                break;
            }
            PutBytes(p, d.Length);
            p += d.Length;
            ++consumed_;
            TagCharacter(d.CodePoint);
            afterTagStep_ = true;
            continue;
        }
        if (b == '&' || (templates && (b == '<' || b == '{'))) {
            break; // a reference, or maybe a template
        }
        if (b == '>' && !InQuotes()) {
            // The tag closes and the character step writes the '>'.
            *o_++ = '>';
            ++consumed_;
            inTag_ = false;
            afterTagStep_ = false;
            BeginRawText();
            return p + 1;
        }
        TagCharacter(b);
        if ((b == '@' || b == '.') && ConvertsInTag()) {
            PutReference(b);
        } else {
            *o_++ = static_cast<char>(b);
            if (b == '@') {
                Plain(p);
            }
        }
        ++p;
        ++consumed_;
        afterTagStep_ = true;
    }
    return p;
}

// The letters of a tag's name, each taken by the tag step.
const unsigned char* TReferenceEncoder::RunName(const unsigned char* p, const unsigned char* end) {
    while (p < end && nameState_ != TNameState::Done && ascii::IsLetter(*p)) {
        const unsigned char b = *p;
        UpdateName(b);
        TagCharacter(b);
        *o_++ = static_cast<char>(b);
        ++consumed_;
        afterTagStep_ = true;
        ++p;
    }
    return p;
}

// Converts [p, end), appending to out block by block, or at o_ in one go when
// out is null; stops early only where the end of the piece cuts what comes
// next (a UTF-8 sequence, or the byte after a '<'), which stoppedAt then
// points to.
void TReferenceEncoder::Convert(const unsigned char* p, const unsigned char* end, bool atEnd,
                                std::string* out, const unsigned char** stoppedAt) {
    while (p < end) {
        const unsigned char* const blockEnd =
            out != nullptr && static_cast<std::size_t>(end - p) > kBlock ? p + kBlock : end;
        if (out != nullptr) {
            o_ = buffer_.get();
        }
        const unsigned char* q = p;
        bool cut = false;
        while (q < blockEnd) {
            const unsigned char* r = q;
            if (pass_ == TPass::None) {
                if (!inReference_) {
                    if (nameState_ != TNameState::Done) {
                        r = RunName(r, blockEnd);
                    } else {
#if defined(QUILLABY_SIMD_BLOCKS)
                        if (simd::Kernels().HasFastLoop()) {
                            r = RunFast(r, blockEnd, end);
                        }
                        if (r == q)
#endif
                        {
                            r = inTag_ ? RunTag(r, blockEnd, end, atEnd)
                                       : RunText(r, blockEnd, end, atEnd);
                        }
                    }
                } else if (!inTag_ && nameState_ == TNameState::Done) {
                    r = RunReference(r, blockEnd);
                }
            } else if (passMatched_ == 0 && !holdJson_) {
                r = RunPass(r, blockEnd);
            }
            if (r != q) {
                q = r; // the state may have changed: look again
                continue;
            }
            // One character through the full steps.
            if (*q < 0x80) {
                unsigned next = 0;
                if (NeedsNext(*q)) {
                    if (q + 1 < end) {
                        next = q[1];
                    } else if (!atEnd) {
                        cut = true; // the next piece decides
                        break;
                    }
                }
                Step(*q, q, 1, next);
                ++q;
                continue;
            }
            const TDecoded d = DecodeUtf8(q, end, atEnd);
            if (d.Length == 0) {
                cut = true; // a sequence cut off by the end of this piece
                break;
            }
            Step(d.CodePoint, q, d.Length, 0);
            q += d.Length;
        }
        if (out != nullptr) {
            out->append(buffer_.get(), static_cast<std::size_t>(o_ - buffer_.get()));
        }
        p = q;
        if (cut || q < blockEnd) {
            break;
        }
    }
    *stoppedAt = p;
}

} // namespace quillaby
