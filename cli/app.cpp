#include "cli/app.h"

#include "cli/address_report.h"
#include "cli/inputkind.h"
#include "cli/options.h"
#include "cli/pageencoding.h"
#include "cli/pages.h"
#include "cli/stream.h"
#include "files/descriptor.h"
#include "files/replacefile.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <fcntl.h>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace quillaby::cli {

namespace {

constexpr std::string_view kProgram = "quillaby-convert: ";
constexpr std::string_view kStandardInput = "(standard input)";

// Converted text kept in memory, at most, before it is written: a page
// longer than this is converted a second time when it changes.
constexpr std::size_t kMaxKept = 4 * 1024 * 1024;

// Where an address was left, as the warnings say it.
std::string_view WhereText(TPlainIn where) {
    switch (where) {
    case TPlainIn::Tag:
        return "in a tag";
    case TPlainIn::Script:
        return "in a script";
    case TPlainIn::Style:
        return "in a style sheet";
    case TPlainIn::RawText:
        return "in raw text";
    case TPlainIn::Comment:
        return "in a comment";
    case TPlainIn::Instruction:
        return "in a processing instruction";
    case TPlainIn::Cdata:
        return "in a CDATA section";
    case TPlainIn::Template:
        return "in a template expression";
    case TPlainIn::InvalidJson:
        return "in JSON that does not parse";
    case TPlainIn::LongJson:
        return "in a JSON block too long to convert";
    case TPlainIn::AttributeValue:
        return "in an attribute value";
    }
    return "";
}

// The bytes of an input read before its encoding is decided.
struct THead {
    std::string Bytes;
    bool Complete = false; // the input ends in them
};

// The number of bytes from offset on in the file at fd that equal data, or -1
// with errno set when the file cannot be read.
std::ptrdiff_t SameAsFile(int fd, std::uint64_t offset, std::string_view data) {
    char buffer[16 * 1024];
    std::size_t same = 0;
    while (same < data.size()) {
        const ssize_t got = ::pread(fd, buffer, std::min(sizeof buffer, data.size() - same),
                                    static_cast<off_t>(offset + same));
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            return -1;
        }
        const auto n = static_cast<std::size_t>(got);
        const auto differ = std::mismatch(buffer, buffer + n, data.data() + same);
        same += static_cast<std::size_t>(differ.first - buffer);
        if (differ.first != buffer + n || n == 0) {
            break;
        }
    }
    return static_cast<std::ptrdiff_t>(same);
}

// Takes a file's converted text and compares it with the file as it is.
// While the two agree nothing is kept; from the first difference on the text
// is kept in memory, up to kMaxKept bytes (Write then fails with errno 0).
class TChangeSink final : public TByteSink {
public:
    explicit TChangeSink(int fd) : fd_(fd) {}

    bool Write(std::string_view data) override {
        if (!differs_) {
            const std::ptrdiff_t same = SameAsFile(fd_, matched_, data);
            if (same < 0) {
                readError_ = errno;
                return false;
            }
            matched_ += static_cast<std::size_t>(same);
            if (static_cast<std::size_t>(same) == data.size()) {
                return true;
            }
            differs_ = true;
            data.remove_prefix(static_cast<std::size_t>(same));
        }
        if (kept_.size() + data.size() > kMaxKept) {
            tooLong_ = true;
            errno = 0;
            return false;
        }
        kept_.append(data);
        return true;
    }

    // Whether the text differs from the file of size bytes.
    bool Differs(std::uint64_t size) const { return differs_ || matched_ != size; }
    bool TooLong() const { return tooLong_; }
    int ReadError() const { return readError_; }

