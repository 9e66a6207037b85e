// The kernels of simd.h, written once over a block type TBytes. simd.cpp
// includes this file once for each block type, inside that type's namespace
// (and, for AVX2, inside the region compiled for it), after the plain kernels;
// it has no include guard on purpose and includes nothing itself.

inline std::size_t FindNonAscii(const unsigned char* p, std::size_t size) {
    constexpr std::size_t kTwo = 2 * TBytes::kSize;
    std::size_t i = 0;
    for (; size - i >= kTwo; i += kTwo) {
        const TBytes a = TBytes::Load(p + i);
        const TBytes b = TBytes::Load(p + i + TBytes::kSize);
        if ((a | b).Mask() != 0) {
            const std::uint32_t first = a.Mask();
            return first != 0
                       ? i + static_cast<std::size_t>(__builtin_ctz(first))
                       : i + TBytes::kSize + static_cast<std::size_t>(__builtin_ctz(b.Mask()));
        }
    }
    return i + plain::FindNonAscii(p + i, size - i);
}

// Adds up the bytes that mark(block) marks, 255 blocks at most before the
// byte-wise sums are added together, so that none can overflow.
template <typename TMark>
inline std::uint64_t CountMarked(const unsigned char*& p, std::size_t& size, TMark mark) {
    std::uint64_t count = 0;
    while (size >= TBytes::kSize) {
        TBytes sums = TBytes::Zero();
        for (int i = 0; i < 255 && size >= TBytes::kSize; ++i) {
            sums = sums - mark(TBytes::Load(p)); // a marked byte is -1
            p += TBytes::kSize;
            size -= TBytes::kSize;
        }
        count += sums.Sum();
    }
    return count;
}

struct TEqual {
    unsigned char Byte;
    TBytes operator()(TBytes v) const { return v.Eq(Byte); }
};

struct TContinuation {
    TBytes operator()(TBytes v) const { return v.InRange(0x80, 0x40); }
};

inline std::uint64_t CountByte(const unsigned char* p, std::size_t size, unsigned char byte) {
    const std::uint64_t count = CountMarked(p, size, TEqual{byte});
    return count + plain::CountByte(p, size, byte);
}

// A block of the places where first stands, and beside it the block one byte
// on, where second stands.
inline std::uint64_t CountPairs(const unsigned char* p, std::size_t size, unsigned char first,
                                unsigned char second) {
    std::uint64_t count = 0;
    while (size >= TBytes::kSize + 1) {
        TBytes sums = TBytes::Zero();
        for (int i = 0; i < 255 && size >= TBytes::kSize + 1; ++i) {
            sums = sums - (TBytes::Load(p).Eq(first) & TBytes::Load(p + 1).Eq(second));
            p += TBytes::kSize;
            size -= TBytes::kSize;
        }
        count += sums.Sum();
    }
    return count + plain::CountPairs(p, size, first, second);
}

inline std::uint64_t CountContinuations(const unsigned char* p, std::size_t size) {
    const std::uint64_t count = CountMarked(p, size, TContinuation{});
    return count + plain::CountContinuations(p, size);
}

// The encoder's fast loop: the bytes of a block it looks at, in text and in a
// tag, from the lists in simd.h, and their masks for 64 bytes.
template <bool Letters, bool Templates> inline TBytes TextMarks(TBytes v) {
    constexpr TByteRange range = TextRange(Letters);
    TBytes common = v.Eq(kTextCommon[0]);
    for (std::size_t i = 1; i < std::size(kTextCommon); ++i) {
        common = common | v.Eq(kTextCommon[i]);
    }
    const TBytes m = v.InRange(range.First, range.Count).AndNot(common) | v;
    if constexpr (Templates) {
        return m | v.Eq('{');
    }
    return m;
}

template <bool Templates> inline TBytes TagMarks(TBytes v) {
    TBytes m = v;
    for (const TByteRange& range : kTagRanges) {
        m = m | (range.Count == 1 ? v.Eq(range.First) : v.InRange(range.First, range.Count));
    }
    if constexpr (Templates) {
        return m | v.Eq('{');
    }
    return m;
}

template <typename TMarks> inline std::uint64_t Mask64(const unsigned char* p, TMarks marks) {
    std::uint64_t mask = 0;
    for (std::size_t k = 0; k < 64; k += TBytes::kSize) {
        mask |= static_cast<std::uint64_t>(marks(TBytes::Load(p + k)).Mask()) << k;
    }
    return mask;
}

template <bool Letters, bool Templates> std::uint64_t TextMask(const unsigned char* p) {
    return Mask64(p, TextMarks<Letters, Templates>);
}

template <bool Templates> std::uint64_t TagMask(const unsigned char* p) {
    return Mask64(p, TagMarks<Templates>);
}

constexpr TKernels MakeKernels(const char* name) {
    TKernels kernels = {name, FindNonAscii, CountByte, CountPairs, CountContinuations, {}, {}};
    kernels.TextMask[TextMaskIndex(false, false)] = TextMask<false, false>;
    kernels.TextMask[TextMaskIndex(true, false)] = TextMask<true, false>;
    kernels.TextMask[TextMaskIndex(false, true)] = TextMask<false, true>;
    kernels.TextMask[TextMaskIndex(true, true)] = TextMask<true, true>;
    kernels.TagMask[0] = TagMask<false>;
    kernels.TagMask[1] = TagMask<true>;
    return kernels;
}
