#include "cli/stream.h"

#include "cli/mapped.h"

#include "convert/codepage.h"
#include "convert/convert.h"
#include "convert/feed.h"
#include "convert/json.h"
#include "convert/transcode.h"
#include "convert/utf8.h"
#include "files/cleanup.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <semaphore>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

namespace quillaby::cli {

namespace {

constexpr std::size_t kMaxCarry = 3; // bytes of a UTF-8 sequence cut by a chunk's end

// Reads a source in chunks and gives each as the UTF-8 text the encoder reads.
// UTF-8 is validated, holding back a sequence cut by the end of a chunk so
// that it is validated whole with the next; Windows-1252 is decoded byte by
// byte; any other encoding goes through iconv, which validates it.
// The length of a proper beginning of a sequence at the end of text (valid as
// far as it goes, since the text was validated).
std::size_t CutSequenceLength(std::string_view text) {
    const auto begin = reinterpret_cast<const unsigned char*>(text.data());
    const auto end = begin + text.size();
    for (std::size_t back = 1; back <= kMaxCarry && back <= text.size(); ++back) {
        const unsigned char* p = end - back;
        if ((*p & 0xC0) != 0x80) {
            return DecodeUtf8(p, end, false).Length == 0 ? back : 0;
        }
    }
    return 0;
}

class TChunkReader {
public:
    TChunkReader(TByteSource& source, const TWebCharset& charset)
        : source_(source), kind_(charset.Kind), buffer_(new char[2 * (kMaxCarry + kChunkSize)]) {
        if (kind_ != TCharsetKind::Utf8 && kind_ != TCharsetKind::Windows1252) {
            iconv_.emplace(charset.IconvName);
        }
    }

    // Reads and validates the next chunk, whose text Text() then gives. Returns
    // false at the end, or on an error, which result then tells. The text
    // before stays where it was until the call after this one.
    bool Next(TStreamResult& result) {
        if (ended_) {
            return false; // a terminal would wait for a second end
        }
        half_ = !half_;
        char* const data = buffer_.get() + (half_ ? kMaxCarry + kChunkSize : 0) + kMaxCarry;
        std::memcpy(data - carryLength_, carry_, carryLength_);
        // A chunk is full unless the input ends in it, however little each
        // read delivers.
        std::size_t n = 0;
        bool atEnd = false;
        while (n < kChunkSize) {
            const std::ptrdiff_t got = source_.Read(data + n, kChunkSize - n);
            if (got < 0) {
                result.Status = TStreamStatus::ReadError;
                result.Error = errno;
                return false;
            }
            if (got == 0) {
                atEnd = true;
                ended_ = true;
                break;
            }
            n += static_cast<std::size_t>(got);
        }
        const std::string_view validated(data - carryLength_, carryLength_ + n);
        const std::uint64_t validatedOffset = offset_ - carryLength_;
        text_ = std::string_view(data, n);
        offset_ += n;
        if (kind_ == TCharsetKind::Windows1252) {
            std::string& decoded = decoded_[half_ ? 1 : 0];
            decoded.clear();
            AppendWindows1252AsUtf8(decoded, text_);
            text_ = decoded;
            return n > 0;
        }
        if (iconv_) {
            std::string& decoded = decoded_[half_ ? 1 : 0];
            decoded.clear();
            const TDecodeResult read = iconv_->Decode(text_, atEnd, decoded);
            if (read.Status != TDecodeStatus::Ok) {
                result.Status = read.Status == TDecodeStatus::Invalid ? TStreamStatus::InvalidInput
                                                                      : TStreamStatus::Inexact;
                result.Offset = read.Offset;
                return false;
            }
            text_ = decoded;
            return n > 0;
        }
        const std::size_t bad = FindInvalidUtf8(validated, atEnd);
        if (bad != std::string_view::npos) {
            result.Status = TStreamStatus::InvalidInput;
            result.Offset = validatedOffset + bad;
            return false;
        }
        if (n == 0) {
            return false;
        }
        carryLength_ = static_cast<std::uint8_t>(CutSequenceLength(validated));
        std::memcpy(carry_, validated.data() + validated.size() - carryLength_, carryLength_);
        return true;
    }

