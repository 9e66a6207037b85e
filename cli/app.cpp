#include "cli/app.h"

#include "cli/address_report.h"
#include "cli/options.h"
#include "cli/pages.h"
#include "cli/stream.h"
#include "files/descriptor.h"
#include "files/replacefile.h"

#include <cerrno>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace quillaby::cli {

namespace {

constexpr std::string_view kProgram = "quillaby-convert: ";
constexpr std::string_view kStandardInput = "(standard input)";

std::string_view EncodingName(TEncoding encoding) {
    return encoding == TEncoding::Utf8 ? "UTF-8" : "Windows-1252";
}

class TConverter {
public:
    TConverter(const TCliOptions& options, TStandardStreams streams)
        : options_(options), streams_(streams) {}

    int Run() {
        if (options_.Files.empty()) {
            Process("-");
        }
        for (const std::string& file : options_.Files) {
            struct stat info {};
            if (options_.Recursive && file != "-" && ::stat(file.c_str(), &info) == 0 &&
                S_ISDIR(info.st_mode)) {
                std::vector<TWalkError> errors;
                const std::vector<std::string> pages = FindPages(file, errors);
                for (const TWalkError& error : errors) {
                    ReportSystemError(error.Path, error.Error);
                }
                for (const std::string& page : pages) {
                    Process(page);
                }
            } else {
                Process(file);
            }
        }
        return status_;
    }

private:
    void Process(const std::string& file) {
        if (options_.Check) {
            CheckFile(file);
        } else if (options_.InPlace) {
            ConvertInPlace(file);
        } else if (file == "-") {
            ConvertStandardInput();
        } else {
            ConvertFile(file);
        }
    }

    void Failed(int status) {
        if (status_ == kExitOk || status == kExitInvalidInput) {
            status_ = status;
        }
    }

    void ReportSystemError(std::string_view name, int error) {
        streams_.Err << kProgram << name << ": " << ErrorText(error) << '\n';
        Failed(kExitFileError);
    }

    void ReportInvalid(std::string_view name, const TStreamResult& result, bool partial) {
        streams_.Err << kProgram << name << ": not valid " << EncodingName(options_.Encoding)
                     << " at byte offset " << result.Offset;
        if (partial) {
            streams_.Err << "; the output is incomplete";
        }
        streams_.Err << '\n';
        Failed(kExitInvalidInput);
    }

    // Reports a conversion that did not end well; true when it did.
    bool Report(std::string_view name, const TStreamResult& result, std::string_view outName,
                bool partial) {
        switch (result.Status) {
        case TStreamStatus::Ok:
            return true;
        case TStreamStatus::InvalidInput:
            ReportInvalid(name, result, partial);
            break;
        case TStreamStatus::ReadError:
            ReportSystemError(name, result.Error);
            break;
        case TStreamStatus::WriteError:
            ReportSystemError(outName, result.Error);
            break;
        }
        return false;
    }

    // Addresses left in plain form by one conversion: the first ones with
    // their place, the rest counted.
    struct TWarnings {
        static constexpr std::size_t kMaxShown = 100;
        std::vector<TPlainAddress> Shown;
        std::size_t Total = 0;
    };

    TPlainAddressReport NewReport(TWarnings& warnings) const {
        return TPlainAddressReport([&warnings](const TPlainAddress& found) {
            if (warnings.Shown.size() < TWarnings::kMaxShown) {
                warnings.Shown.push_back(found);
            }
            ++warnings.Total;
        });
    }

    void Finished(std::string_view name, const TWarnings& warnings, const TStreamResult& result) {
        if (options_.Quiet) {
            return;
        }
        for (const TPlainAddress& found : warnings.Shown) {
            streams_.Err << name << ':' << found.Line << ':' << found.Column
                         << ": warning: address in plain form: " << found.Address << '\n';
        }
        if (warnings.Total > warnings.Shown.size()) {
            streams_.Err << name << ": warning: " << warnings.Total - warnings.Shown.size()
                         << " more addresses in plain form\n";
        }
        if (options_.Count) {
            streams_.Err << result.Consumed << " characters\n";
        }
    }

