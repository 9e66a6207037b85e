#include "convert/convert.h"

#include "convert/utf8.h"

#include <array>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace quillaby {

namespace {

constexpr char32_t kSmallFHook = 0x192; // ƒ, the one member of the sets above U+00FF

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

constexpr auto kAlwaysSet = MakeAlwaysSet();

constexpr bool IsAsciiLetter(char32_t cp) {
    return (cp >= 'A' && cp <= 'Z') || (cp >= 'a' && cp <= 'z');
}

constexpr char32_t AsciiLower(char32_t cp) {
    return cp >= 'A' && cp <= 'Z' ? cp + ('a' - 'A') : cp;
}

// "&#N;" for every code point below 256, made once.
struct TReference {
    std::uint8_t Length;
    char Text[7];
};

constexpr std::array<TReference, 256> MakeReferences() {
    std::array<TReference, 256> refs{};
    for (unsigned cp = 0; cp < 256; ++cp) {
        TReference& r = refs[cp];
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

constexpr auto kReferences = MakeReferences();
constexpr TReference kSmallFHookReference = {6, {'&', '#', '4', '0', '2', ';', 0}};

// Bytes that, in a given state, are written unchanged and change nothing: runs
// of them are copied in bulk. All are ASCII.
enum TPlainKind { kPlainText, kPlainTextLetters, kPlainTag, kPlainReference, kPlainRaw };

constexpr std::array<std::array<bool, 256>, 5> MakePlainTables() {
    std::array<std::array<bool, 256>, 5> t{};
    for (unsigned b = 0; b < 0x80; ++b) {
        const bool always = kAlwaysSet[b];
        const bool markup = b == '<' || b == '&';
        t[kPlainText][b] = !always && !markup;
        t[kPlainTextLetters][b] = !always && !markup && !IsAsciiLetter(b);
        t[kPlainTag][b] = b != '<' && b != '>' && b != '@' && b != '.' && b != '&';
        t[kPlainReference][b] = b != ';' && b != '<';
        t[kPlainRaw][b] = b != '<';
    }
    return t;
}

constexpr auto kPlain = MakePlainTables();

#if defined(__SSE2__)
// A mask of the bytes of v that may not be plain in the given kind; the table
// then decides. Bytes at or above 0x80 are never plain.
inline unsigned Candidates(__m128i v, TPlainKind kind) {
    const auto eq = [v](char c) { return _mm_cmpeq_epi8(v, _mm_set1_epi8(c)); };
    __m128i m;
    switch (kind) {
    case kPlainText:
        // 0x26 to 0x41 holds '&', '<' and the ASCII members of the always set.
        m = _mm_cmplt_epi8(_mm_add_epi8(v, _mm_set1_epi8(0x5A)), _mm_set1_epi8(-100));
        break;
    case kPlainTag:
        m = _mm_or_si128(_mm_or_si128(eq('<'), eq('>')),
                         _mm_or_si128(_mm_or_si128(eq('@'), eq('.')), eq('&')));
        break;
    case kPlainReference:
        m = _mm_or_si128(eq(';'), eq('<'));
        break;
    case kPlainRaw:
        m = eq('<');
        break;
    default:
        return 0xFFFF;
    }
    return static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(m, v)));
}
#endif

const unsigned char* SkipPlainBytes(const unsigned char* p, const unsigned char* end,
                                    TPlainKind kind) {
    const auto& plain = kPlain[kind];
#if defined(__SSE2__)
    if (kind != kPlainTextLetters) {
        while (end - p >= 16) {
            unsigned mask = Candidates(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)), kind);
            while (mask != 0) {
                const unsigned i = static_cast<unsigned>(__builtin_ctz(mask));
                if (!plain[p[i]]) {
                    return p + i;
                }
                mask &= mask - 1;
            }
            p += 16;
        }
    }
#endif
    while (p < end && plain[*p]) {
        ++p;
    }
    return p;
}

// Runs shorter than this go through the small buffer with the references.
constexpr std::size_t kBulkRun = 32;

} // namespace

TReferenceEncoder::TReferenceEncoder(const TConvertOptions& options) : options_(options) {}

