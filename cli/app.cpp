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
#include <functional>
#include <memory>
#include <new>
#include <optional>
#include <sstream>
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

// The new files of --in-place made durable together, at most.
constexpr std::size_t kBatch = 256;

// Where an address was left, as the warnings say it: in template code, the
// code that it names.
std::string WhereText(TPlainIn where, std::string_view code) {
    if (where == TPlainIn::Template && !code.empty()) {
        return "in the " + std::string(code);
    }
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

// Passes a conversion on to another sink and compares it with a file: Same
// tells, once it is written whole, whether it equals the file.
class TSameSink final : public TByteSink {
public:
    TSameSink(TByteSink& out, int file) : out_(out), file_(file), same_(file >= 0) {}

    bool Write(std::string_view data) override {
        if (same_) {
            const std::ptrdiff_t equal = SameAsFile(file_, written_, data);
            same_ = equal == static_cast<std::ptrdiff_t>(data.size());
        }
        written_ += data.size();
        return out_.Write(data);
    }

    bool Same() const {
        struct stat info {};
        return same_ && ::fstat(file_, &info) == 0 &&
               static_cast<std::uint64_t>(info.st_size) == written_;
    }

private:
    TByteSink& out_;
    int file_;
    bool same_;
    std::uint64_t written_ = 0;
};

// Sends what is written to a stream to another buffer while it lives.
class TRedirected {
public:
    TRedirected(std::ostream& stream, std::streambuf* to)
        : stream_(stream), before_(stream.rdbuf(to)) {}
    ~TRedirected() { stream_.rdbuf(before_); }
    TRedirected(const TRedirected&) = delete;
    TRedirected& operator=(const TRedirected&) = delete;

private:
    std::ostream& stream_;
    std::streambuf* before_;
};

// An input by its name: opened relative to Folder (AT_FDCWD for a path as
// the user gave it) and named Path in messages.
struct TInput {
    int Folder = AT_FDCWD;
    std::string Name;
    std::string Path;
    std::string FolderPath; // --in-place: named when the folder refuses the new file
    bool NoFollow = false;  // Name is the file itself, not a link to follow
};

class TConverter final : private TPageVisitor {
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
                WalkPages(file, options_.Pages, options_.Follow, *this);
            } else {
                Process(file);
            }
        }
        batch_.Commit();
        if (options_.InPlace && (options_.Verbose || options_.Count) && !options_.Quiet) {
            streams_.Err << converted_ << (converted_ == 1 ? " file" : " files") << " converted, "
                         << unchanged_ << " already done, " << inputs_ - converted_ - unchanged_
                         << " not converted\n";
        }
        return status_;
    }

