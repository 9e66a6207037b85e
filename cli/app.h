// The converter as a whole: arguments in, exit status out, with its three
// standard streams passed in so that tests can run it in-process.
#pragma once

#include "cli/io.h"

#include <ostream>
#include <span>
#include <string_view>

namespace quillaby::cli {

enum TExitStatus : int {
    kExitOk = 0,
    kExitFileError = 1,    // a file that cannot be read or written
    kExitFound = 1,        // --check found an address in plain form
    kExitInvalidInput = 2, // input not valid in the encoding
    kExitUsage = 2,
};

struct TStandardStreams {
    int InFd;          // standard input, read as a file descriptor
    TByteSink& Out;    // converted text
    std::ostream& Err; // messages, warnings and counts
    int OutFd = -1;    // the descriptor behind Out, when there is one
};

// Runs the converter on the arguments that follow the program name.
int RunConverter(std::span<const std::string_view> arguments, TStandardStreams streams);

} // namespace quillaby::cli
