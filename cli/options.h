// The converter's command line.
#pragma once

#include "cli/pages.h"
#include "convert/charset.h"
#include "convert/convert.h"

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quillaby::cli {

struct TCliOptions {
    TConvertOptions Convert;
    // The encoding of pages that name none; null (auto) reads them as UTF-8.
    // A page's byte-order mark or declaration names its own, which this must
    // not contradict.
    const TWebCharset* Encoding = nullptr;
    bool Count = false;
    bool InPlace = false;
    bool Check = false;             // report addresses in plain form; write nothing
    bool Recursive = false;         // a directory stands for the pages under it
    TPageFilter Pages;              // with Recursive: --exclude and --include
    bool Follow = false;            // with Recursive: follow links to files in the tree
    std::string Output;             // -o: the file the one input's conversion replaces
    bool Quiet = false;             // no warnings, no counts, no list of addresses
    bool Verbose = false;           // tell of each file converted, left as it was or refused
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

// The usage lines, each ending in a line break.
std::string_view UsageText();
// The full --help text.
std::string HelpText();
// The --version text.
std::string VersionText();

} // namespace quillaby::cli
