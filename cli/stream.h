// Converting one input, in fixed-size chunks, so that memory stays flat
// whatever the input's size.
#pragma once

#include "cli/address_report.h"
#include "cli/io.h"
#include "cli/options.h"

#include <cstddef>
#include <cstdint>

namespace quillaby::cli {

// Bytes read at a time. The output of one chunk is at most six times as long.
inline constexpr std::size_t kChunkSize = 64 * 1024;

enum class TStreamStatus { Ok, InvalidInput, ReadError, WriteError };

struct TStreamResult {
    TStreamStatus Status = TStreamStatus::Ok;
    std::uint64_t Offset = 0; // InvalidInput: the offset of the first bad byte
    int Error = 0;            // ReadError, WriteError: the errno value
    std::size_t Consumed = 0; // Ok: characters converted
};

// Reads a whole input and checks that it is valid in the encoding, writing
// nothing. Every byte is valid Windows-1252, so that check only reads.
TStreamResult CheckInput(TByteSource& source, TEncoding encoding);

// Reads a whole input, checking it as CheckInput does, and tells report of
// every address in plain form in it as it is: each '@' and, with
// ConvertLinks, each mailto: or tel: link whose scheme is written as itself.
// Windows-1252 input reaches report as UTF-8.
TStreamResult CheckAddresses(TByteSource& source, const TCliOptions& options,
                             TPlainAddressReport& report);

// Converts an input to sink, a chunk at a time. Each chunk is checked before
// any of its output is written, unless checked says that the whole input
// passed CheckInput already: on input that is not valid in the encoding the
// output stops before the chunk that holds the bad byte. report, when there is
// one, is told of every '@' that the conversion leaves as it is, with the text
// the encoder reads (Windows-1252 as UTF-8).
TStreamResult ConvertInput(TByteSource& source, TByteSink& sink, const TCliOptions& options,
                           TPlainAddressReport* report, bool checked = false);

} // namespace quillaby::cli