    std::string_view Text() const { return text_; }
    // Where the bytes read so far end in the input.
    std::uint64_t Offset() const { return offset_; }

private:
    TByteSource& source_;
    TCharsetKind kind_;
    std::unique_ptr<char[]> buffer_;
    bool half_ = false; // which half of buffer_ the chunk is in
    std::string_view text_;
    std::string decoded_[2]; // the text of the two halves, when it is not the bytes
    std::optional<TIconvDecoder> iconv_;
    std::uint64_t offset_ = 0;
    char carry_[kMaxCarry] = {};
    std::uint8_t carryLength_ = 0;
    bool ended_ = false;
};

// Writes the encoder's UTF-8 output in the input's encoding.
class TOutputEncoder {
public:
    explicit TOutputEncoder(const TWebCharset& charset) : kind_(charset.Kind) {
        if (kind_ != TCharsetKind::Utf8 && kind_ != TCharsetKind::Windows1252) {
            iconv_.emplace(charset.IconvName);
        }
    }

    // The text as it is written. Every character the encoder writes came from
    // the input, which was validated to come back exactly, or is an ASCII
    // reference, so all of it can be written; false says that it could not
    // be, and nothing of it is written then.
    bool Encode(std::string_view text, std::string_view& out) {
        if (kind_ == TCharsetKind::Utf8) {
            out = text;
            return true;
        }
        encoded_.clear();
        if (iconv_) {
            if (!iconv_->Encode(text, encoded_)) {
                return false;
            }
        } else if (AppendUtf8AsWindows1252(encoded_, text) != std::string_view::npos) {
            return false;
        }
        out = encoded_;
        return true;
    }

    // What ends the output: the way back to an encoding's initial state.
    std::string_view Finish() {
        encoded_.clear();
        if (iconv_) {
            iconv_->Finish(encoded_);
        }
        return encoded_;
    }

private:
    TCharsetKind kind_;
    std::optional<TIconvEncoder> iconv_;
    std::string encoded_;
};

// What the encoder tells of the text, kept for the address report. Base is
// where the encoder's text begins in the input.
class TReadable final : public TConvertObserver {
public:
    using TPlainAt = TPlainAddressReport::TPlainAt;

    void PlainAt(std::uint64_t offset, TPlainIn where, std::string_view code) override {
        PlainAts.push_back({Base + offset, code, TPlainAt::Plain, where});
    }
    void LinkAt(std::uint64_t offset, char quote) override {
        Links.push_back({Base + offset, quote});
    }
    void OpenAt(std::uint64_t offset) override { Insert({Base + offset, {}, TPlainAt::Opens}); }
    // Among the '@'s, in the order of the text.
    void Insert(const TPlainAt& at) {
        PlainAts.insert(std::upper_bound(PlainAts.begin(), PlainAts.end(), at,
                                         [](const TPlainAt& a, const TPlainAt& b) {
                                             return a.Offset < b.Offset;
                                         }),
                        at);
    }
    void Unclosed(std::string_view what) override { UnclosedWhat = what; }
    void Clear() {
        PlainAts.clear();
        Links.clear();
    }

    std::uint64_t Base = 0;
    std::vector<TPlainAt> PlainAts;
    std::vector<TPlainAddressReport::TLink> Links;
    std::string_view UnclosedWhat;
};

// What a template kept as it is, not known to be page text, is said to be.
constexpr std::string_view kKeptDefinition = "template defined here and used in another file";

// A second thread that runs one job at a time for this one. A job that
// throws ends with what it threw, which WaitOrTakeBack then throws here.
// Making one throws std::system_error when no thread can start. A job that
// the thread has not begun when this one would wait for it is taken back
// instead: on a busy machine the thread may not run for a while, and this
// one then does the work itself rather than wait.
class TWorker {
public:
    TWorker() : thread_([this] { Loop(); }) {}
    ~TWorker() {
        stopping_ = true;
        posted_.release();
        thread_.join();
    }
    TWorker(const TWorker&) = delete;
    TWorker& operator=(const TWorker&) = delete;

    // The job before, if any, has ended or was taken back.
    void Start(std::function<void()> job) {
        job_ = std::move(job);
        failure_ = nullptr;
        state_ = kPosted;
        posted_.release();
    }

    // Waits for the job to end, or takes it back when the thread has not
    // begun it. True when the job ran.
    bool WaitOrTakeBack() {
        int posted = kPosted;
        if (state_.compare_exchange_strong(posted, kTakenBack)) {
            return false;
        }
        done_.acquire();
        if (failure_) {
            std::rethrow_exception(std::exchange(failure_, nullptr));
        }
        return true;
    }

private:
    enum : int { kPosted, kRunning, kOver, kTakenBack };

