// The encoder's bulk loops: runs of characters that, in the state the encoder
// is in, each go through the steps the same way, copied or converted many at a
// time. Each loop stops where a character needs the full steps (encoder.cpp)
// and leaves the state exactly as those steps would.
#include "convert/tables.h"
#include "convert/utf8.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace quillaby {

namespace {

using tables::kAlwaysSet;
using tables::kBlock;
using tables::kConverted;
using tables::kNextPart;
using tables::WriteReference;

// Bytes that, outside tags and references, are written unchanged and change
// nothing, without and with the letters. All are ASCII.
constexpr std::array<std::array<bool, 256>, 2> MakePlainText() {
    std::array<std::array<bool, 256>, 2> t{};
    for (unsigned b = 0; b < 0x80; ++b) {
        const bool plain = !kAlwaysSet[b] && b != '<' && b != '&';
        t[0][b] = plain;
        t[1][b] = plain && !ascii::IsLetter(b);
    }
    return t;
}

constexpr auto kPlainText = MakePlainText();

// Bytes that a tag other than a declaration writes as they are and that
// change only the part of the tag: blanks, '/', '=', quotes, control bytes.
constexpr std::array<bool, 256> MakeQuietInTag() {
    std::array<bool, 256> t{};
    for (unsigned b = 0; b < 0x21; ++b) {
        t[b] = true;
    }
    t['/'] = t['='] = t['"'] = t['\''] = true;
    return t;
}

constexpr auto kQuietInTag = MakeQuietInTag();

inline TTagPart Next(TTagPart part, unsigned char b) {
    return kNextPart[static_cast<std::size_t>(part)][b];
}

// Two-byte sequences, the most common outside ASCII, without a call.
inline TDecoded DecodeInline(const unsigned char* p, const unsigned char* limit) {
    if (p[0] >= 0xC2 && p[0] <= 0xDF && limit - p >= 2 && (p[1] & 0xC0) == 0x80) {
        return {static_cast<char32_t>(((p[0] & 0x1F) << 6) | (p[1] & 0x3F)), 2};
    }
    return DecodeUtf8(p, limit, false);
}

#if defined(__SSE2__)
// The states of the sixteen-byte loop, each with the bytes it must look at.
enum class TLane : std::uint8_t {
    Text,
    Declaration,
    TagName,
    Names,
    BeforeValue,
    Unquoted,
    Quoted1,
    Quoted2,
};

constexpr unsigned kLanes = 8;

// A block of text with at least this many bytes to look at is taken byte by
// byte: cheaper than visiting each of them from the block's mask.
constexpr int kDenseBlock = 6;

// The lane of each part of a tag other than a declaration.
constexpr TLane kLaneOfPart[] = {TLane::TagName, TLane::TagName,     TLane::Names,
                                 TLane::Names,   TLane::BeforeValue, TLane::Unquoted,
                                 TLane::Quoted1, TLane::Quoted2};
static_assert(std::size(kLaneOfPart) == tables::kParts);

inline TLane LaneOf(bool inTag, bool declaration, TTagPart part) {
    return !inTag        ? TLane::Text
           : declaration ? TLane::Declaration
                         : kLaneOfPart[static_cast<std::size_t>(part)];
}

inline __m128i Eq(__m128i v, char c) {
    return _mm_cmpeq_epi8(v, _mm_set1_epi8(c));
}

// A mask of the bytes of v that the lane must look at. Every other byte is
// written unchanged, and in a tag it moves the part as any character but a
// blank, '/', '=', a quote, '<' or '>' would (blanks passed over after an
// attribute's value are the one exception, which RunFast looks back for).
// Bytes at or above 0x80 are always looked at.
inline unsigned Candidates(__m128i v, TLane lane, bool letters) {
    // Blanks (and the other control bytes) are below '!'.
    const auto blanks = [&] { return _mm_cmplt_epi8(v, _mm_set1_epi8('!')); };
    const auto ends = [&] {
        return _mm_or_si128(_mm_or_si128(Eq(v, '<'), Eq(v, '>')), Eq(v, '&'));
    };
    const auto tagSet = [&] { return _mm_or_si128(Eq(v, '@'), Eq(v, '.')); };
    __m128i m = _mm_setzero_si128();
    switch (lane) {
    case TLane::Text: {
        // '<', '&', the members of the sets and some neighbours lie in one
        // range; '/', '=' and '-' are common in pages and plain.
        const __m128i shifted = _mm_add_epi8(v, _mm_set1_epi8(0x5A));
        const __m128i range = _mm_cmplt_epi8(shifted, _mm_set1_epi8(letters ? -43 : -100));
        const __m128i common = _mm_or_si128(_mm_or_si128(Eq(v, '/'), Eq(v, '=')), Eq(v, '-'));
        m = _mm_andnot_si128(common, range);
        break;
    }
    case TLane::Declaration:
        m = _mm_or_si128(ends(), tagSet());
        break;
    case TLane::TagName:
        // An '@' in a name is written as itself, and the observer told of it.
        m = _mm_or_si128(_mm_or_si128(_mm_or_si128(blanks(), Eq(v, '/')), ends()), Eq(v, '@'));
        break;
    case TLane::Names:
        m = _mm_or_si128(_mm_or_si128(_mm_or_si128(Eq(v, '='), Eq(v, '/')), ends()), Eq(v, '@'));
        break;
    case TLane::BeforeValue:
        m = _mm_or_si128(_mm_or_si128(_mm_or_si128(blanks(), Eq(v, '"')), Eq(v, '\'')),
                         _mm_or_si128(ends(), tagSet()));
        break;
    case TLane::Unquoted:
        m = _mm_or_si128(_mm_or_si128(blanks(), ends()), tagSet());
        break;
    case TLane::Quoted1:
    case TLane::Quoted2:
        m = _mm_or_si128(_mm_or_si128(Eq(v, lane == TLane::Quoted1 ? '\'' : '"'), Eq(v, '&')),
                         tagSet());
        break;
    }
    return static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(m, v)));
}
#endif

} // namespace

