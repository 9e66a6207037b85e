// Blocks of bytes for the scanning loops: one small interface over the vector
// instructions of each processor, and the few kernels built on it.
//
// A block type (sse2::TBytes and neon::TBytes here, avx2::TBytes in simd.cpp)
// holds kSize bytes and offers the same operations on every processor: Load
// and Store at any address, a comparison of every byte with one value (Eq,
// InRange), the bitwise operations, and Mask, which gathers one bit per byte,
// bit k for byte k. A byte of a block counts as marked when its top bit is set: the
// comparisons give 0xFF or 0 per byte, and a loaded byte from 0x80 on is
// marked by itself, so text's bytes outside ASCII join a mask with a plain or.
//
// TNative is the block that the processor the program is built for always
// has (SSE2 on x86-64, NEON on arm64); QUILLABY_SIMD_BLOCKS says that there is
// one. Without one (other processors, or a build with -DQUILLABY_SIMD=OFF,
// which defines QUILLABY_NO_SIMD) the callers use their plain loops, and the
// kernels below are plain loops too. AVX2 is used only through the kernels,
// picked once at run time when the processor has it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#if !defined(QUILLABY_NO_SIMD) && defined(__SSE2__)
#define QUILLABY_SIMD_SSE2 1
#define QUILLABY_SIMD_BLOCKS 1
#include <immintrin.h>
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define QUILLABY_SIMD_AVX2 1
#endif
#elif !defined(QUILLABY_NO_SIMD) && defined(__aarch64__) && defined(__ARM_NEON)
#define QUILLABY_SIMD_NEON 1
#define QUILLABY_SIMD_BLOCKS 1
#include <arm_neon.h>
#endif

namespace quillaby::simd {

#if defined(QUILLABY_SIMD_SSE2)
namespace sse2 {

// Sixteen bytes.
struct TBytes {
    static constexpr std::size_t kSize = 16;
    __m128i V;

    static TBytes Load(const void* p) { return {_mm_loadu_si128(static_cast<const __m128i*>(p))}; }
    static TBytes Zero() { return {_mm_setzero_si128()}; }
    void Store(void* o) const { _mm_storeu_si128(static_cast<__m128i*>(o), V); }
    TBytes operator|(TBytes b) const { return {_mm_or_si128(V, b.V)}; }
    TBytes operator&(TBytes b) const { return {_mm_and_si128(V, b.V)}; }
    // The bytes of this block that are not marked in b.
    TBytes AndNot(TBytes b) const { return {_mm_andnot_si128(b.V, V)}; }
    TBytes Eq(unsigned char c) const {
        return {_mm_cmpeq_epi8(V, _mm_set1_epi8(static_cast<char>(c)))};
    }
    // The bytes from lo to lo + count - 1 (count below 256).
    TBytes InRange(unsigned char lo, unsigned char count) const {
        const __m128i shifted = _mm_add_epi8(V, _mm_set1_epi8(static_cast<char>(0x80 - lo)));
        return {_mm_cmplt_epi8(shifted, _mm_set1_epi8(static_cast<char>(-128 + count)))};
    }
    std::uint32_t Mask() const { return static_cast<std::uint32_t>(_mm_movemask_epi8(V)); }
    // Byte-wise subtraction, modulo 256, and the sum of all bytes: a marked
    // byte is 0xFF, so subtracting marks counts them, up to 255 per byte.
    TBytes operator-(TBytes b) const { return {_mm_sub_epi8(V, b.V)}; }
    std::uint64_t Sum() const {
        const __m128i sums = _mm_sad_epu8(V, _mm_setzero_si128());
        return static_cast<std::uint64_t>(_mm_cvtsi128_si32(sums)) +
               static_cast<std::uint64_t>(_mm_cvtsi128_si32(_mm_srli_si128(sums, 8)));
    }
};

} // namespace sse2
using TNative = sse2::TBytes;
#endif

#if defined(QUILLABY_SIMD_NEON)
namespace neon {

// Sixteen bytes.
struct TBytes {
    static constexpr std::size_t kSize = 16;
    uint8x16_t V;

