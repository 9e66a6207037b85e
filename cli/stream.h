// Converting one input, in fixed-size chunks, so that memory stays flat
// whatever the input's size.
#pragma once

#include "cli/address_report.h"
#include "cli/inputkind.h"
#include "cli/io.h"
#include "cli/options.h"
#include "convert/charset.h"

#include <cstddef>
#include <cstdint>
#include <optional>

namespace quillaby::cli {

// Bytes read at a time. The output of one chunk is at most six times as long.
inline constexpr std::size_t kChunkSize = 64 * 1024;

enum class TStreamStatus {
    Ok,
    InvalidInput, // not valid in the encoding
    Inexact,      // written again in the encoding, the text would not give the same bytes
    Malformed,    // not JSON, or not a well-formed feed
    ReadError,
    WriteError,
};

struct TStreamResult {
    TStreamStatus Status = TStreamStatus::Ok;
    std::uint64_t Offset = 0; // InvalidInput, Inexact: the offset of the first byte concerned
    int Error = 0;            // ReadError, WriteError: the errno value
    std::size_t Consumed = 0; // Ok: characters converted
    // Malformed: what the input is not ("not JSON"), and why, at Offset in
    // its text.
    std::string_view Malformed;
    std::string_view Reason;
};

// Reads a whole input and validates it in charset, writing nothing. Every
// byte is valid Windows-1252, so that validation only reads. An
// encoding read through iconv (any but UTF-8 and Windows-1252) must also give
// back the same bytes when its text is written again: characters that a
// conversion leaves as they are then come out as they were.
TStreamResult ValidateInput(TByteSource& source, const TWebCharset& charset);

// Validates the regular file fd, of size bytes, as UTF-8 as ValidateInput
// does, but through a mapping of it a window at a time, so that its bytes are
// not copied. Nothing when it cannot be mapped or shrinks while it is validated:
// it is then to be read with ValidateInput.
std::optional<TStreamResult> ValidateMappedUtf8(int fd, std::uint64_t size);

// Reads a whole input, validating it as ValidateInput does, and tells report of
// every address in plain form in it as it is: each '@' and, with
// ConvertLinks, each mailto: or tel: link whose scheme is written as itself.
// Input in any encoding reaches report as UTF-8.
TStreamResult CheckAddresses(TByteSource& source, const TCliOptions& options,
                             const TWebCharset& charset, TPlainAddressReport& report);

// Converts an input in charset to sink, in the same encoding, a chunk at a
// time. Each chunk is validated as ValidateInput validates it before any of its
// output is written, whatever was validated before (a file may change between
// two reads): on input that is not valid the output stops before the chunk
// that holds the byte concerned. Where no second thread can start, all of it
// is converted on this one. report, when there is one, reads the converted
// text as it is written (in UTF-8, whatever the output's encoding), and so
// finds the addresses left in plain form where they stand in the output.
TStreamResult ConvertInput(TByteSource& source, TByteSink& sink, const TCliOptions& options,
                           const TWebCharset& charset, TPlainAddressReport* report);

// Converts an input of another kind than a page as ConvertInput does: JSON
// (every string's converted characters as JSON escapes), a feed, or other
// text, which is written as it is with every '@' in it told of. JSON that does
// not parse and a feed that is not well-formed stop the output, Malformed.
TStreamResult ConvertData(TInputKind kind, TByteSource& source, TByteSink& sink,
                          const TCliOptions& options, const TWebCharset& charset,
                          TPlainAddressReport* report);

} // namespace quillaby::cli