// Raw text content: copies up to the next '<' (or '@', of which the steps tell
// the observer), 16 bytes at a time where it can: a whole block is stored
// whatever it holds, and the output position then advances only past the
// plain ones.
const unsigned char* TReferenceEncoder::RunRaw(const unsigned char* p, const unsigned char* end) {
    while (p < end) {
#if defined(__SSE2__)
        if (end - p >= 16) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(o_), v);
            const auto mask = static_cast<unsigned>(
                _mm_movemask_epi8(_mm_or_si128(_mm_or_si128(Eq(v, '<'), Eq(v, '@')), v)));
            const unsigned n = mask == 0 ? 16u : static_cast<unsigned>(__builtin_ctz(mask));
            p += n;
            o_ += n;
            consumed_ += n;
            if (n == 16) {
                continue;
            }
        }
#endif
        if (p == end || *p == '<' || *p == '@' || *p >= 0x80) {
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

#if defined(__SSE2__)
// Text and tags without references, sixteen bytes at a time: a block is stored
// whole, and only the bytes that the state in force must look at are visited.
// Returns where a byte needs one of the slower paths (a reference, a character
// outside ASCII that is cut, a '<' whose next byte is not there, a tag name
// cut by the end of the piece, raw text content, fewer than sixteen bytes left).
const unsigned char* TReferenceEncoder::RunFast(const unsigned char* p, const unsigned char* end,
                                                const unsigned char* limit) {
    const auto& converted = kConverted[options_.ConvertLetters ? 1 : 0];
    const bool letters = options_.ConvertLetters;
    const bool tags = !options_.ConvertTags;
    // With links, a tag's characters go through the steps one at a time.
    const bool links = options_.ConvertLinks;
    if (links && inTag_) {
        return p;
    }
    alignas(16) unsigned char block[32] = {};
    char* o = o_;
    std::size_t consumed = consumed_;
    bool inTag = inTag_;
    bool after = afterTagStep_;
    bool declaration = declaration_;
    TTagPart part = part_;
    const unsigned char* stop = nullptr;
    const unsigned char* resume = nullptr;

    // Bytes that were not looked at, from..to, taken by the tag step inside a tag.
    const auto passedOver = [&](const unsigned char* from, const unsigned char* to) {
        if (inTag) {
            after = true;
            if (declaration) {
                return;
            }
            if (part == TTagPart::BeforeName) {
                // Blanks alone keep it; anything else begins a name.
                while (from < to && ascii::IsBlank(*from)) {
                    ++from;
                }
                if (from == to) {
                    return;
                }
            }
            part = tables::AfterOthers(part);
        }
    };

    while (stop == nullptr && end - p >= 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(o), v);
        // Each lane's mask of this block, made when first needed.
        unsigned masks[kLanes];
        unsigned made = 0;
        const auto maskOf = [&](TLane l) {
            const unsigned bit = 1u << static_cast<unsigned>(l);
            if ((made & bit) == 0) {
                masks[static_cast<unsigned>(l)] = Candidates(v, l, letters);
                made |= bit;
            }
            return masks[static_cast<unsigned>(l)];
        };
        TLane lane = LaneOf(inTag, declaration, part);
        unsigned mask = maskOf(lane);
        if (mask == 0) {
            passedOver(p, p + 16);
            p += 16;
            o += 16;
            consumed += 16;
            continue;
        }
        if (lane == TLane::Text && __builtin_popcount(mask) >= kDenseBlock) {
            // Text where most bytes change: byte by byte up to a '<', an '&'
            // or a character that the block's end cuts, which the block that
            // starts there then takes.
            unsigned k = 0;
            while (k < 16) {
                const unsigned char b = p[k];
                if (b < 0x80) {
                    if (b == '<' || b == '&') {
                        break;
                    }
                    if (converted[b]) {
                        o = WriteReference(o, b);
                    } else {
                        *o++ = static_cast<char>(b);
                    }
                    ++k;
                    ++consumed;
                    continue;
                }
                const TDecoded d = DecodeInline(p + k, limit);
                if (d.Length == 0 || k + d.Length > 16) {
                    break;
                }
                if (tables::InAlwaysSet(d.CodePoint)) {
                    o = WriteReference(o, d.CodePoint);
                } else {
                    std::memcpy(o, p + k, d.Length);
                    o += d.Length;
                }
                k += d.Length;
                ++consumed;
            }
            if (k != 0) {
                p += k;
                continue;
            }
        }
        _mm_store_si128(reinterpret_cast<__m128i*>(block), v);
        unsigned done = 0; // bytes of the block written so far
        while (mask != 0) {
            const unsigned i = static_cast<unsigned>(__builtin_ctz(mask));
            mask &= mask - 1;
            if (i != done) {
                o += i - done; // plain bytes, already in place
                consumed += i - done;
                passedOver(block + done, block + i);
            }
            done = i;
            const unsigned char b = block[i];
            if (inTag && !declaration && kQuietInTag[b]) {
                // Written as it is; only the part of the tag changes.
                part = Next(part, b);
                after = true;
                ++o;
                ++consumed;
                done = i + 1;
                if (part == TTagPart::BeforeValue && done < 16 &&
                    (block[done] == '"' || block[done] == '\'')) {
                    // The quote that opens the value, most often right after '='.
                    part = Next(part, block[done]);
                    ++o;
                    ++consumed;
                    ++done;
                }
                const TLane now = LaneOf(true, false, part);
                if (now != lane) {
                    lane = now;
                    mask = maskOf(lane);
                }
                mask &= ~((1u << done) - 1);
                continue;
            }
            const char* const at = o;
            const bool wasInTag = inTag;
            if (b >= 0x80) {
                // A character outside ASCII: converted outside tags when it is
                // in the always set. In text the block goes on after it when
                // it ends in the block; otherwise the block starts again after it.
                const TDecoded d = DecodeInline(p + i, limit);
                if (d.Length == 0) {
                    stop = p + i;
                    break;
                }
                if (!inTag && tables::InAlwaysSet(d.CodePoint)) {
                    o = WriteReference(o, d.CodePoint);
                } else {
                    std::memcpy(o, p + i, d.Length);
                    o += d.Length;
                }
                ++consumed;
                if (!inTag && i + d.Length <= 16) {
                    done = i + d.Length;
                    _mm_storeu_si128(
                        reinterpret_cast<__m128i*>(o),
                        _mm_loadu_si128(reinterpret_cast<const __m128i*>(block + done)));
                    mask &= ~((1u << done) - 1);
                    continue;
                }
                passedOver(block + i, block + i + 1);
                resume = p + i + d.Length;
                break;
            }
            if (b == '&') {
                stop = p + i;
                break;
            }
            if (!inTag) {
                if (b == '<' && tags) {
                    if (p + i + 1 == limit) {
                        stop = p + i; // the next byte decides
                        break;
                    }
                    const unsigned char next = p[i + 1];
                    *o++ = '<';
                    if (tables::OpensTag(next)) {
                        // The tag step takes it; a tag and its name begin.
                        inTag = true;
                        after = true;
                        declaration = next == '!' || next == '?';
                        part = TTagPart::Open;
                        if (!ReadName(p + i + 1, limit) || links) {
                            stop = p + i + 1;
                        }
                    }
                } else if (converted[b]) {
                    o = WriteReference(o, b);
                } else {
                    *o++ = static_cast<char>(b);
                }
            } else if (b == '>' && (declaration || !tables::InQuotes(part))) {
                // The tag closes and the character step writes the '>'.
                *o++ = '>';
                inTag = false;
                after = false;
                BeginRawAfter();
                if (raw_ != TNameKind::Other) {
                    stop = p + i + 1;
                }
            } else if (b == '<' && (declaration || !tables::InQuotes(part))) {
                // A new name begins.
                *o++ = '<';
                after = true;
                part = TTagPart::Open;
                if (!ReadName(p + i + 1, limit)) {
                    stop = p + i + 1;
                }
            } else {
                if (!declaration) {
                    part = Next(part, b);
                }
                const bool converts =
                    declaration ? nameKind_ != TNameKind::Doctype : tables::InValue(part);
                if ((b == '@' || b == '.') && converts) {
                    o = WriteReference(o, b);
                } else {
                    *o++ = static_cast<char>(b);
                    if (b == '@') {
                        Plain(p + i);
                    }
                }
                after = true;
            }
            ++consumed;
            done = i + 1;
            if (stop != nullptr) {
                break;
            }
            if (b == '<' && inTag && !declaration) {
                // The '/' of an end tag and the name, taken with the '<' when a
                // blank or the '>' follows the name in this block.
                unsigned j = done;
                if (j < 16 && block[j] == '/') {
                    part = Next(part, '/');
                    ++j;
                }
                const unsigned rest = maskOf(TLane::TagName) & ~((1u << j) - 1);
                if (rest != 0) {
                    const auto k = static_cast<unsigned>(__builtin_ctz(rest));
                    if (block[k] == '>') {
                        j = k + 1;
                        inTag = false;
                        after = false;
                        BeginRawAfter();
                        if (raw_ != TNameKind::Other) {
                            stop = p + j;
                        }
                    } else if (ascii::IsBlank(block[k])) {
                        j = k + 1;
                        part = TTagPart::BeforeName;
                    }
                }
                o += j - done;
                consumed += j - done;
                done = j;
                if (stop != nullptr) {
                    break;
                }
            }
            if (o != at + (done - i)) {
                // A reference: put the rest of the block after it.
                _mm_storeu_si128(reinterpret_cast<__m128i*>(o),
                                 _mm_loadu_si128(reinterpret_cast<const __m128i*>(block + done)));
            }
            if (inTag || wasInTag) {
                const TLane now = LaneOf(inTag, declaration, part);
                if (now != lane) {
                    lane = now;
                    mask = maskOf(lane);
                }
            }
            mask &= ~((1u << done) - 1);
        }
        if (resume != nullptr) {
            p = resume; // after a character of several bytes
            resume = nullptr;
        } else if (stop == nullptr) {
            if (done != 16) {
                o += 16 - done;
                consumed += 16 - done;
                passedOver(block + done, block + 16);
            }
            p += 16;
        }
    }
    o_ = o;
    consumed_ = consumed;
    inTag_ = inTag;
    afterTagStep_ = after;
    declaration_ = declaration;
    part_ = part;
    return stop != nullptr ? stop : p;
}
#endif

