// The encoder on hostile input: no crash, every character counted, pieces of
// any size give the one-call result and tell the observer the same, and both
// follow the algorithm step by step.
#include "convert/convert.h"
#include "convert/utf8.h"
#include "tests/support/literal_encoder.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) {
        return 0;
    }
    const quillaby::TConvertOptions options{(data[0] & 1) != 0, (data[0] & 2) != 0,
                                            (data[0] & 4) != 0};
    unsigned seed = data[1];
    const std::string_view text(reinterpret_cast<const char*>(data + 2), size - 2);

    const auto whole = quillaby::ConvertToReferences(text, options);
    if (whole.Consumed != quillaby::CountCharacters(text)) {
        std::abort();
    }

    quillaby::literal::TKeptReadable told;
    quillaby::TReferenceEncoder encoder(options, &told);
    std::string pieces;
    for (std::size_t at = 0; at < text.size();) {
        seed = seed * 1103515245u + 12345u;
        const std::size_t length = (seed >> 16) % 9; // pieces of 0 to 8 bytes
        encoder.Feed(text.substr(at, length), pieces);
        at += length;
    }
    encoder.Finish(pieces);
    if (pieces != whole.Converted || encoder.Consumed() != whole.Consumed) {
        std::abort();
    }

    if (text.size() <= 4096) {
        quillaby::literal::TReadable readable;
        const auto literal = quillaby::literal::Convert(text, options, &readable);
        if (literal.Converted != whole.Converted || literal.Consumed != whole.Consumed ||
            told.Readable.PlainAts != readable.PlainAts || told.Readable.Links != readable.Links) {
            std::abort();
        }
    }
    return 0;
}