    // Output appended to the file being read would be read again, without
    // end. True, with the error reported, when fd is that file.
    bool IsOutput(std::string_view name, int fd) {
        struct stat in {};
        struct stat out {};
        if (streams_.OutFd < 0 || ::fstat(fd, &in) != 0 || ::fstat(streams_.OutFd, &out) != 0) {
            return false;
        }
        if (!S_ISREG(in.st_mode) || in.st_dev != out.st_dev || in.st_ino != out.st_ino ||
            in.st_size == 0) {
            return false;
        }
        streams_.Err << kProgram << name << ": input file is output file\n";
        Failed(kExitFileError);
        return true;
    }

    void ConvertStandardInput() {
        if (IsOutput(kStandardInput, streams_.InFd)) {
            return;
        }
        TFdSource source(streams_.InFd);
        TWarnings warnings;
        TPlainAddressReport report = NewReport(warnings);
        const TStreamResult result = ConvertInput(source, streams_.Out, options_, &report);
        if (Report(kStandardInput, result, "standard output", true)) {
            Finished(kStandardInput, warnings, result);
        }
    }

    // Opens a named file for reading. A regular file is checked whole before
    // anything of it is written; anything else (a pipe, a terminal) can be
    // read only once and is treated as standard input is. --in-place, which
    // takes only a regular file, opens without waiting for the other end of a
    // named pipe (O_NONBLOCK changes nothing for a regular file).
    files::TUniqueFd Open(const std::string& file, bool& seekable) {
        const int noWait = options_.InPlace ? O_NONBLOCK : 0;
        files::TUniqueFd fd(::open(file.c_str(), O_RDONLY | O_NOCTTY | O_CLOEXEC | noWait));
        if (!fd) {
            ReportSystemError(file, errno);
            return fd;
        }
        struct stat info {};
        if (::fstat(fd.Get(), &info) != 0) {
            ReportSystemError(file, errno);
            return files::TUniqueFd();
        }
        if (S_ISDIR(info.st_mode)) {
            streams_.Err << kProgram << file << ": " << ErrorText(EISDIR);
            if (options_.InPlace || options_.Check) {
                streams_.Err << " (-r reads the pages in it)";
            }
            streams_.Err << '\n';
            Failed(kExitFileError);
            return files::TUniqueFd();
        }
        seekable = S_ISREG(info.st_mode);
        return fd;
    }

    // Checks a regular file whole and goes back to its start.
    bool Check(const std::string& file, int fd) {
        TFdSource source(fd);
        const TStreamResult checked = CheckInput(source, options_.Encoding);
        if (!Report(file, checked, file, false)) {
            return false;
        }
        if (::lseek(fd, 0, SEEK_SET) != 0) {
            ReportSystemError(file, errno);
            return false;
        }
        return true;
    }

    void ConvertFile(const std::string& file) {
        bool seekable = false;
        const files::TUniqueFd fd = Open(file, seekable);
        // Every byte is valid Windows-1252: only UTF-8 is checked first.
        const bool check = seekable && options_.Encoding == TEncoding::Utf8;
        if (!fd || IsOutput(file, fd.Get()) || (check && !Check(file, fd.Get()))) {
            return;
        }
        TFdSource source(fd.Get());
        TWarnings warnings;
        TPlainAddressReport report = NewReport(warnings);
        const TStreamResult result = ConvertInput(source, streams_.Out, options_, &report, check);
        if (Report(file, result, "standard output", !seekable)) {
            Finished(file, warnings, result);
        }
    }

