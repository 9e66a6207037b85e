#include "convert/simd.h"
#include "convert/utf8.h"

#include <gtest/gtest.h>

#include <string>
#include <strings.h>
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
                    ASSERT_EQ(kernels->CountByte(p, size, '\n'), plain.CountByte(p, size, '\n'));
                    ASSERT_EQ(kernels->CountByte(p, size, 0xff), plain.CountByte(p, size, 0xff));
                    ASSERT_EQ(kernels->CountPairs(p, size, ' ', '\n'),
                              plain.CountPairs(p, size, ' ', '\n'));
                    ASSERT_EQ(kernels->CountPairs(p, size, '\n', 'a'),
                              plain.CountPairs(p, size, '\n', 'a'));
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
        EXPECT_EQ(kernels->CountByte(Bytes(text), text.size(), '\n'), 100000u) << kernels->Name;
        EXPECT_EQ(kernels->CountPairs(Bytes(text), text.size(), '\n', '\xc3'), 33334u)
            << kernels->Name;
        EXPECT_EQ(kernels->CountContinuations(Bytes(text), text.size()), 33334u) << kernels->Name;
        EXPECT_EQ(kernels->FindNonAscii(Bytes(text), text.size()), 1u) << kernels->Name;
    }
}

// The masks of the encoder's fast loop mark exactly the bytes of their lists,
// at every place of the 64: each byte value stands once at each place.
TEST(SimdKernels, FastLoopMasksMarkTheirLists) {
    using quillaby::simd::InTagMask;
    using quillaby::simd::InTextMask;
    using quillaby::simd::TextMaskIndex;
    for (const TKernels* kernels : AllKernels()) {
        SCOPED_TRACE(kernels->Name);
        if (!kernels->HasFastLoop()) {
            continue;
        }
        for (unsigned shift = 0; shift < 256; shift += 64) {
            std::string block(64, '\0');
            for (unsigned k = 0; k < 64; ++k) {
                block[k] = static_cast<char>(shift + k);
            }
            for (unsigned rotate = 0; rotate < 4; ++rotate) {
                const std::string text = block.substr(rotate * 16) + block.substr(0, rotate * 16);
                for (const bool templates : {false, true}) {
                    std::uint64_t tag = 0;
                    for (unsigned k = 0; k < 64; ++k) {
                        const auto b = static_cast<unsigned char>(text[k]);
                        tag |= std::uint64_t{InTagMask(b, templates)} << k;
                    }
                    EXPECT_EQ(kernels->TagMask[templates ? 1 : 0](Bytes(text)), tag);
                    for (const bool letters : {false, true}) {
                        std::uint64_t expected = 0;
                        for (unsigned k = 0; k < 64; ++k) {
                            const auto b = static_cast<unsigned char>(text[k]);
                            expected |= std::uint64_t{InTextMask(b, letters, templates)} << k;
                        }
                        EXPECT_EQ(kernels->TextMask[TextMaskIndex(letters, templates)](Bytes(text)),
                                  expected);
                    }
                }
            }
        }
    }
}

// QUILLABY_KERNELS picks the kernels, as the tests of each path rely on.
TEST(SimdKernels, TheForcedSetIsUsed) {
    const char* forced = quillaby::simd::ForcedKernels();
    if (forced == nullptr) {
        GTEST_SKIP() << "QUILLABY_KERNELS is not set";
    }
    for (const TKernels* kernels : AllKernels()) {
        if (strcasecmp(kernels->Name, forced) == 0) {
            EXPECT_EQ(&quillaby::simd::Kernels(), kernels);
            return;
        }
    }
    GTEST_SKIP() << "this processor does not run " << forced;
}

// The check of UTF-8 finds the first bad byte wherever it stands in a long
// text, and a character cut by the end is bad only at the end of the input.
TEST(FindInvalidUtf8, FirstBadByteOfALongText) {
    const std::string valid = "plain text, caf\u00e9 \u20ac5 \U0001F600 and more; ";
    std::string before;
    while (before.size() < 300) {
        before += valid;
    }
    struct TCase {
        std::string Bad;
        std::size_t Offset; // of the bad byte within Bad
    };
    const std::vector<TCase> cases = {
        {"\xff", 0},         {"\x80", 0},         {"\xc0\xaf", 0},
        {"\xe0\x80\xaf", 0}, {"\xed\xa0\x80", 0}, {"\xf4\x90\x80\x80", 0},
        {"\xc3x", 0},        {"\xe2\x82x", 0},    {"a\xf0\x9f\x98", 1},
    };
    for (std::size_t shift = 0; shift < 70; shift += 3) {
        const std::string prefix = before.substr(0, 200) + std::string(shift, 'x');
        EXPECT_EQ(quillaby::FindInvalidUtf8(prefix + valid), std::string_view::npos);
        for (const TCase& c : cases) {
            for (const std::string& after : {std::string(), valid}) {
                const std::string text = prefix + c.Bad + after;
                EXPECT_EQ(quillaby::FindInvalidUtf8(text), prefix.size() + c.Offset)
                    << shift << ' ' << c.Offset;
            }
        }
        // Cut by the end: bad only when nothing may follow.
        for (const std::string cut : {"\xc3", "\xe2\x82", "\xf0\x9f\x98"}) {
            EXPECT_EQ(quillaby::FindInvalidUtf8(prefix + cut, false), std::string_view::npos);
            EXPECT_EQ(quillaby::FindInvalidUtf8(prefix + cut, true), prefix.size());
        }
    }
}

} // namespace
