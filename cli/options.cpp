#include "cli/options.h"

#include <algorithm>
#include <cctype>

#ifndef QUILLABY_VERSION
#error "QUILLABY_VERSION must be defined by the build"
#endif

namespace quillaby::cli {

namespace {

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

TParsedCommandLine Fail(std::string error) {
    TParsedCommandLine result;
    result.Command = TCommand::UsageError;
    result.Error = std::move(error);
    return result;
}

} // namespace

TParsedCommandLine ParseCommandLine(std::span<const std::string_view> arguments) {
    TParsedCommandLine result;
    TCliOptions& options = result.Options;
    bool help = false;
    bool version = false;
    bool optionsEnded = false;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string_view arg = arguments[i];
        if (optionsEnded || arg == "-" || !arg.starts_with("-")) {
            options.Files.emplace_back(arg);
            continue;
        }
        if (arg == "--") {
            optionsEnded = true;
        } else if (arg == "--letters") {
            options.Convert.ConvertLetters = true;
        } else if (arg == "--tags") {
            options.Convert.ConvertTags = true;
        } else if (arg == "--count") {
            options.Count = true;
        } else if (arg == "--in-place") {
            options.InPlace = true;
        } else if (arg == "--help") {
            help = true;
        } else if (arg == "--version") {
            version = true;
        } else if (arg == "--encoding" || arg.starts_with("--encoding=")) {
            std::string_view value;
            if (arg == "--encoding") {
                if (i + 1 == arguments.size()) {
                    return Fail("option '--encoding' needs a value: utf-8 or windows-1252");
                }
                value = arguments[++i];
            } else {
                value = arg.substr(std::string_view("--encoding=").size());
            }
            if (EqualsIgnoringCase(value, "utf-8")) {
                options.Encoding = TEncoding::Utf8;
            } else if (EqualsIgnoringCase(value, "windows-1252")) {
                options.Encoding = TEncoding::Windows1252;
            } else {
                return Fail("unknown encoding '" + std::string(value) +
                            "': use utf-8 or windows-1252");
            }
        } else {
            return Fail("unknown option '" + std::string(arg) + "'");
        }
    }
    if (help) {
        result.Command = TCommand::Help;
        return result;
    }
    if (version) {
        result.Command = TCommand::Version;
        return result;
    }
    if (options.InPlace) {
        if (options.Files.empty()) {
            return Fail("--in-place needs at least one FILE");
        }
        if (std::find(options.Files.begin(), options.Files.end(), "-") != options.Files.end()) {
            return Fail("--in-place cannot replace standard input");
        }
    }
    return result;
}

std::string_view UsageText() {
    return "Usage: quillaby-convert [--letters] [--tags] [--encoding=utf-8|windows-1252] "
           "[--count] [FILE...]\n"
           "       quillaby-convert --in-place [--letters] [--tags] [--encoding=...] FILE...\n";
}

std::string HelpText() {
    std::string text(UsageText());
    text += "\n"
            "Rewrites e-mail addresses, digits, some punctuation and a fixed list of\n"
            "accented letters in web pages as HTML decimal character references\n"
            "(\"@\" becomes \"&#64;\"), leaving tags and existing references alone.\n"
            "With no FILE, or when FILE is -, reads standard input. Several FILEs are\n"
            "converted each on its own, one after another on standard output.\n"
            "\n"
            "  --letters        also convert the ASCII letters outside tags\n"
            "  --tags           do not recognise tags: convert their characters too\n"
            "  --encoding=ENC   encoding of input and output: utf-8 (default) or\n"
            "                   windows-1252\n"
            "  --count          after each input, write \"N characters\" to standard error\n"
            "  --in-place       replace each FILE with its converted text\n"
            "  --help           show this help and exit\n"
            "  --version        show the version and exit\n"
            "\n"
            "Addresses still in plain form after converting (outside script and style\n"
            "content) are reported on standard error with file and line.\n"
            "\n"
            "Exit status: 0 on success, 1 when a file cannot be read or written,\n"
            "2 for input not valid in the encoding or a usage error.\n";
    return text;
}

std::string VersionText() {
    return "quillaby-convert " QUILLABY_VERSION "\n";
}

} // namespace quillaby::cli