void TReferenceEncoder::Flush(std::string& out) {
    out.append(pending_, pendingLength_);
    pendingLength_ = 0;
}

// Where a run of plain bytes may start, the bytes up to the next one that
// needs a look of its own.
const unsigned char* TReferenceEncoder::SkipPlain(const unsigned char* p,
                                                  const unsigned char* end) const {
    if (raw_ != TRawKind::None) {
        return rawMatched_ == 0 ? SkipPlainBytes(p, end, kPlainRaw) : p;
    }
    if (nameState_ != TNameState::Done) {
        return p;
    }
    if (inTag_) {
        return inReference_ ? p : SkipPlainBytes(p, end, kPlainTag);
    }
    if (inReference_) {
        return SkipPlainBytes(p, end, kPlainReference);
    }
    return SkipPlainBytes(p, end, options_.ConvertLetters ? kPlainTextLetters : kPlainText);
}

void TReferenceEncoder::Run(const unsigned char* p, const unsigned char* end, bool atEnd,
                            std::string& out, std::size_t* stoppedAt) {
    const unsigned char* const begin = p;
    out_ = &out;
    while (p < end) {
        const unsigned char* run = SkipPlain(p, end);
        if (run != p) {
            const auto n = static_cast<std::size_t>(run - p);
            if (n >= kBulkRun || pendingLength_ + n > sizeof pending_) {
                Flush(out);
                out.append(reinterpret_cast<const char*>(p), n);
            } else {
                std::memcpy(pending_ + pendingLength_, p, n);
                pendingLength_ += n;
            }
            consumed_ += n;
            if (inTag_ && raw_ == TRawKind::None) {
                afterTagStep_ = true; // the last of them went through the tag step
            }
            p = run;
            if (p == end) {
                break;
            }
        }
        if (*p < 0x80) {
            Step(*p, p, 1);
            ++p;
            continue;
        }
        const TDecoded d = DecodeUtf8(p, end, atEnd);
        if (d.Length == 0) {
            break; // a sequence cut off by the end of this piece
        }
        Step(d.CodePoint, p, d.Length);
        p += d.Length;
    }
    *stoppedAt = static_cast<std::size_t>(p - begin);
}

void TReferenceEncoder::UpdateName(char32_t cp) {
    if (nameState_ == TNameState::AfterOpen && cp == '!') {
        name_[0] = '!';
        nameLength_ = 1;
        nameState_ = TNameState::Letters;
        return;
    }
    if (IsAsciiLetter(cp)) {
        if (nameLength_ < sizeof name_) {
            name_[nameLength_] = static_cast<char>(AsciiLower(cp));
            ++nameLength_;
        } else {
            nameLength_ = sizeof name_ + 1; // longer than any name looked for
        }
        nameState_ = TNameState::Letters;
        return;
    }
    nameState_ = TNameState::Done;
    inDoctype_ = std::string_view(name_, nameLength_) == "!doctype";
}

void TReferenceEncoder::StepRaw(char32_t cp, const unsigned char* bytes, unsigned length) {
    if (pendingLength_ + 8 > sizeof pending_) {
        Flush(*out_);
    }
    std::memcpy(pending_ + pendingLength_, bytes, length);
    pendingLength_ += length;

    const std::string_view end = raw_ == TRawKind::Script ? "</script" : "</style";
    if (AsciiLower(cp) == static_cast<unsigned char>(end[rawMatched_])) {
        ++rawMatched_;
    } else {
        rawMatched_ = cp == '<' ? 1 : 0;
    }
    if (rawMatched_ == end.size()) {
        // Inside the end tag now; its name is empty, as '/' follows its '<'.
        raw_ = TRawKind::None;
        rawMatched_ = 0;
        inTag_ = true;
        afterTagStep_ = false;
        nameState_ = TNameState::Done;
        nameLength_ = 0;
        inDoctype_ = false;
    }
}