    void Loop() {
        files::BlockSignalsInThisThread(); // they are this thread's caller's
        for (;;) {
            posted_.acquire();
            if (stopping_) {
                return;
            }
            // A post whose job was taken back finds none, or the job of a
            // later post, whose own post then finds none.
            int posted = kPosted;
            if (!state_.compare_exchange_strong(posted, kRunning)) {
                continue;
            }
            try {
                job_();
            } catch (...) {
                failure_ = std::current_exception();
            }
            state_ = kOver;
            done_.release();
        }
    }

    std::counting_semaphore<> posted_{0};
    std::binary_semaphore done_{0};
    std::atomic<int> state_{kOver};
    std::function<void()> job_;
    std::exception_ptr failure_;
    std::atomic<bool> stopping_ = false;
    std::thread thread_; // last: it starts once the rest is made
};

// A job started on a worker, waited for or taken back at the latest when
// this goes out of scope, however it is left: nothing the job uses may go while it
// runs.
class TRunningJob {
public:
    TRunningJob(TWorker& worker, std::function<void()> job) : worker_(&worker) {
        worker.Start(std::move(job));
    }
    ~TRunningJob() {
        if (worker_ != nullptr) {
            try {
                worker_->WaitOrTakeBack();
            } catch (...) {
                // Leaving the scope already; what the job threw goes with it.
            }
        }
    }
    TRunningJob(const TRunningJob&) = delete;
    TRunningJob& operator=(const TRunningJob&) = delete;

    // True when the job ran; false when it was taken back, not begun.
    bool WaitOrTakeBack() {
        TWorker* const worker = std::exchange(worker_, nullptr);
        return worker->WaitOrTakeBack();
    }

private:
    TWorker* worker_;
};

// Whether the text is a page dense with tags, judged from its beginning. Such
// text takes the encoder long enough for a second thread to pay; running text
// converts faster than the two threads could hand it over.
bool DenseWithTags(std::string_view text) {
    const std::string_view head = text.substr(0, 4096);
    return static_cast<std::size_t>(std::count(head.begin(), head.end(), '<')) >= head.size() / 128;
}

// An encoder with what it tells.
struct TLane {
    TLane(const TConvertOptions& options, bool observed, std::uint64_t base)
        : Encoder(options, observed ? &Readable : nullptr) {
        Readable.Base = base;
        if (base != 0) {
            Encoder.ContinuesText(); // the rest of the text another lane began
        }
    }
    TReadable Readable;
    TReferenceEncoder Encoder;
};

// Writes what the encoders write to the sink, in the input's encoding. A
// failure is kept in result; for text that the encoding cannot give back, its
// offset is where the input read so far ends.
//
// report, when there is one, reads the text as it is written, so that the
// addresses it finds are placed where they stand in the output: every '@' of
// the output is one that the conversion left as it is, and takes, in turn,
// where it stood from what the encoders told (TellPlain).
class TOutputWriter {
public:
    TOutputWriter(TByteSink& sink, const TWebCharset& charset, const TChunkReader& reader,
                  TStreamResult& result, TPlainAddressReport* report)
        : sink_(sink), encoder_(charset), reader_(reader), result_(result), report_(report) {}

    bool Write(const char* begin, const char* end) {
        const std::string_view text(begin, static_cast<std::size_t>(end - begin));
        std::string_view out;
        if (!encoder_.Encode(text, out)) {
            result_.Status = TStreamStatus::Inexact;
            result_.Offset = reader_.Offset();
            return false;
        }
        if (!WriteBytes(out)) {
            return false;
        }
        Report(text);
        return true;
    }

    // Writes what ends the output in its encoding, and ends the report.
    bool WriteEnd() {
        const std::string_view last = encoder_.Finish();
        if (!last.empty() && !WriteBytes(last)) {
            return false;
        }
        if (report_ != nullptr) {
            report_->Finish();
        }
        return true;
    }

    // What the encoders told of the '@'s they left as they are, in the order
    // of the text, before the output that holds them is written. Entries of
    // other kinds are left in plainAts.
    void TellPlain(std::vector<TReadable::TPlainAt>& plainAts) {
        if (report_ == nullptr) {
            return;
        }
        std::erase_if(plainAts, [this](const TReadable::TPlainAt& at) {
            if (at.Kind != TReadable::TPlainAt::Plain) {
                return false;
            }
            told_.push_back(at);
            return true;
        });
    }

private:
    bool WriteBytes(std::string_view bytes) {
        if (!sink_.Write(bytes)) {
            result_.Status = TStreamStatus::WriteError;
            result_.Error = errno;
            return false;
        }
        return true;
    }

