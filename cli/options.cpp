/*
 * Turns the argument list into a command. Each word is a file, an option with a value (--exclude,
 * --include, --output or -o, --encoding), or a flag from a table shared by long and short forms.
 * An unknown option or a missing value stops parsing at once with a usage error. After every word
 * is read, --help and then --version win over any combination; only then are the combinations
 * checked, each conflict with its own message. The usage and help texts are fixed, and the version
 * comes from a macro the build must define.
 */
#include "cli/options.h"

#include "convert/ascii.h"

#include <algorithm>

#ifndef QUILLABY_VERSION
#error "QUILLABY_VERSION must be defined by the build"
#endif

namespace quillaby::cli {

namespace {

// Folds ASCII case only, for matching "auto". The lengths are compared first, so std::equal never
// reads past the end of b.
bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return ascii::ToLower(x) == ascii::ToLower(y);
           });
}

// Every usage error leaves through here, so the caller gets UsageError, the message and
// default-constructed options, not the ones parsed so far.
TParsedCommandLine Fail(std::string error) {
    TParsedCommandLine result;
    result.Command = TCommand::UsageError;
    result.Error = std::move(error);
    return result;
}

// "--exclude" or "--include" when arg is one of them, alone or with "=" and
// its value; empty otherwise.
std::string_view PatternOption(std::string_view arg) {
    for (const std::string_view name : {"--exclude", "--include"}) {
        if (arg.starts_with(name) && (arg.size() == name.size() || arg[name.size()] == '=')) {
            return name;
        }
    }
    return {};
}

} // namespace

