// The encoder's bulk loops: runs of characters that, in the state the encoder
// is in, each go through the steps the same way, copied or converted many at a
// time. Each loop stops where a character needs the full steps (encoder.cpp)
// and leaves the state exactly as those steps would.
#include "convert/sets.h"
#include "convert/utf8.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace quillaby {

namespace {

using sets::kAlwaysSet;
using sets::kBlock;
using sets::kConverted;
using sets::WriteReference;

// Bytes that, in a given state, are written unchanged and change nothing: runs
// of them are copied in bulk. All are ASCII.
enum TPlainKind { kPlainText, kPlainTextLetters, kPlainTag, kPlainReference, kPlainRaw };

constexpr std::array<std::array<bool, 256>, 5> MakePlainTables() {
    std::array<std::array<bool, 256>, 5> t{};
    for (unsigned b = 0; b < 0x80; ++b) {
        const bool always = kAlwaysSet[b];
        const bool markup = b == '<' || b == '&';
        t[kPlainText][b] = !always && !markup;
        t[kPlainTextLetters][b] = !always && !markup && !ascii::IsLetter(b);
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
    // Only the reference and script/style states come here; text and tags
    // have a loop of their own.
    const __m128i lt = _mm_cmpeq_epi8(v, _mm_set1_epi8('<'));
    const __m128i m =
        kind == kPlainReference ? _mm_or_si128(lt, _mm_cmpeq_epi8(v, _mm_set1_epi8(';'))) : lt;
    return static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(m, v)));
}
#endif

// Two-byte sequences, the most common outside ASCII, without a call.
inline TDecoded DecodeInline(const unsigned char* p, const unsigned char* limit) {
    if (p[0] >= 0xC2 && p[0] <= 0xDF && limit - p >= 2 && (p[1] & 0xC0) == 0x80) {
        return {static_cast<char32_t>(((p[0] & 0x1F) << 6) | (p[1] & 0x3F)), 2};
    }
    return DecodeUtf8(p, limit, false);
}

} // namespace

// Copies the bytes that are plain in the reference or script/style state, 16
// at a time where it can: a whole block is stored whatever it holds, and the
// output position then advances only past the plain ones.
const unsigned char* TReferenceEncoder::RunPlain(const unsigned char* p, const unsigned char* end,
                                                 int kind) {
    const auto& plain = kPlain[static_cast<std::size_t>(kind)];
    while (p < end) {
#if defined(__SSE2__)
        if (end - p >= 16) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(o_), v);
            const unsigned mask = Candidates(v, static_cast<TPlainKind>(kind));
            const unsigned n = mask == 0 ? 16u : static_cast<unsigned>(__builtin_ctz(mask));
            p += n;
            o_ += n;
            consumed_ += n;
            if (n == 16) {
                continue;
            }
        }
#endif
        if (p == end || !plain[*p]) {
            break;
        }
        *o_++ = static_cast<char>(*p++);
        ++consumed_;
    }
    return p;
}