    // Tells the report of text as written, each '@' in it with what the
    // encoders told of it.
    void Report(std::string_view text) {
        if (report_ == nullptr) {
            return;
        }
        ats_.clear();
        for (std::size_t at = text.find('@'); at != std::string_view::npos;
             at = text.find('@', at + 1)) {
            TReadable::TPlainAt plain{written_ + at};
            if (!told_.empty()) {
                plain.Why = told_.front().Why;
                plain.Where = told_.front().Where;
                told_.pop_front();
            }
            ats_.push_back(plain);
        }
        report_->Feed(text, ats_);
        written_ += text.size();
    }

    TByteSink& sink_;
    TOutputEncoder encoder_;
    const TChunkReader& reader_;
    TStreamResult& result_;
    TPlainAddressReport* report_;
    std::deque<TReadable::TPlainAt> told_; // of '@'s not written yet
    std::vector<TReadable::TPlainAt> ats_;
    std::uint64_t written_ = 0; // bytes of text written so far
};

// Converts the text of an input chunk by chunk, with one encoder, or, for a
// page dense with tags, two chunks at a time. While this thread converts the
// first, and the second up to just after its first '>' (or line feed or space
// when it has none), another converts the rest of the second with a new
// encoder. When the first encoder ends where a text begins (outside tags,
// references and raw text content, nothing held back), the new one has written
// exactly what it would have, and goes on in its place; otherwise, or when the
// other thread has not begun by then (on a busy machine), the first converts
// that rest itself. Where no second thread can start (under a limit on
// processes), all of it is converted on this one.
class TChunkConverter {
public:
    // longest is the most bytes of text a chunk gives. report, when there is
    // one, is told where template code begins that may have no end, and
    // where templates kept as they are are defined, in the text as read; the
    // writer places the '@'s.
    TChunkConverter(const TConvertOptions& options, std::size_t longest, TOutputWriter& writer,
                    TPlainAddressReport* report)
        : options_(options), report_(report), writer_(writer),
          room_(TReferenceEncoder::MaxOutput(longest)), converted_(new char[3 * room_]),
          lane_(std::make_unique<TLane>(options, report != nullptr, 0)) {}

    // Before a text that is all in one chunk: the templates it defines that
    // are to be kept as they are.
    void KeepDefinitions(std::string_view text) {
        std::vector<std::string> names;
        for (TKeptDefinition& kept : FindKeptDefinitions(text)) {
            if (!kept.UsedHere) {
                lane_->Readable.Insert(
                    {kept.Offset, kKeptDefinition, TPlainAddressReport::TPlainAt::Kept});
            }
            names.push_back(std::move(kept.Name));
        }
        lane_->Encoder.KeepDefinitions(std::move(names));
    }

    // Converts a chunk alone.
    bool ConvertChunk(std::string_view chunk) {
        char* const end = lane_->Encoder.Feed(chunk, converted_.get());
        ReportPlainAts(chunk, lane_->Readable);
        return writer_.Write(converted_.get(), end);
    }

    // Converts two chunks that follow one another; next begins at offset
    // nextAt of the text.
    bool ConvertPair(std::string_view first, std::string_view next, std::uint64_t nextAt) {
        // The encoders' output, UTF-8: room for what the first writes of a
        // chunk in two pieces, and for what the new one writes of the second.
        char* const converted = converted_.get();
        char* const second = converted + 2 * room_;
        const std::size_t split = SplitAt(first, next);
        TWorker* const worker = split < next.size() ? Worker() : nullptr;
        std::unique_ptr<TLane> ahead;
        char* aheadEnd = second;
        std::optional<TRunningJob> running; // after what the job uses: it goes first
        if (worker != nullptr) {
            ahead = std::make_unique<TLane>(options_, report_ != nullptr, nextAt + split);
            running.emplace(*worker,
                            [&] { aheadEnd = ahead->Encoder.Feed(next.substr(split), second); });
        }
        char* end = lane_->Encoder.Feed(first, converted);
        ReportPlainAts(first, lane_->Readable);
        const bool written = writer_.Write(converted, end);
        if (worker == nullptr) {
            return written && ConvertChunk(next);
        }
        end = lane_->Encoder.Feed(next.substr(0, split), converted);
        const bool aheadRan = running->WaitOrTakeBack();
        if (!written) {
            return false;
        }
        if (aheadRan && lane_->Encoder.AsAtStart()) {
            consumed_ += lane_->Encoder.Consumed();
            std::vector<TReadable::TPlainAt>& plainAts = lane_->Readable.PlainAts;
            plainAts.insert(plainAts.end(), ahead->Readable.PlainAts.begin(),
                            ahead->Readable.PlainAts.end());
            ahead->Readable.Clear();
            ReportPlainAts(next, lane_->Readable);
            if (!writer_.Write(converted, end) || !writer_.Write(second, aheadEnd)) {
                return false;
            }
            lane_ = std::move(ahead);
            return true;
        }
        end = lane_->Encoder.Feed(next.substr(split), end);
        ReportPlainAts(next, lane_->Readable);
        return writer_.Write(converted, end);
    }

