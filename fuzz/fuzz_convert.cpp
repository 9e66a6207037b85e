// The encoder on hostile input: no crash, every character counted, pieces of
// any size give the one-call result and tell the observer the same, and both
// follow the algorithm step by step. Where the encoder says it stands as at
// the start of a text, a new encoder may take over.
#include "convert/convert.h"
#include "convert/utf8.h"
#include "tests/support/literal_encoder.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <utility>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) {
        return 0;
    }
    const quillaby::TConvertOptions options{(data[0] & 1) != 0, (data[0] & 2) != 0,
                                            (data[0] & 4) != 0, (data[0] & 8) != 0};
    unsigned seed = data[1];
    const std::string_view text(reinterpret_cast<const char*>(data + 2), size - 2);

    const auto whole = quillaby::ConvertToReferences(text, options);
    if (whole.Consumed != quillaby::CountCharacters(text)) {
        std::abort();
    }

    // Pieces go to the encoder appended to a string or written at a pointer.
    quillaby::literal::TKeptReadable told;
    quillaby::TReferenceEncoder encoder(options, &told);
    std::string pieces;
    std::string room;
    for (std::size_t at = 0; at < text.size();) {
        seed = seed * 1103515245u + 12345u;
        const std::size_t length = (seed >> 16) % 9; // pieces of 0 to 8 bytes
        const std::string_view piece = text.substr(at, length);
        if ((seed >> 8) & 1) {
            room.resize(quillaby::TReferenceEncoder::MaxOutput(piece.size()));
            pieces.append(room.data(), encoder.Feed(piece, room.data()));
        } else {
            encoder.Feed(piece, pieces);
        }
        at += length;
    }
    room.resize(quillaby::TReferenceEncoder::MaxOutput(0));
    pieces.append(room.data(), encoder.Finish(room.data()));
    if (pieces != whole.Converted || encoder.Consumed() != whole.Consumed) {
        std::abort();
    }

    // Where the text fed so far ends as a text begins, a new encoder converts
    // the rest as the first one goes on to: the same output and characters,
    // and it tells the same, counted from where it began.
    {
        seed = seed * 1103515245u + 12345u;
        const std::size_t cut = (seed >> 8) % (text.size() + 1);
        quillaby::literal::TKeptReadable toldFirst;
        quillaby::literal::TKeptReadable toldNew;
        quillaby::TReferenceEncoder first(options, &toldFirst);
        std::string head;
        first.Feed(text.substr(0, cut), head);
        if (first.AsAtStart()) {
            const std::size_t headConsumed = first.Consumed();
            const std::size_t headPlain = toldFirst.Readable.PlainAts.size();
            const std::size_t headLinks = toldFirst.Readable.Links.size();
            quillaby::TReferenceEncoder fresh(options, &toldNew);
            fresh.ContinuesText();
            std::string rest;
            std::string restNew;
            first.Feed(text.substr(cut), rest);
            first.Finish(rest);
            fresh.Feed(text.substr(cut), restNew);
            fresh.Finish(restNew);
            if (rest != restNew || first.Consumed() != headConsumed + fresh.Consumed() ||
                toldFirst.Readable.PlainAts.size() !=
                    headPlain + toldNew.Readable.PlainAts.size() ||
                toldFirst.Readable.Links.size() != headLinks + toldNew.Readable.Links.size()) {
                std::abort();
            }
            for (std::size_t i = 0; i < toldNew.Readable.PlainAts.size(); ++i) {
                if (toldFirst.Readable.PlainAts[headPlain + i] !=
                    toldNew.Readable.PlainAts[i] + cut) {
                    std::abort();
                }
            }
            for (std::size_t i = 0; i < toldNew.Readable.Links.size(); ++i) {
                const auto& link = toldNew.Readable.Links[i];
                if (toldFirst.Readable.Links[headLinks + i] !=
                    std::make_pair(link.first + cut, link.second)) {
                    std::abort();
                }
            }
        }
    }

    if (text.size() <= 4096) {
        quillaby::literal::TReadable readable;
        const auto literal = quillaby::literal::Convert(text, options, &readable);
        if (literal.Converted != whole.Converted || literal.Consumed != whole.Consumed ||
            told.Readable.PlainAts != readable.PlainAts || told.Readable.Whys != readable.Whys ||
            told.Readable.Links != readable.Links || told.Readable.Unclosed != readable.Unclosed ||
            told.Readable.UnclosedAt != readable.UnclosedAt) {
            std::abort();
        }
    }
    return 0;
}
