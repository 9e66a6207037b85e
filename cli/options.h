// The converter's command line.
#pragma once

#include "convert/convert.h"

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quillaby::cli {

enum class TEncoding { Utf8, Windows1252 };

struct TCliOptions {
    TConvertOptions Convert;
    TEncoding Encoding = TEncoding::Utf8;
    bool Count = false;
    bool InPlace = false;
    bool Check = false;             // report addresses in plain form; write nothing
    bool Recursive = false;         // a directory stands for the pages under it
    bool Quiet = false;             // no warnings, no counts, no list of addresses
    std::vector<std::string> Files; // empty: standard input; "-" is standard input too
};

enum class TCommand { Convert, Help, Version, UsageError };

struct TParsedCommandLine {
    TCommand Command = TCommand::Convert;
    TCliOptions Options;
    std::string Error; // what was wrong, for a usage error
};

// Parses the arguments that follow the program name.
TParsedCommandLine ParseCommandLine(std::span<const std::string_view> arguments);

// The two usage lines, each ending in a line break.
std::string_view UsageText();
// The full --help text.
std::string HelpText();
// The --version text.
std::string VersionText();

} // namespace quillaby::cli