    void ConvertInPlace(const std::string& file) {
        bool seekable = false;
        const files::TUniqueFd fd = Open(file, seekable);
        if (!fd) {
            return;
        }
        if (!seekable) {
            streams_.Err << kProgram << file << ": not a regular file, cannot replace it\n";
            Failed(kExitFileError);
            return;
        }
        // Input that is not valid stops the conversion, and the file beside
        // it is then removed: the file itself is not checked first.
        TWarnings warnings;
        TPlainAddressReport report = NewReport(warnings);
        TStreamResult result;
        const files::TReplaceError replaced =
            files::ReplaceFile(file, files::TIfMissing::Fail, [&](int out) {
                TFdSource source(fd.Get());
                TFdSink sink(out);
                result = ConvertInput(source, sink, options_, &report);
                return Report(file, result, file, false);
            });
        if (replaced.Failed) {
            ReportReplaceError(file, replaced);
            return;
        }
        Finished(file, warnings, result);
    }

    void ReportReplaceError(const std::string& file, const files::TReplaceError& replaced) {
        using TWhere = files::TReplaceError::TWhere;
        if (replaced.Error == 0) {
            return; // the conversion reported it
        }
        streams_.Err << kProgram;
        switch (replaced.Where) {
        case TWhere::File:
            streams_.Err << file << ": ";
            break;
        case TWhere::Folder:
            // The folder refused the new file; the file itself is not the cause.
            streams_.Err << replaced.Folder << ": cannot replace " << file << " in it: ";
            break;
        case TWhere::Attributes:
            streams_.Err << file
                         << ": cannot give the new file its access control list or attributes: ";
            break;
        }
        streams_.Err << ErrorText(replaced.Error) << '\n';
        Failed(kExitFileError);
    }

    // Lists the addresses in plain form in one input as it is, on standard
    // output, and changes nothing.
    void CheckFile(const std::string& file) {
        files::TUniqueFd opened;
        int fd = streams_.InFd;
        std::string_view name = kStandardInput;
        if (file != "-") {
            bool seekable = false;
            opened = Open(file, seekable);
            if (!opened) {
                return;
            }
            fd = opened.Get();
            name = file;
        }
        if (IsOutput(name, fd)) {
            return;
        }
        bool found = false;
        int writeError = 0;
        TPlainAddressReport report([&](const TPlainAddress& address) {
            found = true;
            if (options_.Quiet || writeError != 0) {
                return;
            }
            std::string line(name);
            line += ':' + std::to_string(address.Line) + ':' + std::to_string(address.Column) +
                    ": address in plain form: " + address.Address + '\n';
            if (!streams_.Out.Write(line)) {
                writeError = errno;
            }
        });
        TFdSource source(fd);
        const TStreamResult result = CheckAddresses(source, options_, report);
        if (writeError != 0) {
            ReportSystemError("standard output", writeError);
        }
        if (Report(name, result, name, false) && found) {
            Failed(kExitFound);
        }
    }

    const TCliOptions& options_;
    TStandardStreams streams_;
    int status_ = kExitOk;
};

} // namespace

int RunConverter(std::span<const std::string_view> arguments, TStandardStreams streams) {
    const TParsedCommandLine parsed = ParseCommandLine(arguments);
    switch (parsed.Command) {
    case TCommand::Help: {
        const std::string help = HelpText();
        if (!streams.Out.Write(help)) {
            streams.Err << kProgram << "standard output: " << ErrorText(errno) << '\n';
            return kExitFileError;
        }
        return kExitOk;
    }
    case TCommand::Version: {
        const std::string version = VersionText();
        if (!streams.Out.Write(version)) {
            streams.Err << kProgram << "standard output: " << ErrorText(errno) << '\n';
            return kExitFileError;
        }
        return kExitOk;
    }
    case TCommand::UsageError:
        streams.Err << kProgram << parsed.Error << '\n' << UsageText();
        return kExitUsage;
    case TCommand::Convert:
        break;
    }
    return TConverter(parsed.Options, streams).Run();
}

} // namespace quillaby::cli