// After a '<' that the tag step took: reads the tag's name ahead, when it ends
// before limit. Otherwise the name is read a letter at a time as it comes.
bool TReferenceEncoder::ReadName(const unsigned char* p, const unsigned char* limit) {
    nameLength_ = 0;
    nameKind_ = TNameKind::Other;
    nameState_ = TNameState::AfterOpen;
    if (p == limit) {
        return false;
    }
    // The names looked for begin with one of these.
    switch (ascii::ToLower(*p)) {
    case 's':
    case 'x':
    case 'i':
    case 'n':
    case 'p':
    case '!':
        break;
    default:
        nameState_ = TNameState::Done;
        return true;
    }
    const unsigned char* const start = p;
    while (p < limit && (ascii::IsLetter(*p) || (*p == '!' && p == start))) {
        if (nameLength_ < sizeof name_) {
            name_[nameLength_] = static_cast<char>(ascii::ToLower(*p));
            ++nameLength_;
        } else {
            nameLength_ = sizeof name_ + 1;
        }
        ++p;
    }
    if (p == limit) {
        nameLength_ = 0; // not known yet
        return false;
    }
    EndName();
    return true;
}

// Outside tags and references: the state most of a page's text is in.
const unsigned char* TReferenceEncoder::RunText(const unsigned char* p, const unsigned char* end,
                                                const unsigned char* limit, bool atEnd) {
    const auto& plain = kPlainText[options_.ConvertLetters ? 1 : 0];
    const auto& converted = kConverted[options_.ConvertLetters ? 1 : 0];
    while (p < end) {
        const unsigned char b = *p;
        if (plain[b]) {
            *o_++ = static_cast<char>(b);
        } else if (converted[b]) {
            PutReference(b);
        } else if (b >= 0x80) {
            const TDecoded d = DecodeUtf8(p, limit, atEnd);
            if (d.Length == 0) {
                break;
            }
            if (tables::InAlwaysSet(d.CodePoint)) {
                PutReference(d.CodePoint);
            } else {
                PutBytes(p, d.Length);
            }
            p += d.Length;
            ++consumed_;
            continue;
        } else if (b == '<') {
            if (!options_.ConvertTags) {
                if (p + 1 == limit) {
                    break; // the next byte decides
                }
                if (tables::OpensTag(p[1])) {
                    // The tag step takes it; a tag and its name begin.
                    *o_++ = '<';
                    ++consumed_;
                    OpenTag(p[1]);
                    afterTagStep_ = true;
                    return p + 1;
                }
            }
            *o_++ = '<';
        } else {
            break; // '&'
        }
        ++p;
        ++consumed_;
    }
    return p;
}