void TReferenceEncoder::Step(char32_t cp, const unsigned char* bytes, unsigned length) {
    ++consumed_;
    if (pendingLength_ + 8 > sizeof pending_) {
        Flush(*out_);
    }
    if (raw_ != TRawKind::None) {
        StepRaw(cp, bytes, length);
        return;
    }
    const auto putBytes = [&] {
        std::memcpy(pending_ + pendingLength_, bytes, length);
        pendingLength_ += length;
    };
    const auto putReference = [&] {
        const TReference& r = cp < 256 ? kReferences[cp] : kSmallFHookReference;
        std::memcpy(pending_ + pendingLength_, r.Text, sizeof r.Text);
        pendingLength_ += r.Length;
    };

    if (nameState_ != TNameState::Done) {
        UpdateName(cp);
    }

    // The reference steps of an iteration whose tag step took the character before.
    if (afterTagStep_) {
        afterTagStep_ = false;
        if (cp == ';' && inReference_) {
            inReference_ = false;
        }
        if (cp == '&' || inReference_) {
            inReference_ = true;
            putBytes();
            return;
        }
        // Still in the tag: the iteration ends and the next one takes this character.
    }

    // Tag close.
    bool closesTag = false;
    if (cp == '>' && inTag_) {
        inTag_ = false;
        closesTag = true;
    }

    // Tag step.
    if (!options_.ConvertTags && (cp == '<' || inTag_)) {
        inTag_ = true;
        if ((cp == '@' || cp == '.') && !inDoctype_) {
            putReference();
        } else {
            putBytes();
        }
        afterTagStep_ = true;
        if (cp == '<') {
            nameState_ = TNameState::AfterOpen;
            nameLength_ = 0;
            inDoctype_ = false;
        }
        return;
    }

    // Reference close, reference step and character step. Outside a tag
    // nothing was consumed yet, so all three look at this character.
    bool closesReference = false;
    if (cp == ';' && inReference_) {
        inReference_ = false;
        closesReference = true;
    }
    if (cp == '&' || inReference_) {
        inReference_ = true;
        putBytes();
    } else if (closesReference) {
        putBytes();
    } else if ((cp < 256 && kAlwaysSet[cp]) || cp == kSmallFHook ||
               (options_.ConvertLetters && IsAsciiLetter(cp))) {
        putReference();
    } else {
        putBytes();
    }

    if (closesTag) {
        const std::string_view name(name_, nameLength_);
        if (name == "script") {
            raw_ = TRawKind::Script;
        } else if (name == "style") {
            raw_ = TRawKind::Style;
        }
        rawMatched_ = 0;
    }
}

void TReferenceEncoder::Feed(std::string_view piece, std::string& out) {
    auto p = reinterpret_cast<const unsigned char*>(piece.data());
    const auto end = p + piece.size();
    std::size_t stop = 0;
    if (carryLength_ != 0) {
        // Finish the cut sequence with up to three bytes of this piece.
        unsigned char joined[7];
        const std::size_t take = std::min<std::size_t>(3, piece.size());
        std::memcpy(joined, carry_, carryLength_);
        std::memcpy(joined + carryLength_, p, take);
        const std::size_t n = carryLength_ + take;
        Run(joined, joined + n, false, out, &stop);
        if (stop < carryLength_) {
            // Still cut off: this piece was too short to finish it.
            carryLength_ = static_cast<std::uint8_t>(n - stop);
            std::memmove(carry_, joined + stop, carryLength_);
            Flush(out);
            return;
        }
        p += stop - carryLength_;
        carryLength_ = 0;
    }
    Run(p, end, false, out, &stop);
    carryLength_ = static_cast<std::uint8_t>(end - (p + stop));
    std::memcpy(carry_, p + stop, carryLength_);
    Flush(out);
}

void TReferenceEncoder::Finish(std::string& out) {
    std::size_t stop = 0;
    Run(carry_, carry_ + carryLength_, true, out, &stop);
    carryLength_ = 0;
    Flush(out);
}

TConvertResult ConvertToReferences(std::string_view text, const TConvertOptions& options) {
    TConvertResult result;
    result.Converted.reserve(text.size() + text.size() / 4 + 16);
    TReferenceEncoder encoder(options);
    encoder.Feed(text, result.Converted);
    encoder.Finish(result.Converted);
    result.Consumed = encoder.Consumed();
    return result;
}

} // namespace quillaby
