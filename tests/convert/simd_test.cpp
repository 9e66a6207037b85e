#include "convert/simd.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using quillaby::simd::AllKernels;
using quillaby::simd::TKernels;

namespace {

const unsigned char* Bytes(const std::string& s) {
    return reinterpret_cast<const unsigned char*>(s.data());
}

// Every set of kernels the processor runs gives what the plain loops give:
// for every length up to a few blocks, with the byte looked for at every
// place, among neighbours that a wrong comparison would take for it.
TEST(SimdKernels, AgreeWithThePlainLoops) {
    const TKernels& plain = *AllKernels().front();
    EXPECT_STREQ(plain.Name, "plain");
    for (const TKernels* kernels : AllKernels()) {
        SCOPED_TRACE(kernels->Name);
        for (std::size_t size = 0; size <= 100; ++size) {
            for (const char marked : {'\x80', '\xbf', '\xc0', '\xff', '\n'}) {
                for (std::size_t at = 0; at <= size; ++at) {
                    std::string text(size, 'a');
                    for (std::size_t i = 0; i < size; ++i) {
                        text[i] = "\x7f\x0b\x09 a"[i % 5];
                    }
                    if (at < size) {
                        text[at] = marked;
                    }
                    const auto p = Bytes(text);
                    ASSERT_EQ(kernels->FindNonAscii(p, size), plain.FindNonAscii(p, size));
                    ASSERT_EQ(kernels->FindNonAscii(p, size),
                              at < size && marked != '\n' ? at : size);
                    ASSERT_EQ(kernels->CountLineFeeds(p, size), plain.CountLineFeeds(p, size));
                    ASSERT_EQ(kernels->CountContinuations(p, size),
                              plain.CountContinuations(p, size));
                }
            }
        }
    }
}

// The counts add up past what one byte of a block can hold.
TEST(SimdKernels, CountLongRuns) {
    std::string text;
    for (int i = 0; i < 100000; ++i) {
        text += i % 3 == 0 ? "\n\xc3\xa9" : "\n";
    }
    for (const TKernels* kernels : AllKernels()) {
        EXPECT_EQ(kernels->CountLineFeeds(Bytes(text), text.size()), 100000u) << kernels->Name;
        EXPECT_EQ(kernels->CountContinuations(Bytes(text), text.size()), 33334u) << kernels->Name;
        EXPECT_EQ(kernels->FindNonAscii(Bytes(text), text.size()), 1u) << kernels->Name;
    }
}

} // namespace