#if defined(__SSE2__)
// Text and tags without references, sixteen bytes at a time: a block is stored
// whole, and only the bytes that may need a look are visited. Returns where a
// byte needs one of the slower paths (a reference, a character outside ASCII,
// a tag name cut by the end of the piece, script or style content, fewer than
// sixteen bytes left).
const unsigned char* TReferenceEncoder::RunFast(const unsigned char* p, const unsigned char* end,
                                                const unsigned char* limit) {
    const auto& converted = kConverted[options_.ConvertLetters ? 1 : 0];
    const bool tags = !options_.ConvertTags;
    // Every byte that is special in either state lies in this range or above 0x7F.
    const __m128i shift = _mm_set1_epi8(0x5A);
    const __m128i bound = _mm_set1_epi8(options_.ConvertLetters ? -43 : -100);
    const __m128i slash = _mm_set1_epi8('/');
    const __m128i equals = _mm_set1_epi8('=');
    const __m128i dash = _mm_set1_epi8('-');
    alignas(16) unsigned char block[32] = {};
    char* o = o_;
    std::size_t consumed = consumed_;
    bool inTag = inTag_;
    bool after = afterTagStep_;
    const unsigned char* stop = nullptr;
    const unsigned char* resume = nullptr;

    while (stop == nullptr && end - p >= 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(o), v);
        // '/', '=' and '-' are common in pages and plain in both states.
        const __m128i common =
            _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, slash), _mm_cmpeq_epi8(v, equals)),
                         _mm_cmpeq_epi8(v, dash));
        unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(
            _mm_andnot_si128(common, _mm_cmplt_epi8(_mm_add_epi8(v, shift), bound)), v)));
        if (mask == 0) {
            p += 16;
            o += 16;
            consumed += 16;
            after = after || inTag;
            continue;
        }
        _mm_store_si128(reinterpret_cast<__m128i*>(block), v);
        unsigned done = 0; // bytes of the block written so far
        while (mask != 0) {
            const unsigned i = static_cast<unsigned>(__builtin_ctz(mask));
            mask &= mask - 1;
            o += i - done; // plain bytes, already in place
            consumed += i - done;
            if (i != done && inTag) {
                after = true;
            }
            done = i;
            const unsigned char b = block[i];
            if (b >= 0x80) {
                // A character outside ASCII: converted outside tags when it is
                // in the always set, then the block starts again after it.
                const TDecoded d = DecodeInline(p + i, limit);
                if (d.Length == 0) {
                    stop = p + i;
                    break;
                }
                if (!inTag && sets::InAlwaysSet(d.CodePoint)) {
                    o = WriteReference(o, d.CodePoint);
                } else {
                    std::memcpy(o, p + i, d.Length);
                    o += d.Length;
                }
                after = after || inTag;
                ++consumed;
                resume = p + i + d.Length;
                break;
            }
            if (b == '&') {
                stop = p + i;
                break;
            }
            if (b == '<' && tags) {
                // The tag step takes it, in a tag or not; a new name begins.
                *o++ = '<';
                inTag = true;
                after = true;
                if (!ReadName(p + i + 1, limit)) {
                    stop = p + i + 1;
                }
            } else if (inTag) {
                if ((b == '@' || b == '.') && nameKind_ != TNameKind::Doctype) {
                    o = WriteReference(o, b);
                    after = true;
                } else if (b == '>') {
                    *o++ = '>';
                    inTag = false;
                    after = false;
                    BeginRawAfter();
                    if (raw_ != TRawKind::None) {
                        stop = p + i + 1;
                    }
                } else {
                    *o++ = static_cast<char>(b);
                    after = true;
                }
            } else if (converted[b]) {
                o = WriteReference(o, b);
            } else {
                *o++ = static_cast<char>(b);
            }
            ++consumed;
            done = i + 1;
            if (stop != nullptr) {
                break;
            }
            // Put the rest of the block after what was written.
            _mm_storeu_si128(reinterpret_cast<__m128i*>(o),
                             _mm_loadu_si128(reinterpret_cast<const __m128i*>(block + done)));
        }
        if (resume != nullptr) {
            p = resume; // after a character of several bytes
            resume = nullptr;
        } else if (stop == nullptr) {
            o += 16 - done;
            consumed += 16 - done;
            if (done != 16 && inTag) {
                after = true;
            }
            p += 16;
        }
    }
    o_ = o;
    consumed_ = consumed;
    inTag_ = inTag;
    afterTagStep_ = after;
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
    if (*p != 's' && *p != 'S' && *p != '!') {
        nameState_ = TNameState::Done; // none of the names looked for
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
    const TPlainKind kind = options_.ConvertLetters ? kPlainTextLetters : kPlainText;
    const auto& plain = kPlain[kind];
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
            if (sets::InAlwaysSet(d.CodePoint)) {
                PutReference(d.CodePoint);
            } else {
                PutBytes(p, d.Length);
            }
            p += d.Length;
            ++consumed_;
            continue;
        } else if (b == '<' && !options_.ConvertTags) {
            // The tag step takes it; a tag and its name begin.
            *o_++ = '<';
            ++consumed_;
            inTag_ = true;
            afterTagStep_ = true;
            nameState_ = TNameState::AfterOpen;
            nameLength_ = 0;
            nameKind_ = TNameKind::Other;
            return p + 1;
        } else {
            break; // '&', and '<' when tags are not recognised
        }
        ++p;
        ++consumed_;
    }
    return p;
}

// Inside a tag with no reference open: only '@' and '.' change.
const unsigned char* TReferenceEncoder::RunTag(const unsigned char* p, const unsigned char* end,
                                               const unsigned char* limit, bool atEnd) {
    const auto& plain = kPlain[kPlainTag];
    while (p < end) {
        const unsigned char b = *p;
        if (plain[b]) {
            *o_++ = static_cast<char>(b);
        } else if (b == '@' || b == '.') {
            if (nameKind_ == TNameKind::Doctype) {
                *o_++ = static_cast<char>(b);
            } else {
                PutReference(b);
            }
        } else if (b >= 0x80) {
            const TDecoded d = DecodeUtf8(p, limit, atEnd);
            if (d.Length == 0) {
                break;
            }
            PutBytes(p, d.Length);
            p += d.Length;
            ++consumed_;
            afterTagStep_ = true;
            continue;
        } else if (b == '>') {
            // The tag closes and the character step writes the '>'.
            *o_++ = '>';
            ++consumed_;
            inTag_ = false;
            afterTagStep_ = false;
            BeginRawAfter();
            return p + 1;
        } else {
            break; // '<' and '&'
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
        *o_++ = static_cast<char>(b);
        ++consumed_;
        afterTagStep_ = true;
        ++p;
    }
    return p;
}

// Converts [p, end) block by block; stops early only at a UTF-8 sequence cut
// off by end, which stoppedAt then points to.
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
            if (raw_ == TRawKind::None) {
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
                    r = RunPlain(r, blockEnd, kPlainReference);
                }
            } else if (rawMatched_ == 0) {
                r = RunPlain(r, blockEnd, kPlainRaw);
            }
            if (r != q) {
                q = r; // the state may have changed: look again
                continue;
            }
            // One character through the full step.
            if (*q < 0x80) {
                Step(*q, q, 1);
                ++q;
                continue;
            }
            const TDecoded d = DecodeUtf8(q, end, atEnd);
            if (d.Length == 0) {
                cut = true; // a sequence cut off by the end of this piece
                break;
            }
            Step(d.CodePoint, q, d.Length);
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