// Inside a tag with no reference open. With links, the steps take the tag's
// characters one at a time instead.
const unsigned char* TReferenceEncoder::RunTag(const unsigned char* p, const unsigned char* end,
                                               const unsigned char* limit, bool atEnd) {
    if (options_.ConvertLinks) {
        return p;
    }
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
        if (b == '&' || (b == '<' && !InQuotes())) {
            break; // a reference, or a new name
        }
        if (b == '>' && !InQuotes()) {
            // The tag closes and the character step writes the '>'.
            *o_++ = '>';
            ++consumed_;
            inTag_ = false;
            afterTagStep_ = false;
            BeginRawAfter();
            return p + 1;
        }
        if (!declaration_) {
            part_ = Next(part_, b);
        }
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
const unsigned char* TReferenceEncoder::RunName(const unsigned char* p, const unsigned char* end,
                                                const unsigned char* limit, bool atEnd) {
    while (p < end) {
        const unsigned char b = *p;
        if (!ascii::IsLetter(b) && !(b == '!' && nameState_ == TNameState::AfterOpen)) {
            UpdateName(b); // the name ends before this character
            return RunTag(p, end, limit, atEnd);
        }
        UpdateName(b);
        if (!declaration_) {
            part_ = Next(part_, b);
        }
        *o_++ = static_cast<char>(b);
        ++consumed_;
        afterTagStep_ = true;
        ++p;
    }
    return p;
}

// Converts [p, end) block by block; stops early only where the end of the
// piece cuts what comes next (a UTF-8 sequence, or the byte after a '<'),
// which stoppedAt then points to.
void TReferenceEncoder::Convert(const unsigned char* p, const unsigned char* end, bool atEnd,
                                std::string& out, const unsigned char** stoppedAt) {
    while (p < end) {
        const unsigned char* const blockEnd =
            static_cast<std::size_t>(end - p) > kBlock ? p + kBlock : end;
        o_ = buffer_.get();
        const unsigned char* q = p;
        bool cut = false;
        while (q < blockEnd) {
            const unsigned char* r = q;
            if (raw_ == TNameKind::Other) {
                if (!inReference_) {
                    if (nameState_ != TNameState::Done) {
                        r = RunName(r, blockEnd, end, atEnd);
                    } else {
#if defined(__SSE2__)
                        r = RunFast(r, blockEnd, end);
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
            } else if (rawMatched_ == 0) {
                r = RunRaw(r, blockEnd);
            }
            if (r != q) {
                q = r; // the state may have changed: look again
                continue;
            }
            // One character through the full steps.
            if (*q < 0x80) {
                unsigned next = 0;
                if (*q == '<' && !inTag_ && raw_ == TNameKind::Other && !options_.ConvertTags) {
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
        out.append(buffer_.get(), static_cast<std::size_t>(o_ - buffer_.get()));
        p = q;
        if (cut || q < blockEnd) {
            break;
        }
    }
    *stoppedAt = p;
}

} // namespace quillaby