    // Writes the converted text to out: the part that equals the file copied
    // from it, then the rest.
    bool WriteTo(int out) const {
        char buffer[64 * 1024];
        for (std::uint64_t copied = 0; copied < matched_;) {
            const ssize_t got =
                ::pread(fd_, buffer, std::min<std::uint64_t>(sizeof buffer, matched_ - copied),
                        static_cast<off_t>(copied));
            if (got < 0 && errno == EINTR) {
                continue;
            }
            if (got <= 0) {
                if (got == 0) {
                    errno = EIO; // the file got shorter meanwhile
                }
                return false;
            }
            if (!files::WriteAll(out, std::string_view(buffer, static_cast<std::size_t>(got)))) {
                return false;
            }
            copied += static_cast<std::uint64_t>(got);
        }
        return files::WriteAll(out, kept_);
    }

private:
    int fd_;
    std::uint64_t matched_ = 0;
    bool differs_ = false;
    bool tooLong_ = false;
    int readError_ = 0;
    std::string kept_;
};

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
                const std::vector<std::string> pages = FindPages(file, options_.Pages, errors);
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
        if (options_.InPlace && (options_.Verbose || options_.Count) && !options_.Quiet) {
            streams_.Err << converted_ << (converted_ == 1 ? " file" : " files") << " converted, "
                         << unchanged_ << " already done, " << notConverted_ << " not converted\n";
        }
        return status_;
    }