    // Ends the text.
    bool EndText() {
        char* const end = lane_->Encoder.Finish(converted_.get());
        ReportPlainAts({}, lane_->Readable); // a JSON data block without its end tag
        if (!writer_.Write(converted_.get(), end) || !writer_.WriteEnd()) {
            return false;
        }
        if (report_ != nullptr) {
            report_->Finish(lane_->Readable.UnclosedWhat);
        }
        return true;
    }

    // Characters converted.
    std::size_t Consumed() const { return consumed_ + lane_->Encoder.Consumed(); }

private:
    // Where the second thread takes next up, after the first converted first:
    // where a text most likely begins, after the end of a tag, or else of a
    // line or a word. Only a page dense with tags is split; next.size() for
    // none.
    static std::size_t SplitAt(std::string_view first, std::string_view next) {
        if (!DenseWithTags(first)) {
            return next.size();
        }
        std::size_t split = next.find('>');
        if (split == std::string_view::npos) {
            split = next.find_first_of("\n ");
        }
        return split == std::string_view::npos ? next.size() : split + 1;
    }

    // The second thread, started on the first call; null when it cannot
    // start.
    TWorker* Worker() {
        if (!worker_ && !noWorker_) {
            try {
                worker_.emplace();
            } catch (const std::system_error&) {
                noWorker_ = true;
            }
        }
        return worker_ ? &*worker_ : nullptr;
    }

    // Tells the writer of the '@'s that the encoder of readable left as they
    // are, which it places in the output, and the report of where template
    // code begins and templates kept are defined in text, as read.
    void ReportPlainAts(std::string_view text, TReadable& readable) {
        writer_.TellPlain(readable.PlainAts);
        if (report_ != nullptr) {
            report_->Feed(text, readable.PlainAts);
        }
        readable.Clear();
    }

    TConvertOptions options_;
    TPlainAddressReport* report_;
    TOutputWriter& writer_;
    std::size_t room_;
    std::unique_ptr<char[]> converted_;
    std::unique_ptr<TLane> lane_;
    std::size_t consumed_ = 0; // characters that the encoders before lane_ went through
    std::optional<TWorker> worker_;
    bool noWorker_ = false;
};

} // namespace

TStreamResult ValidateInput(TByteSource& source, const TWebCharset& charset) {
    TStreamResult result;
    TChunkReader reader(source, charset);
    while (reader.Next(result)) {
    }
    return result;
}

std::optional<TStreamResult> ValidateMappedUtf8(int fd, std::uint64_t size) {
    constexpr std::uint64_t kWindow = 256 << 10; // a multiple of the page size
    static const auto page = static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE));
    TStreamResult result;
    std::uint64_t from = 0; // the bytes before it are validated
    while (from < size) {
        const std::uint64_t offset = from - from % page;
        const auto length = static_cast<std::size_t>(std::min(kWindow, size - offset));
        const bool atEnd = offset + length == size;
        const TMapping mapping(fd, offset, length);
        if (!mapping.Mapped()) {
            return std::nullopt;
        }
        const std::string_view text = mapping.Bytes().substr(from - offset);
        std::size_t bad = std::string_view::npos;
        std::size_t cut = 0;
        const bool read = ReadMapped([&] {
            bad = FindInvalidUtf8(text, atEnd);
            cut = atEnd ? 0 : CutSequenceLength(text);
        });
        if (!read) {
            return std::nullopt; // the file shrank
        }
        if (bad != std::string_view::npos) {
            result.Status = TStreamStatus::InvalidInput;
            result.Offset = from + bad;
            return result;
        }
        from += text.size() - cut;
    }
    return result;
}