TParsedCommandLine ParseCommandLine(std::span<const std::string_view> arguments) {
    TParsedCommandLine result;
    TCliOptions& options = result.Options;
    bool help = false;
    bool version = false;
    bool optionsEnded = false;
    // The options that take no value, and the letters of their short forms.
    const struct {
        std::string_view Long;
        char Short;
        bool* Flag;
    } flags[] = {
        {"--letters", 0, &options.Convert.ConvertLetters},
        {"--tags", 0, &options.Convert.ConvertTags},
        {"--links", 0, &options.Convert.ConvertLinks},
        {"--templates", 0, &options.Convert.KeepTemplates},
        {"--count", 0, &options.Count},
        {"--in-place", 0, &options.InPlace},
        {"--check", 0, &options.Check},
        {"--recursive", 'r', &options.Recursive},
        {"--follow", 'L', &options.Follow},
        {"--quiet", 'q', &options.Quiet},
        {"--verbose", 'v', &options.Verbose},
        {"--help", 'h', &help},
        {"--version", 'V', &version},
    };
    // Matches either a whole long option or a single letter. Letters arrive one at a time from the
    // short-option loop below. Setting a flag twice has no further effect.
    auto setFlag = [&](std::string_view arg) {
        for (const auto& flag : flags) {
            if (arg == flag.Long || (arg.size() == 1 && arg[0] == flag.Short)) {
                *flag.Flag = true;
                return true;
            }
        }
        return false;
    };
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string_view arg = arguments[i];
        // "-" alone names standard input, and after "--" every word is a file, even one that
        // starts with '-'. Files keep their order, and repeats are kept.
        if (optionsEnded || arg == "-" || !arg.starts_with("-")) {
            options.Files.emplace_back(arg);
            continue;
        }
        if (arg == "--") {
            optionsEnded = true;
        } else if (const std::string_view name = PatternOption(arg); !name.empty()) {
            std::string_view value;
            if (arg == name) {
                if (i + 1 == arguments.size()) {
                    return Fail("option '" + std::string(name) + "' needs a PATTERN");
                }
                value = arguments[++i];
            } else {
                value = arg.substr(name.size() + 1);
            }
            // "--include=" gives an empty value and fails just as a missing one does.
            if (value.empty()) {
                return Fail("option '" + std::string(name) + "' needs a PATTERN");
            }
            (name == "--exclude" ? options.Pages.Exclude : options.Pages.Include)
                .emplace_back(value);
        } else if (arg == "--output" || arg.starts_with("--output=")) {
            // A later --output or -o replaces an earlier one. "--output" as the last word, or
            // "--output=", leaves Output empty, and the test below reports it.
            if (arg.starts_with("--output=")) {
                options.Output = arg.substr(std::string_view("--output=").size());
            } else if (i + 1 < arguments.size()) {
                options.Output = arguments[++i];
            }
            if (options.Output.empty()) {
                return Fail("option '--output' needs a FILE");
            }
        } else if (arg == "--encoding" || arg.starts_with("--encoding=")) {
            std::string_view value;
            if (arg == "--encoding") {
                if (i + 1 == arguments.size()) {
                    return Fail("option '--encoding' needs a value: auto, utf-8, windows-1252 "
                                "or another encoding's name");
                }
                value = arguments[++i];
            } else {
                value = arg.substr(std::string_view("--encoding=").size());
            }
            // "auto" in any case clears an encoding set earlier, so whichever --encoding comes
            // last wins.
            if (EqualsIgnoringCase(value, "auto")) {
                options.Encoding = nullptr;
                continue;
            }
            const TWebCharset* charset = FindWebCharset(value);
            // A name of the Replacement kind is refused like a name FindWebCharset does not know.
            if (charset == nullptr || charset->Kind == TCharsetKind::Replacement) {
                return Fail("unknown encoding '" + std::string(value) +
                            "': use auto, utf-8, windows-1252 or another name browsers know");
            }
            // A charset of the UserDefined kind is replaced by windows-1252; any other known
            // charset is kept as found.
            options.Encoding =
                charset->Kind == TCharsetKind::UserDefined ? &Windows1252Charset() : charset;
        } else if (arg.starts_with("--")) {
            if (!setFlag(arg)) {
                return Fail("unknown option '" + std::string(arg) + "'");
            }
        } else {
            // Short options, one or several letters after one '-' ("-rq");
            // -o takes the rest of the word, or the next one ("-oFILE", "-o FILE").
            for (std::size_t k = 1; k < arg.size(); ++k) {
                // -o ends the letter loop. In "-roFILE", r is set and FILE is the output; in
                // "-ro", the next word is taken even if it starts with '-'.
                if (arg[k] == 'o') {
                    options.Output = k + 1 < arg.size()         ? arg.substr(k + 1)
                                     : i + 1 < arguments.size() ? arguments[++i]
                                                                : std::string_view();
                    if (options.Output.empty()) {
                        return Fail("option '-o' needs a FILE");
                    }
                    break;
                }
                // Each letter is looked up alone, so "-rq" sets both flags. The first unknown
                // letter fails, and the message names only that letter.
                if (!setFlag(arg.substr(k, 1))) {
                    return Fail("unknown option '-" + std::string(1, arg[k]) + "'");
                }
            }
        }
    }
    // Help and version are answered before any combination check, so "--help --check --in-place"
    // prints help. An unknown option anywhere has already failed in the loop, though. Help wins
    // over version.
    if (help) {
        result.Command = TCommand::Help;
        return result;
    }
    if (version) {
        result.Command = TCommand::Version;
        return result;
    }
    // The combination checks run in this order, and only the first conflict found is reported.
    if (options.Check && options.InPlace) {
        return Fail("--check writes nothing: it does not go with --in-place");
    }
    if (options.Quiet && options.Verbose) {
        return Fail("--quiet and --verbose do not go together");
    }
    if (options.Check && options.Count) {
        return Fail("--check converts nothing: it does not go with --count");
    }
    // With -o, at most one file is allowed: "-o out a b" fails, while "-o out" with no file reads
    // standard input.
    if (!options.Output.empty()) {
        if (options.InPlace || options.Check) {
            return Fail("-o writes one conversion to a file: it does not go with --in-place or "
                        "--check");
        }
        if (options.Files.size() > 1) {
            return Fail("-o takes one FILE, or standard input");
        }
    }
    if (!options.Recursive && options.Follow) {
        return Fail("--follow follows the links that --recursive finds");
    }
    if (!options.Recursive && (!options.Pages.Exclude.empty() || !options.Pages.Include.empty())) {
        return Fail("--exclude and --include choose the files of --recursive");
    }
    // --check reads standard input when no file is given, so "--check -r" with no file is refused
    // only here; with --in-place the check below would catch it too.
    if (options.Recursive) {
        if (!options.InPlace && !options.Check) {
            return Fail("--recursive needs --in-place or --check");
        }
        if (options.Files.empty()) {
            return Fail("--recursive needs at least one directory or FILE");
        }
    }
    if (options.InPlace) {
        if (options.Files.empty()) {
            return Fail("--in-place needs at least one FILE");
        }
        // A "-" can only be in Files, since the loop above puts it there as a file.
        if (std::find(options.Files.begin(), options.Files.end(), "-") != options.Files.end()) {
            return Fail("--in-place cannot replace standard input");
        }
    }
    return result;
}