private:
    // An input named on the command line: followed wherever it leads.
    void Process(const std::string& file) {
        if (!options_.InPlace) {
            Process(TInput{AT_FDCWD, file, file, {}, false});
            return;
        }
        files::TLocatedFile located = files::LocateFile(file);
        if (located.Error != 0) {
            InOrder([this, file, error = located.Error] { ReportSystemError(file, error); });
            ++inputs_;
            return;
        }
        Process(TInput{located.Folder.Get(), located.Name, file, located.FolderName, true});
    }

    // Runs tell with its messages to standard error.
    void Direct(const std::function<void()>& tell) {
        const TRedirected direct(streams_.Err, errBuffer_);
        tell();
    }

    // Runs tell now, or once the new files that wait before it are in their
    // places, so that what is said keeps the order of the files.
    void InOrder(const std::function<void()>& tell) {
        batch_.Then([this, tell] { Direct(tell); });
    }

    void Process(const TInput& input) {
        ++inputs_;
        try {
            if (options_.Check) {
                CheckFile(input);
            } else if (options_.InPlace) {
                std::stringbuf said;
                {
                    const TRedirected kept(streams_.Err, &said);
                    ConvertInPlace(input);
                }
                if (!said.str().empty()) {
                    InOrder([this, text = said.str()] { streams_.Err << text; });
                }
            } else if (!options_.Output.empty()) {
                ConvertToOutput(input.Path);
            } else if (input.Path == "-") {
                ConvertStandardInput(streams_.Out, "standard output");
            } else {
                ConvertFile(input.Path, streams_.Out, "standard output");
            }
        } catch (const std::bad_alloc&) {
            // What this file took is given back on the way here, the file
            // beside with it: the next file has the memory again.
            const std::string name = input.Path == "-" ? std::string(kStandardInput) : input.Path;
            const char* const what = options_.InPlace ? "left as it was"
                                     : options_.Check ? "not checked to its end"
                                                      : "the output is incomplete";
            Failed(kExitFileError);
            InOrder([this, name, what] {
                streams_.Err << kProgram << QuotedName(name) << ": out of memory; " << what << '\n';
            });
        }
    }

    // The walk's findings.
    void Page(const TFoundPage& page) override {
        Process(TInput{page.Folder, page.Name, page.Path, page.FolderPath, true});
    }

    void Error(const TWalkError& error) override {
        Failed(kExitFileError);
        InOrder([this, error] {
            streams_.Err << kProgram << QuotedName(error.Path) << ": " << error.What;
            if (error.Error != 0) {
                streams_.Err << ": " << ErrorText(error.Error);
            }
            streams_.Err << '\n';
        });
    }

    void LinkLeftAlone(const std::string& path) override {
        if (options_.Verbose && !options_.Quiet) {
            InOrder([this, path] {
                streams_.Err << QuotedName(path) << ": a symbolic link, left alone\n";
            });
        }
    }

    void Failed(int status) {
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
    std::optional<TPageEncoding> OpenInput(std::string_view name, int fd, bool seekable,
                                           THead& head) {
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
        // A feed is XML whatever its name.
        const TMarkup markup = kind_ == TInputKind::Feed ? TMarkup::Xml : MarkupOfName(name);
        TPageEncoding encoding =
            DecidePageEncoding(head.Bytes, head.Complete, options_.Encoding, markup);
        if (encoding.Charset == nullptr) {
            streams_.Err << kProgram << QuotedName(name) << ": " << encoding.Refusal << '\n';
            Failed(kExitInvalidInput);
            return std::nullopt;
        }
        return encoding;
    }

    // With --verbose: what became of one input.
    void TellVerbose(std::string_view name, std::string_view what, const TPageEncoding& encoding,
                     std::string_view more = {}) {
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
        streams_.Err << more << '\n';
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

    void ReportWarnings(std::string_view name, const TWarnings& warnings,
                        const TStreamResult& result) {
        if (options_.Quiet) {
            return;
        }
        for (const TPlainAddress& found : warnings.Shown) {
            streams_.Err << QuotedName(name) << ':' << found.Line << ':' << found.Column;
            if (found.Kind == TReportKind::Unclosed) {
                streams_.Err << ": warning: the " << found.Why
                             << " has no end: left as it is to the end of the file\n";
                continue;
            }
            if (found.Kind == TReportKind::Kept) {
                streams_.Err << ": warning: left as it is, not known to be page text: a "
                             << found.Why << '\n';
                continue;
            }
            streams_.Err << ": warning: address in plain form";
            if (found.Where) {
                streams_.Err << ' ' << WhereText(*found.Where, found.Why);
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

    // Converts an input of the kind OpenInput found.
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

    // Converts standard input to out, named outName in messages; false when
    // that failed (and was reported).
    bool ConvertStandardInput(TByteSink& out, std::string_view outName) {
        const bool toStandardOutput = &out == &streams_.Out;
        if (toStandardOutput && IsOutput(kStandardInput, streams_.InFd)) {
            return false;
        }
        THead head;
        const std::optional<TPageEncoding> encoding =
            OpenInput(kStandardInput, streams_.InFd, false, head);
        if (!encoding) {
            return false;
        }
        TFdSource rest(streams_.InFd);
        TPrefixedSource source(head.Bytes, head.Complete ? nullptr : &rest);
        TWarnings warnings;
        TPlainAddressReport report = NewReport(warnings);
        const TStreamResult result = ConvertKind(source, out, *encoding->Charset, &report);
        if (!Report(kStandardInput, result, outName, toStandardOutput, *encoding)) {
            return false;
        }
        TellVerbose(kStandardInput, "converted", *encoding);
        ReportWarnings(kStandardInput, warnings, result);
        return true;
    }

    // Opens a named file for reading. A regular file is checked whole before
    // anything of it is written; anything else (a pipe, a terminal) can be
    // read only once and is treated as standard input is. --in-place, which
    // takes only a regular file, opens without waiting for the other end of a
    // named pipe (O_NONBLOCK changes nothing for a regular file).
    // info gets the file's state as it was opened.
    files::TUniqueFd Open(const TInput& input, bool& seekable, struct stat& info) {
        const std::string& file = input.Path;
        const int noWait = options_.InPlace ? O_NONBLOCK : 0;
        const int noFollow = input.NoFollow ? O_NOFOLLOW : 0;
        files::TUniqueFd fd(::openat(input.Folder, input.Name.c_str(),
                                     O_RDONLY | O_NOCTTY | O_CLOEXEC | noWait | noFollow));
        if (!fd) {
            ReportSystemError(file, errno);
            return fd;
        }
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

    // Validates a regular file whole in its encoding and goes back to its
    // start. UTF-8 is validated through a mapping of the file, which copies
    // none of its bytes.
    bool Validate(const std::string& file, int fd, const TPageEncoding& encoding) {
        std::optional<TStreamResult> mapped;
        struct stat info {};
        if (encoding.Charset->Kind == TCharsetKind::Utf8 && ::fstat(fd, &info) == 0) {
            mapped = ValidateMappedUtf8(fd, static_cast<std::uint64_t>(info.st_size));
        }
        TFdSource source(fd);
        const TStreamResult checked = mapped ? *mapped : ValidateInput(source, *encoding.Charset);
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

    // Converts a file to out, named outName in messages; false when that
    // failed (and was reported).
    bool ConvertFile(const std::string& file, TByteSink& out, std::string_view outName) {
        const bool toStandardOutput = &out == &streams_.Out;
        bool seekable = false;
        struct stat info {};
        const files::TUniqueFd fd = Open(TInput{AT_FDCWD, file, file, {}, false}, seekable, info);
        if (!fd || (toStandardOutput && IsOutput(file, fd.Get()))) {
            return false;
        }
        THead head;
        const std::optional<TPageEncoding> encoding = OpenInput(file, fd.Get(), seekable, head);
        if (!encoding) {
            return false;
        }
        // Every byte is valid Windows-1252: only the other encodings are
        // checked first.
        const bool check = seekable && (encoding->Charset->Kind != TCharsetKind::Windows1252 ||
                                        kind_ == TInputKind::Json || kind_ == TInputKind::Feed);
        if (check && !Validate(file, fd.Get(), *encoding)) {
            return false;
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
        const TStreamResult result = ConvertKind(source, out, *encoding->Charset, &report);
        if (!Report(file, result, outName, toStandardOutput, *encoding)) {
            return false;
        }
        TellVerbose(file, "converted", *encoding);
        ReportWarnings(file, warnings, result);
        return true;
    }

    // -o: the conversion of one input takes the output file's place once it
    // is whole; an output file that it equals is left untouched.
    void ConvertToOutput(const std::string& file) {
        const std::string& output = options_.Output;
        const files::TUniqueFd old(
            ::open(output.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
        bool same = false;
        const files::TReplaceError replaced =
            files::ReplaceFile(output, files::TIfMissing::Create, [&](int fd) {
                TFdSink written(fd);
                TSameSink compared(written, old ? old.Get() : -1);
                const bool converted = file == "-" ? ConvertStandardInput(compared, output)
                                                   : ConvertFile(file, compared, output);
                same = converted && old && compared.Same();
                return converted && !same;
            });
        if (!same && replaced.Failed) {
            ReportReplaceError(output, replaced);
        }
    }

    // Replaces a file with its converted text, unless that equals the file:
    // the file is then left as it is, not even touched. The text is compared
    // with the file as it is made, and kept from the first difference on, so
    // that a page is converted once; a page that changes and is longer than
    // kMaxKept is converted again into its replacement.
    void ConvertInPlace(const TInput& input) {
        const std::string& file = input.Path;
        bool seekable = false;
        struct stat start {};
        files::TUniqueFd fd = Open(input, seekable, start);
        if (fd && batch_.Waits(start)) {
            // A file met again (through links, with --follow) is read once
            // its new text is in place.
            batch_.Commit();
            fd = Open(input, seekable, start);
        }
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
        const std::optional<TPageEncoding> encoding = OpenInput(file, fd.Get(), true, head);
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
            TellVerbose(file, "already done", *encoding);
            ReportWarnings(file, warnings, result);
            return;
        }
        // What is told of the file once it is in place, when the batch is
        // committed.
        struct TOutcome {
            TWarnings Warnings;
            TStreamResult Result;
        };
        const auto outcome = std::make_shared<TOutcome>();
        if (!again) {
            outcome->Warnings = std::move(warnings);
            outcome->Result = result;
        }
        const auto write = [&](int out) {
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
            TPlainAddressReport report = NewReport(outcome->Warnings);
            outcome->Result = ConvertKind(source, sink, *encoding->Charset, &report);
            return Report(file, outcome->Result, file, false, *encoding);
        };
        // The other names of the old file still lead to it.
        const nlink_t others = start.st_nlink - 1;
        const std::string more =
            others == 0   ? ""
            : others == 1 ? "; its other name keeps the old text"
                          : "; its " + std::to_string(others) + " other names keep the old text";
        batch_.Add(input.Folder, input.Name, input.FolderPath, {fd.Get(), start}, write,
                   [this, file, encoding = *encoding, more,
                    outcome](const files::TReplaceError& replaced) {
                       Direct([&] {
                           if (replaced.Failed) {
                               ReportReplaceError(file, replaced);
                           } else {
                               ++converted_;
                               TellVerbose(file, "converted", encoding, more);
                               ReportWarnings(file, outcome->Warnings, outcome->Result);
                           }
                       });
                   });
    }

    void ReportReplaceError(const std::string& file, const files::TReplaceError& replaced) {
        using TWhere = files::TReplaceError::TWhere;
        if (replaced.Where == TWhere::Changed) {
            streams_.Err << kProgram << QuotedName(file)
                         << ": changed while it was converted; not replaced\n";
            Failed(kExitFileError);
            return;
        }
        if (replaced.Error == 0) {
            return; // the conversion reported it
        }
        streams_.Err << kProgram;
        switch (replaced.Where) {
        case TWhere::File:
        case TWhere::Changed: // told above
            streams_.Err << QuotedName(file) << ": ";
            break;
        case TWhere::Folder:
            // The folder refused the new file; the file itself is not the cause.
            streams_.Err << QuotedName(replaced.Folder) << ": cannot replace " << QuotedName(file)
                         << " in it: ";
            break;
        case TWhere::Owner:
            streams_.Err << QuotedName(file)
                         << ": cannot give the new file the old one's owner, group and mode: ";
            break;
        case TWhere::Attributes:
            if (files::CannotHold(replaced.Error)) {
                streams_.Err << QuotedName(file)
                             << ": the file has an access control list or extended attributes "
                                "that its file system cannot give a new file, not replaced: ";
                break;
            }
            streams_.Err << QuotedName(file)
                         << ": cannot give the new file its access control list or attributes: ";
            break;
        }
        streams_.Err << ErrorText(replaced.Error) << '\n';
        Failed(kExitFileError);
    }

    // Lists the addresses in plain form in one input as it is, on standard
    // output, and changes nothing.
    void CheckFile(const TInput& input) {
        files::TUniqueFd opened;
        int fd = streams_.InFd;
        std::string_view name = kStandardInput;
        bool seekable = false;
        if (input.Path != "-") {
            struct stat info {};
            opened = Open(input, seekable, info);
            if (!opened) {
                return;
            }
            fd = opened.Get();
            name = input.Path;
        }
        if (IsOutput(name, fd)) {
            return;
        }
        THead head;
        const std::optional<TPageEncoding> encoding = OpenInput(name, fd, seekable, head);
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
            TellVerbose(name, "checked", *encoding);
            if (found) {
                Failed(kExitFound);
            }
        }
    }

    const TCliOptions& options_;
    TStandardStreams streams_;
    // Standard error's own buffer: what an in-place conversion says goes to
    // another while the files before it wait to take their places.
    std::streambuf* const errBuffer_ = streams_.Err.rdbuf();
    int status_ = kExitOk;
    std::size_t converted_ = 0; // --in-place: files replaced
    std::size_t unchanged_ = 0; // --in-place: files whose text was converted already
    std::size_t inputs_ = 0;    // inputs tried
    // --in-place: the new files that wait to take their places.
    files::TReplaceBatch batch_{kBatch};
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
