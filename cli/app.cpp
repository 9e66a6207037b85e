#include "cli/app.h"

#include "cli/address_scan.h"
#include "cli/options.h"
#include "cli/replace.h"
#include "cli/stream.h"

#include <cerrno>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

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
            ConvertStandardInput();
        }
        for (const std::string& file : options_.Files) {
            if (options_.InPlace) {
                ConvertInPlace(file);
            } else if (file == "-") {
                ConvertStandardInput();
            } else {
                ConvertFile(file);
            }
        }
        return status_;
    }

private:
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

    void Finished(std::string_view name, const TPlainAddressScanner& scanner,
                  const TStreamResult& result) {
        for (const TPlainAddress& found : scanner.Found()) {
            streams_.Err << name << ':' << found.Line
                         << ": warning: address in plain form: " << found.Address << '\n';
        }
        if (scanner.Total() > scanner.Found().size()) {
            streams_.Err << name << ": warning: " << scanner.Total() - scanner.Found().size()
                         << " more addresses in plain form\n";
        }
        if (options_.Count) {
            streams_.Err << result.Consumed << " characters\n";
        }
    }

    TPlainAddressScanner NewScanner() const {
        return TPlainAddressScanner(!options_.Convert.ConvertTags);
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
        TPlainAddressScanner scanner = NewScanner();
        const TStreamResult result = ConvertInput(source, streams_.Out, options_, &scanner);
        if (Report(kStandardInput, result, "standard output", true)) {
            Finished(kStandardInput, scanner, result);
        }
    }

    // Opens a named file for reading. A regular file is checked whole before
    // anything of it is written; anything else (a pipe, a terminal) can be
    // read only once and is treated as standard input is.
    TUniqueFd Open(const std::string& file, bool& seekable) {
        TUniqueFd fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
        if (!fd) {
            ReportSystemError(file, errno);
            return fd;
        }
        struct stat info {};
        if (::fstat(fd.Get(), &info) != 0) {
            ReportSystemError(file, errno);
            return TUniqueFd();
        }
        if (S_ISDIR(info.st_mode)) {
            ReportSystemError(file, EISDIR);
            return TUniqueFd();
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
        const TUniqueFd fd = Open(file, seekable);
        if (!fd || IsOutput(file, fd.Get()) || (seekable && !Check(file, fd.Get()))) {
            return;
        }
        TFdSource source(fd.Get());
        TPlainAddressScanner scanner = NewScanner();
        const TStreamResult result = ConvertInput(source, streams_.Out, options_, &scanner);
        if (Report(file, result, "standard output", !seekable)) {
            Finished(file, scanner, result);
        }
    }

    void ConvertInPlace(const std::string& file) {
        bool seekable = false;
        const TUniqueFd fd = Open(file, seekable);
        if (!fd) {
            return;
        }
        if (!seekable) {
            streams_.Err << kProgram << file << ": not a regular file, cannot replace it\n";
            Failed(kExitFileError);
            return;
        }
        if (!Check(file, fd.Get())) {
            return;
        }
        TPlainAddressScanner scanner = NewScanner();
        TStreamResult result;
        const TReplaceError replaced = ReplaceFile(file, [&](TByteSink& sink) {
            TFdSource source(fd.Get());
            result = ConvertInput(source, sink, options_, &scanner);
            return Report(file, result, file, false);
        });
        if (replaced.Failed) {
            if (!replaced.Path.empty()) {
                ReportSystemError(replaced.Path, replaced.Error);
            }
            return;
        }
        Finished(file, scanner, result);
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
