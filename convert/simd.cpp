/*
 * Picks, once per process, the set of byte-scanning kernels the rest of the program calls through.
 * The plain loops come first; each vector block type compiled in (SSE2 or NEON, and AVX2 on x86-64
 * with GCC or Clang) gets its own set, made by including simd_kernels.h inside its namespace. kAll
 * lists every set built, and AllKernels drops AVX2 when the processor lacks it. ChooseKernels then
 * takes the set that QUILLABY_KERNELS names, or else the last one left. The plain kernels must
 * come before the includes, since the vector kernels call them for the bytes past their last whole
 * block.
 */
#include "convert/simd.h"

#include <cstdlib>
#include <cstring>
#include <iterator>
#include <strings.h>

namespace quillaby::simd {

namespace plain {

// Tests eight bytes at once through their top bits, then finds the exact byte one by one; memcpy
// allows a word at any address. With size 13 and no high byte in the first 8, the word loop stops
// at i = 8 (5 < 8) and the byte loop checks bytes 8 to 12.
std::size_t FindNonAscii(const unsigned char* p, std::size_t size) {
    std::size_t i = 0;
    for (; size - i >= 8; i += 8) {
        std::uint64_t word;
        std::memcpy(&word, p + i, 8);
        if ((word & 0x8080808080808080u) != 0) {
            break;
        }
    }
    while (i < size && p[i] < 0x80) {
        ++i;
    }
    return i;
}

std::uint64_t CountByte(const unsigned char* p, std::size_t size, unsigned char byte) {
    std::uint64_t count = 0;
    for (std::size_t i = 0; i < size; ++i) {
        count += p[i] == byte ? 1 : 0;
    }
    return count;
}

std::uint64_t CountPairs(const unsigned char* p, std::size_t size, unsigned char first,
                         unsigned char second) {
    std::uint64_t count = 0;
    // Starting at 1 keeps both bytes of a pair inside the range, so a size of 0 or 1 counts
    // nothing.
    for (std::size_t i = 1; i < size; ++i) {
        count += p[i - 1] == first && p[i] == second ? 1 : 0;
    }
    return count;
}

std::uint64_t CountContinuations(const unsigned char* p, std::size_t size) {
    std::uint64_t count = 0;
    for (std::size_t i = 0; i < size; ++i) {
        count += (p[i] & 0xC0) == 0x80 ? 1 : 0;
    }
    return count;
}

// The empty mask tables leave TagMask[0] null, so HasFastLoop is false and the encoder runs its
// plain loops with this set.
constexpr TKernels kKernels = {
    "plain", FindNonAscii, CountByte, CountPairs, CountContinuations, {}, {},
};

} // namespace plain

#if defined(QUILLABY_SIMD_SSE2)
namespace sse2 {
#include "convert/simd_kernels.h"
constexpr TKernels kKernels = MakeKernels("SSE2");
} // namespace sse2
#endif

#if defined(QUILLABY_SIMD_NEON)
namespace neon {
#include "convert/simd_kernels.h"
constexpr TKernels kKernels = MakeKernels("NEON");
} // namespace neon
#endif

#if defined(QUILLABY_SIMD_AVX2)
// Everything in this region is compiled for processors with AVX2, and runs
// only once the processor has said that it has it.
#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx2"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx2")
#endif
namespace avx2 {

// Thirty-two bytes, as sse2::TBytes.
struct TBytes {
    static constexpr std::size_t kSize = 32;
    __m256i V;

    static TBytes Load(const void* p) {
        return {_mm256_loadu_si256(static_cast<const __m256i*>(p))};
    }
    static TBytes Zero() { return {_mm256_setzero_si256()}; }
    TBytes operator|(TBytes b) const { return {_mm256_or_si256(V, b.V)}; }
    TBytes operator&(TBytes b) const { return {_mm256_and_si256(V, b.V)}; }
    TBytes AndNot(TBytes b) const { return {_mm256_andnot_si256(b.V, V)}; }
    TBytes Eq(unsigned char c) const {
        return {_mm256_cmpeq_epi8(V, _mm256_set1_epi8(static_cast<char>(c)))};
    }
    // Adding 0x80 - lo moves lo to -128 as a signed byte. AVX2 has only a greater-than compare, so
    // the test is written the other way round. For lo 0x80 and count 0x40, 0xBF stays -65, below
    // -64, and is marked; 0xC0 is -64 and is not.
    TBytes InRange(unsigned char lo, unsigned char count) const {
        const __m256i shifted = _mm256_add_epi8(V, _mm256_set1_epi8(static_cast<char>(0x80 - lo)));
        return {_mm256_cmpgt_epi8(_mm256_set1_epi8(static_cast<char>(-128 + count)), shifted)};
    }
    std::uint32_t Mask() const { return static_cast<std::uint32_t>(_mm256_movemask_epi8(V)); }
    TBytes operator-(TBytes b) const { return {_mm256_sub_epi8(V, b.V)}; }
    std::uint64_t Sum() const {
        // Sums each eight bytes into a 64-bit lane; the halves, then the two lanes, are added.
        const __m256i sums = _mm256_sad_epu8(V, _mm256_setzero_si256());
        const __m128i half =
            _mm_add_epi64(_mm256_castsi256_si128(sums), _mm256_extracti128_si256(sums, 1));
        return static_cast<std::uint64_t>(_mm_cvtsi128_si64(half)) +
               static_cast<std::uint64_t>(_mm_cvtsi128_si64(_mm_srli_si128(half, 8)));
    }
};

#include "convert/simd_kernels.h"

} // namespace avx2
#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif

namespace avx2 {
constexpr TKernels kKernels = MakeKernels("AVX2");
} // namespace avx2
#endif

namespace {

// The order is relied on: AllKernels cuts the last entry when AVX2 is missing, and ChooseKernels
// falls back to the last entry.
constexpr const TKernels* kAll[] = {
    &plain::kKernels,
#if defined(QUILLABY_SIMD_SSE2)
    &sse2::kKernels,
#endif
#if defined(QUILLABY_SIMD_NEON)
    &neon::kKernels,
#endif
#if defined(QUILLABY_SIMD_AVX2)
    &avx2::kKernels,
#endif
};

#if defined(QUILLABY_SIMD_AVX2)
bool HasAvx2() {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") != 0;
}
#endif

} // namespace

std::span<const TKernels* const> AllKernels() {
    std::span<const TKernels* const> all(kAll);
#if defined(QUILLABY_SIMD_AVX2)
    if (!HasAvx2()) {
        // Keeping the AVX2 set would run instructions this processor lacks.
        all = all.first(all.size() - 1); // AVX2 comes last
    }
#endif
    return all;
}

const char* ForcedKernels() {
    return std::getenv("QUILLABY_KERNELS");
}

const TKernels& ChooseKernels() {
    const std::span<const TKernels* const> all = AllKernels();
    if (const char* forced = ForcedKernels(); forced != nullptr) {
        for (const TKernels* kernels : all) {
            // Names match in any case; an unknown or unavailable name falls through to the best
            // set.
            if (::strcasecmp(kernels->Name, forced) == 0) {
                return *kernels;
            }
        }
    }
    return *all.back();
}

} // namespace quillaby::simd