private:
    void Process(const std::string& file) {
        const std::size_t failures = failures_;
        if (options_.Check) {
            CheckFile(file);
        } else if (options_.InPlace) {
            ConvertInPlace(file);
        } else if (file == "-") {
            ConvertStandardInput();
        } else {
            ConvertFile(file);
        }
        if (failures_ != failures) {
            ++notConverted_;
        }
    }

    void Failed(int status) {
        ++failures_;
        if (status_ == kExitOk || status == kExitInvalidInput) {
            status_ = status;
        }
    }

    void ReportSystemError(std::string_view name, int error) {
        streams_.Err << kProgram << QuotedName(name) << ": " << ErrorText(error) << '\n';
        Failed(kExitFileError);
    }

    void ReportInvalid(std::string_view name, const TStreamResult& result, bool partial,
                       const TPageEncoding& encoding) {
        const std::string_view charset = encoding.Charset->Name;
        streams_.Err << kProgram << QuotedName(name) << ": ";
        if (result.Status == TStreamStatus::Inexact) {
            streams_.Err << charset << " text written again would not give the same bytes at "
                         << "byte offset " << result.Offset
                         << ", so it cannot be converted exactly";
        } else {
            streams_.Err << "not valid " << charset << " at byte offset " << result.Offset;
            if (!encoding.UnknownLabel.empty()) {
                streams_.Err << " (it declares \"" << encoding.UnknownLabel
                             << "\", an encoding browsers do not know)";
            }
        }
        if (partial) {
            streams_.Err << "; the output is incomplete";
        }
        streams_.Err << '\n';
        Failed(kExitInvalidInput);
    }

    // Reports a conversion that did not end well; true when it did.
    bool Report(std::string_view name, const TStreamResult& result, std::string_view outName,
                bool partial, const TPageEncoding& encoding) {
        switch (result.Status) {
        case TStreamStatus::Ok:
            return true;
        case TStreamStatus::InvalidInput:
        case TStreamStatus::Inexact:
            ReportInvalid(name, result, partial, encoding);
            break;
        case TStreamStatus::Malformed:
            streams_.Err << kProgram << QuotedName(name) << ": " << result.Malformed
                         << " at byte offset " << result.Offset << " (" << result.Reason << ")"
                         << (partial ? "; the output is incomplete" : "; left as it is") << '\n';
            Failed(kExitInvalidInput);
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

    // Reads the first bytes of an input, where its encoding is declared; a
    // regular file's without moving its offset.
    std::optional<THead> ReadHead(std::string_view name, int fd, bool seekable) {
        THead head;
        head.Bytes.resize(kPrescanLength);
        std::size_t n = 0;
        while (n < kPrescanLength) {
            char* const at = head.Bytes.data() + n;
            const ssize_t got = seekable
                                    ? ::pread(fd, at, kPrescanLength - n, static_cast<off_t>(n))
                                    : ::read(fd, at, kPrescanLength - n);
            if (got < 0 && errno == EINTR) {
                continue;
            }
            if (got < 0) {
                ReportSystemError(name, errno);
                return std::nullopt;
            }
            if (got == 0) {
                head.Complete = true;
                break;
            }
            n += static_cast<std::size_t>(got);
        }
        head.Bytes.resize(n);
        return head;
    }

    // Reads an input's head and decides from it the encoding the input is
    // read and written in; nothing, with the error or the refusal reported,
    // when it is not to be converted.
    std::optional<TPageEncoding> Begin(std::string_view name, int fd, bool seekable, THead& head) {
        std::optional<THead> read = ReadHead(name, fd, seekable);
        if (!read) {
            return std::nullopt;
        }
        head = std::move(*read);
        kind_ = KindOfInput(name == kStandardInput ? "-" : name, head.Bytes);
        if (kind_ == TInputKind::Binary) {
            if (options_.Verbose && !options_.Quiet) {
                streams_.Err << QuotedName(name) << ": skipped, not text\n";
            }
            return std::nullopt;
        }
        TPageEncoding encoding = DecidePageEncoding(head.Bytes, head.Complete, options_.Encoding);
        if (encoding.Charset == nullptr) {
            streams_.Err << kProgram << QuotedName(name) << ": " << encoding.Refusal << '\n';
            Failed(kExitInvalidInput);
            return std::nullopt;
        }
        return encoding;
    }

    // With --verbose: what became of one input.
    void Tell(std::string_view name, std::string_view what, const TPageEncoding& encoding) {
        if (!options_.Verbose || options_.Quiet) {
            return;
        }
        if (kind_ == TInputKind::Text && what != "checked") {
            what = "left as it is, text that is not a page, a feed or JSON";
        }
        streams_.Err << QuotedName(name) << ": " << what;
        if (encoding.Charset->Kind != TCharsetKind::Utf8) {
            streams_.Err << " (" << encoding.Charset->Name << ')';
        }
        streams_.Err << '\n';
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
            streams_.Err << QuotedName(name) << ':' << found.Line << ':' << found.Column
                         << ": warning: address in plain form";
            if (found.Where) {
                streams_.Err << ' ' << WhereText(*found.Where);
            }
            streams_.Err << ": " << found.Address << '\n';
        }
        if (warnings.Total > warnings.Shown.size()) {
            streams_.Err << QuotedName(name)
                         << ": warning: " << warnings.Total - warnings.Shown.size()
                         << " more addresses in plain form\n";
        }
        if (options_.Count) {
            streams_.Err << result.Consumed << " characters\n";
        }
    }

    // Converts an input of the kind Begin found.
    TStreamResult ConvertKind(TByteSource& source, TByteSink& sink, const TWebCharset& charset,
                              TPlainAddressReport* report) const {
        return kind_ == TInputKind::Page
                   ? ConvertInput(source, sink, options_, charset, report)
                   : ConvertData(kind_, source, sink, options_, charset, report);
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
        streams_.Err << kProgram << QuotedName(name) << ": input file is output file\n";
        Failed(kExitFileError);
        return true;
    }

    void ConvertStandardInput() {
        if (IsOutput(kStandardInput, streams_.InFd)) {
            return;
        }
        THead head;
        const std::optional<TPageEncoding> encoding =
            Begin(kStandardInput, streams_.InFd, false, head);
        if (!encoding) {
            return;
        }
        TFdSource rest(streams_.InFd);
        TPrefixedSource source(head.Bytes, head.Complete ? nullptr : &rest);
        TWarnings warnings;
        TPlainAddressReport report = NewReport(warnings);
        const TStreamResult result = ConvertKind(source, streams_.Out, *encoding->Charset, &report);
        if (Report(kStandardInput, result, "standard output", true, *encoding)) {
            Tell(kStandardInput, "converted", *encoding);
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
            streams_.Err << kProgram << QuotedName(file) << ": " << ErrorText(EISDIR);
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

    // Checks a regular file whole and goes back to its start. UTF-8 is
    // checked through a mapping of the file, which copies none of its bytes.
    bool Check(const std::string& file, int fd, const TPageEncoding& encoding) {
        std::optional<TStreamResult> mapped;
        struct stat info {};
        if (encoding.Charset->Kind == TCharsetKind::Utf8 && ::fstat(fd, &info) == 0) {
            mapped = CheckMappedUtf8(fd, static_cast<std::uint64_t>(info.st_size));
        }
        TFdSource source(fd);
        const TStreamResult checked = mapped ? *mapped : CheckInput(source, *encoding.Charset);
        if (!Report(file, checked, file, false, encoding)) {
            return false;
        }
        if (kind_ == TInputKind::Json || kind_ == TInputKind::Feed) {
            // Nothing is written of JSON that does not parse, or of a feed
            // that is not well-formed.
            if (::lseek(fd, 0, SEEK_SET) != 0) {
                ReportSystemError(file, errno);
                return false;
            }
            TNullSink none;
            TFdSource again(fd);
            if (!Report(file, ConvertData(kind_, again, none, options_, *encoding.Charset, nullptr),
                        file, false, encoding)) {
                return false;
            }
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
        if (!fd || IsOutput(file, fd.Get())) {
            return;
        }
        THead head;
        const std::optional<TPageEncoding> encoding = Begin(file, fd.Get(), seekable, head);
        if (!encoding) {
            return;
        }
        // Every byte is valid Windows-1252: only the other encodings are
        // checked first.
        const bool check = seekable && (encoding->Charset->Kind != TCharsetKind::Windows1252 ||
                                        kind_ == TInputKind::Json || kind_ == TInputKind::Feed);
        if (check && !Check(file, fd.Get(), *encoding)) {
            return;
        }
        // A regular file is read from its start; anything else goes on after
        // its head.
        TFdSource rest(fd.Get());
        TPrefixedSource afterHead(head.Bytes, head.Complete ? nullptr : &rest);
        TByteSource& source = seekable ? static_cast<TByteSource&>(rest) : afterHead;
        TWarnings warnings;
        TPlainAddressReport report = NewReport(warnings);
        // The conversion checks again what it converts: a file may change
        // after the check, and then only what was written is known good.
        const TStreamResult result = ConvertKind(source, streams_.Out, *encoding->Charset, &report);
        if (Report(file, result, "standard output", true, *encoding)) {
            Tell(file, "converted", *encoding);
            Finished(file, warnings, result);
        }
    }

    // Replaces a file with its converted text, unless that equals the file:
    // the file is then left as it is, not even touched. The text is compared
    // with the file as it is made, and kept from the first difference on, so
    // that a page is converted once; a page that changes and is longer than
    // kMaxKept is converted again into its replacement.
    void ConvertInPlace(const std::string& file) {
        bool seekable = false;
        const files::TUniqueFd fd = Open(file, seekable);
        if (!fd) {
            return;
        }
        if (!seekable) {
            streams_.Err << kProgram << QuotedName(file)
                         << ": not a regular file, cannot replace it\n";
            Failed(kExitFileError);
            return;
        }
        THead head;
        const std::optional<TPageEncoding> encoding = Begin(file, fd.Get(), true, head);
        if (!encoding) {
            return;
        }
        TWarnings warnings;
        TStreamResult result;
        TChangeSink compared(fd.Get());
        {
            TFdSource source(fd.Get());
            TPlainAddressReport report = NewReport(warnings);
            result = ConvertKind(source, compared, *encoding->Charset, &report);
        }
        const bool again = result.Status == TStreamStatus::WriteError && compared.TooLong();
        if (result.Status == TStreamStatus::WriteError && compared.ReadError() != 0) {
            ReportSystemError(file, compared.ReadError());
            return;
        }
        if (!again && !Report(file, result, file, false, *encoding)) {
            return;
        }
        struct stat info {};
        if (::fstat(fd.Get(), &info) != 0) {
            ReportSystemError(file, errno);
            return;
        }
        if (!again && !compared.Differs(static_cast<std::uint64_t>(info.st_size))) {
            ++unchanged_;
            Tell(file, "already done", *encoding);
            Finished(file, warnings, result);
            return;
        }
        if (again) {
            warnings = {};
        }
        const files::TReplaceError replaced =
            files::ReplaceFile(file, files::TIfMissing::Fail, [&](int out) {
                if (!again) {
                    if (!compared.WriteTo(out)) {
                        ReportSystemError(file, errno);
                        return false;
                    }
                    return true;
                }
                // Input that is not valid stops the conversion, and the file
                // beside it is then removed.
                if (::lseek(fd.Get(), 0, SEEK_SET) != 0) {
                    ReportSystemError(file, errno);
                    return false;
                }
                TFdSource source(fd.Get());
                TFdSink sink(out);
                TPlainAddressReport report = NewReport(warnings);
                result = ConvertKind(source, sink, *encoding->Charset, &report);
                return Report(file, result, file, false, *encoding);
            });
        if (replaced.Failed) {
            ReportReplaceError(file, replaced);
            return;
        }
        ++converted_;
        Tell(file, "converted", *encoding);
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
            streams_.Err << QuotedName(file) << ": ";
            break;
        case TWhere::Folder:
            // The folder refused the new file; the file itself is not the cause.
            streams_.Err << QuotedName(replaced.Folder) << ": cannot replace " << QuotedName(file)
                         << " in it: ";
            break;
        case TWhere::Attributes:
            streams_.Err << QuotedName(file)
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
        bool seekable = false;
        if (file != "-") {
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
        THead head;
        const std::optional<TPageEncoding> encoding = Begin(name, fd, seekable, head);
        if (!encoding) {
            return;
        }
        bool found = false;
        int writeError = 0;
        TPlainAddressReport report([&](const TPlainAddress& address) {
            found = true;
            if (options_.Quiet || writeError != 0) {
                return;
            }
            std::string line = QuotedName(name);
            line += ':' + std::to_string(address.Line) + ':' + std::to_string(address.Column) +
                    ": address in plain form: " + address.Address + '\n';
            if (!streams_.Out.Write(line)) {
                writeError = errno;
            }
        });
        TFdSource rest(fd);
        TPrefixedSource afterHead(head.Bytes, head.Complete ? nullptr : &rest);
        TByteSource& source = seekable ? static_cast<TByteSource&>(rest) : afterHead;
        // A feed's links keep their schemes (convert/feed.h).
        TCliOptions options = options_;
        options.Convert.ConvertLinks = options.Convert.ConvertLinks && kind_ != TInputKind::Feed;
        const TStreamResult result = CheckAddresses(source, options, *encoding->Charset, report);
        if (writeError != 0) {
            ReportSystemError("standard output", writeError);
        }
        if (Report(name, result, name, false, *encoding)) {
            Tell(name, "checked", *encoding);
            if (found) {
                Failed(kExitFound);
            }
        }
    }

    const TCliOptions& options_;
    TStandardStreams streams_;
    int status_ = kExitOk;
    std::size_t failures_ = 0;           // errors reported so far
    std::size_t converted_ = 0;          // --in-place: files replaced
    std::size_t unchanged_ = 0;          // --in-place: files whose text was converted already
    std::size_t notConverted_ = 0;       // inputs that met an error
    TInputKind kind_ = TInputKind::Page; // of the input being read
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