// The four usage forms follow the rules checked above: -o with at most one FILE, --in-place with
// at least one FILE, and --check without --count, --letters, --tags or --templates.
std::string_view UsageText() {
    return "Usage: quillaby-convert [--letters] [--tags] [--links] [--templates]\n"
           "                        [--encoding=ENC] [--count] [-q | -v] [FILE...]\n"
           "       quillaby-convert -o OUTPUT [--letters] [--tags] [--links] [--templates]\n"
           "                        [--encoding=ENC] [--count] [-q | -v] [FILE]\n"
           "       quillaby-convert --in-place [-r [-L] [--exclude=PATTERN] [--include=PATTERN]]\n"
           "                        [--letters] [--tags] [--links] [--templates]\n"
           "                        [--encoding=ENC] [--count] [-q | -v] FILE...\n"
           "       quillaby-convert --check [-r [-L] [--exclude=PATTERN] [--include=PATTERN]]\n"
           "                        [--links] [--encoding=ENC] [-q | -v] [FILE...]\n";
}

// The help is the usage text followed by the description, the options and the exit statuses, the
// last matching TExitStatus in cli/app.h.
std::string HelpText() {
    std::string text(UsageText());
    text += "\n"
            "Rewrites the digits, @ . : ; * , ? and A, and a fixed list of accented\n"
            "letters and signs (é, ü, ñ, £ and others) in web pages as HTML decimal\n"
            "character references (\"@\" becomes \"&#64;\"), so that e-mail addresses\n"
            "and numbers are no longer plain in the source, leaving tags and existing\n"
            "references alone.\n"
            "With no FILE, or when FILE is -, reads standard input. Several FILEs are\n"
            "converted each on its own, one after another on standard output.\n"
            "\n"
            "Each page is read and written in its own encoding, as a browser reads it:\n"
            "its byte-order mark, else its <meta charset> declaration, else UTF-8.\n"
            "\n"
            "  --letters        also convert the ASCII letters outside tags\n"
            "  --tags           do not recognise tags: convert their characters too\n"
            "  --links          convert the whole value of mailto: and tel: links\n"
            "  --templates      leave template expressions as they are: {{ }}, {% %},\n"
            "                   {# #} and <% %>, for the sources of a site generator;\n"
            "                   front matter and raw, comment, translation and\n"
            "                   capture blocks too\n"
            "  --encoding=ENC   encoding of pages that declare none: auto (UTF-8, the\n"
            "                   default), utf-8, windows-1252, latin1, shift_jis, euc-kr\n"
            "                   or any other name browsers know; a page that declares\n"
            "                   another one is not converted\n"
            "  --count          after each input, write \"N characters\" to standard error;\n"
            "                   with --in-place, the number of files converted too\n"
            "  -o, --output=OUTPUT  write the conversion of the one FILE (or standard\n"
            "                   input) to OUTPUT, which it replaces whole once it is\n"
            "                   complete; an OUTPUT that would not change is not touched\n"
            "  --in-place       replace each FILE with its converted text; a file whose\n"
            "                   text is converted already is left untouched\n"
            "  --check          change nothing: list the addresses in plain form in each\n"
            "                   FILE as FILE:LINE:COLUMN, and exit 1 when there are any;\n"
            "                   with --links, mailto: and tel: links in plain form too\n"
            "  -r, --recursive  with --in-place or --check: a directory stands for the\n"
            "                   .html, .htm and .xhtml files under it; symbolic links\n"
            "                   in it are left alone\n"
            "  -L, --follow     with -r: follow the symbolic links to files, as long as\n"
            "                   they lead to a file under the directory given\n"
            "  --exclude=PATTERN  with -r: leave out the files and directories that the\n"
            "                   shell pattern names, by their path under the directory\n"
            "                   given or by their name (\"drafts\", \"*.tmpl.html\")\n"
            "  --include=PATTERN  with -r: take the files that the pattern names too\n"
            "                   (\"*.xml\" for feeds and sitemaps)\n"
            "  -q, --quiet      no warnings, no counts, no list of addresses\n"
            "  -v, --verbose    tell what became of each file, and with --in-place how\n"
            "                   many files were converted and how many were done already\n"
            "  -h, --help       show this help and exit\n"
            "  -V, --version    show the version and exit\n"
            "\n"
            "Addresses still in plain form after converting are reported on standard\n"
            "error with file, line and column.\n"
            "\n"
            "Exit status: 0 on success; 1 when a file cannot be read or written, or\n"
            "when --check finds an address in plain form; 2 for a usage error, or for\n"
            "a page that is not valid in its encoding or cannot be converted exactly\n"
            "in it. When several happen, 2 wins over 1.\n";
    return text;
}

// QUILLABY_VERSION must expand to a string literal for this concatenation to compile; the #error
// above stops a build that leaves it undefined.
std::string VersionText() {
    return "quillaby-convert " QUILLABY_VERSION "\n";
}

} // namespace quillaby::cli