    static TBytes Load(const void* p) { return {vld1q_u8(static_cast<const std::uint8_t*>(p))}; }
    static TBytes Zero() { return {vdupq_n_u8(0)}; }
    void Store(void* o) const { vst1q_u8(static_cast<std::uint8_t*>(o), V); }
    TBytes operator|(TBytes b) const { return {vorrq_u8(V, b.V)}; }
    TBytes operator&(TBytes b) const { return {vandq_u8(V, b.V)}; }
    TBytes AndNot(TBytes b) const { return {vbicq_u8(V, b.V)}; }
    TBytes Eq(unsigned char c) const { return {vceqq_u8(V, vdupq_n_u8(c))}; }
    TBytes InRange(unsigned char lo, unsigned char count) const {
        return {vcltq_u8(vsubq_u8(V, vdupq_n_u8(lo)), vdupq_n_u8(count))};
    }
    std::uint32_t Mask() const {
        // Each top bit moved to its place within its half, the halves added up.
        static constexpr std::int8_t kShifts[16] = {0, 1, 2, 3, 4, 5, 6, 7, 0, 1, 2, 3, 4, 5, 6, 7};
        const uint8x16_t bits = vshlq_u8(vshrq_n_u8(V, 7), vld1q_s8(kShifts));
        return static_cast<std::uint32_t>(vaddv_u8(vget_low_u8(bits))) |
               static_cast<std::uint32_t>(vaddv_u8(vget_high_u8(bits))) << 8;
    }
    TBytes operator-(TBytes b) const { return {vsubq_u8(V, b.V)}; }
    std::uint64_t Sum() const { return vaddlvq_u8(V); }
};

} // namespace neon
using TNative = neon::TBytes;
#endif

// The bytes that the encoder's fast loop (bulk.cpp) looks at; it passes over
// the others as it finds them. One list each, from which both the vector
// masks and the byte tests below are made; bulk.cpp checks at compile time
// that they hold every byte that the steps treat otherwise.
struct TByteRange {
    unsigned char First;
    unsigned char Count; // below 128
    constexpr bool Holds(unsigned b) const { return b >= First && b - First < Count; }
};

// In text: the bytes from '&' up to 'A' (up to 'z' with the letters), which
// hold the ASCII members of the sets, '<' and '&' with some plain neighbours,
// but not the common plain ones below; with templates '{'; and every byte from
// 0x80 on.
inline constexpr unsigned char kTextFirst = '&';
inline constexpr unsigned char kTextLast[2] = {'A', 'z'}; // without and with the letters
inline constexpr unsigned char kTextCommon[] = {'/', '=', '-'};

constexpr TByteRange TextRange(bool letters) {
    return {kTextFirst, static_cast<unsigned char>(kTextLast[letters ? 1 : 0] - kTextFirst + 1)};
}

constexpr bool InTextMask(unsigned b, bool letters, bool templates) {
    if (b >= 0x80 || (templates && b == '{')) {
        return true;
    }
    for (const unsigned char common : kTextCommon) {
        if (b == common) {
            return false;
        }
    }
    return TextRange(letters).Holds(b);
}

// In a tag: blanks and the other control bytes, quotes, '&', '.', '/', '<',
// '=', '>', '@'; with templates '{'; and every byte from 0x80 on.
inline constexpr TByteRange kTagRanges[] = {
    {0, '!'}, {'"', 1}, {'&', 2}, {'.', 2}, {'<', 3}, {'@', 1},
};

constexpr bool InTagMask(unsigned b, bool templates) {
    if (b >= 0x80 || (templates && b == '{')) {
        return true;
    }
    for (const TByteRange& range : kTagRanges) {
        if (range.Holds(b)) {
            return true;
        }
    }
    return false;
}

// The masks of the fast loop are kept for each setting of the letters and
// the templates: this is the index of one.
constexpr unsigned TextMaskIndex(bool letters, bool templates) {
    return (letters ? 1u : 0u) | (templates ? 2u : 0u);
}

// The kernels: long scans where one call covers many blocks, each written
// once for every block type, and the masks of the encoder's fast loop.
struct TKernels {
    const char* Name;
    // The offset of the first byte from 0x80 on in [p, p + size), or size.
    std::size_t (*FindNonAscii)(const unsigned char* p, std::size_t size);
    // The number of bytes equal to byte in [p, p + size).
    std::uint64_t (*CountByte)(const unsigned char* p, std::size_t size, unsigned char byte);
    // The number of places in [p, p + size) where first is followed by
    // second, both within it.
    std::uint64_t (*CountPairs)(const unsigned char* p, std::size_t size, unsigned char first,
                                unsigned char second);
    // The number of bytes from 0x80 to 0xBF (UTF-8 continuation bytes).
    std::uint64_t (*CountContinuations)(const unsigned char* p, std::size_t size);
    // The masks of the 64 bytes at p that the encoder's fast loop looks at,
    // bit k for p[k]: in text, by TextMaskIndex, and in a tag, without and
    // with templates. Null in the plain kernels, which have no fast loop: the
    // encoder then runs its plain loops alone, as a build without vector
    // instructions does.
    std::uint64_t (*TextMask[4])(const unsigned char* p);
    std::uint64_t (*TagMask[2])(const unsigned char* p);

    bool HasFastLoop() const { return TagMask[0] != nullptr; }
};

// The one place where the kernels are picked: the best this processor runs,
// or, when the environment variable QUILLABY_KERNELS names a set this
// processor runs ("plain", "SSE2", "AVX2", "NEON", in any case), that one, so
// that one program can be tried on every path.
const TKernels& ChooseKernels();

// The kernels ChooseKernels picked, on the first call.
inline const TKernels& Kernels() {
    static const TKernels& chosen = ChooseKernels();
    return chosen;
}

// What QUILLABY_KERNELS names, or null when it is not set.
const char* ForcedKernels();

// Every set of kernels this processor runs, the plain loops first: for tests
// that compare them.
std::span<const TKernels* const> AllKernels();

inline std::size_t FindNonAscii(const unsigned char* p, std::size_t size) {
    return Kernels().FindNonAscii(p, size);
}
inline std::uint64_t CountByte(const unsigned char* p, std::size_t size, unsigned char byte) {
    return Kernels().CountByte(p, size, byte);
}
inline std::uint64_t CountPairs(const unsigned char* p, std::size_t size, unsigned char first,
                                unsigned char second) {
    return Kernels().CountPairs(p, size, first, second);
}
inline std::uint64_t CountContinuations(const unsigned char* p, std::size_t size) {
    return Kernels().CountContinuations(p, size);
}

} // namespace quillaby::simd