TStreamResult CheckAddresses(TByteSource& source, const TCliOptions& options,
                             const TWebCharset& charset, TPlainAddressReport& report) {
    TStreamResult result;
    TChunkReader reader(source, charset);
    // The encoder finds the links; every '@' of the text is plain as it is.
    TReadable readable;
    std::optional<TReferenceEncoder> encoder;
    if (options.Convert.ConvertLinks) {
        encoder.emplace(options.Convert, &readable);
    }
    std::string converted;
    while (reader.Next(result)) {
        const std::string_view text = reader.Text();
        if (encoder) {
            readable.Clear();
            converted.clear();
            encoder->Feed(text, converted);
        }
        report.Feed(text, readable.Links);
    }
    if (result.Status == TStreamStatus::Ok) {
        report.Finish();
    }
    return result;
}

TStreamResult ConvertInput(TByteSource& source, TByteSink& sink, const TCliOptions& options,
                           const TWebCharset& charset, TPlainAddressReport* report) {
    TStreamResult result;
    TChunkReader reader(source, charset);
    TOutputWriter writer(sink, charset, reader, result, report);
    // A chunk's text is at most three times as long as its bytes, whatever
    // the encoding, with a character cut by the chunk before.
    const std::size_t longest =
        charset.Kind == TCharsetKind::Utf8 ? kChunkSize : 3 * kChunkSize + 16;
    // Template code without its end, and templates kept, are placed in the
    // text as read.
    std::optional<TPlainAddressReport> asRead;
    if (report != nullptr) {
        asRead.emplace(report->Sink());
    }
    TChunkConverter converter(options.Convert, longest, writer, asRead ? &*asRead : nullptr);
    std::uint64_t offset = 0; // where the next chunk begins in the text the encoders read
    while (reader.Next(result)) {
        const std::string_view first = reader.Text();
        offset += first.size();
        if (!reader.Next(result)) {
            if (options.Convert.KeepTemplates && offset == first.size()) {
                converter.KeepDefinitions(first); // the whole text
            }
            if (!converter.ConvertChunk(first)) {
                return result;
            }
            break;
        }
        const std::string_view next = reader.Text();
        if (!converter.ConvertPair(first, next, offset)) {
            return result;
        }
        offset += next.size();
    }
    if (result.Status != TStreamStatus::Ok || !converter.EndText()) {
        return result;
    }
    result.Consumed = converter.Consumed();
    return result;
}

TStreamResult ConvertData(TInputKind kind, TByteSource& source, TByteSink& sink,
                          const TCliOptions& options, const TWebCharset& charset,
                          TPlainAddressReport* report) {
    TStreamResult result;
    TChunkReader reader(source, charset);
    TOutputWriter writer(sink, charset, reader, result, report);
    TReadable readable;
    std::optional<json::TJsonEncoder> json;
    std::optional<feed::TFeedEncoder> feed;
    if (kind == TInputKind::Json) {
        json.emplace(options.Convert);
    } else if (kind == TInputKind::Feed) {
        feed.emplace(options.Convert, report != nullptr ? &readable : nullptr);
    }
    const auto malformed = [&](std::uint64_t offset, std::string_view reason) {
        result.Status = TStreamStatus::Malformed;
        result.Offset = offset;
        result.Malformed = json ? "not JSON" : "not a well-formed feed";
        result.Reason = reason;
        return result;
    };
    const auto emit = [&](std::string_view text) {
        return writer.Write(text.data(), text.data() + text.size());
    };
    std::string converted;
    std::size_t consumed = 0;
    while (reader.Next(result)) {
        const std::string_view text = reader.Text();
        consumed += CountCharacters(text);
        converted.clear();
        if (json && !json->Feed(text, converted)) {
            return malformed(json->ErrorOffset(), json->Error());
        }
        if (feed && !feed->Feed(text, converted)) {
            return malformed(feed->ErrorOffset(), feed->Error());
        }
        writer.TellPlain(readable.PlainAts);
        readable.Clear();
        if (!emit(kind == TInputKind::Text ? text : std::string_view(converted))) {
            return result;
        }
    }
    if (result.Status != TStreamStatus::Ok) {
        return result;
    }
    converted.clear();
    if (json && !json->Finish()) {
        return malformed(json->ErrorOffset(), json->Error());
    }
    if (feed && !feed->Finish(converted)) {
        return malformed(feed->ErrorOffset(), feed->Error());
    }
    writer.TellPlain(readable.PlainAts);
    if (!emit(converted) || !writer.WriteEnd()) {
        return result;
    }
    result.Consumed = consumed;
    return result;
}

} // namespace quillaby::cli
