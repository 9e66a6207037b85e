#include "cli/stream.h"

#include "cli/mapped.h"

#include "cli/transcode.h"
#include "convert/codepage.h"
#include "convert/convert.h"
#include "convert/feed.h"
#include "convert/json.h"
#include "convert/utf8.h"
#include "files/cleanup.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <semaphore>
#include <string>
#include <string_view>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

namespace quillaby::cli {

namespace {

constexpr std::size_t kMaxCarry = 3; // bytes of a UTF-8 sequence cut by a chunk's end

// Reads a source in chunks and gives each as the UTF-8 text the encoder reads.
// UTF-8 is checked, holding back a sequence cut by the end of a chunk so that
// it is checked whole with the next; Windows-1252 is decoded byte by byte;
// any other encoding goes through iconv, which checks it.
// The length of a proper beginning of a sequence at the end of text (valid as
// far as it goes, since the text passed the check).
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
    TChunkReader(TByteSource& source, const TWebCharset& charset, bool check)
        : source_(source), kind_(charset.Kind), check_(check && kind_ == TCharsetKind::Utf8),
          buffer_(new char[2 * (kMaxCarry + kChunkSize)]) {
        if (kind_ != TCharsetKind::Utf8 && kind_ != TCharsetKind::Windows1252) {
            iconv_.emplace(charset.IconvName);
        }
    }

    // Reads and checks the next chunk, whose text Text() then gives. Returns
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
        const std::string_view checked(data - carryLength_, carryLength_ + n);
        const std::uint64_t checkedOffset = offset_ - carryLength_;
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
        if (!check_) {
            return n > 0;
        }
        const std::size_t bad = FindInvalidUtf8(checked, atEnd);
        if (bad != std::string_view::npos) {
            result.Status = TStreamStatus::InvalidInput;
            result.Offset = checkedOffset + bad;
            return false;
        }
        if (n == 0) {
            return false;
        }
        carryLength_ = static_cast<std::uint8_t>(CutSequenceLength(checked));
        std::memcpy(carry_, checked.data() + checked.size() - carryLength_, carryLength_);
        return true;
    }

    std::string_view Text() const { return text_; }
    // Where the bytes read so far end in the input.
    std::uint64_t Offset() const { return offset_; }

private:
    TByteSource& source_;
    TCharsetKind kind_;
    bool check_;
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
    // the input, which was checked to come back exactly, or is an ASCII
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
    void PlainAt(std::uint64_t offset, TPlainIn where) override {
        PlainAts.push_back(Base + offset);
        Where.push_back(where);
    }
    void LinkAt(std::uint64_t offset, char quote) override {
        Links.push_back({Base + offset, quote});
    }
    void Clear() {
        PlainAts.clear();
        Where.clear();
        Links.clear();
    }

    std::uint64_t Base = 0;
    std::vector<std::uint64_t> PlainAts;
    std::vector<TPlainIn> Where; // for each of PlainAts
    std::vector<TPlainAddressReport::TLink> Links;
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
    }
    TReadable Readable;
    TReferenceEncoder Encoder;
};

// A second thread that runs one job at a time for this one. A job that
// throws ends with what it threw, which Finish then throws here. A job that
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

    // The job before, if any, is finished or taken back.
    void Start(std::function<void()> job) {
        job_ = std::move(job);
        failure_ = nullptr;
        state_ = kPosted;
        posted_.release();
    }

    // Waits for the job to end, or takes it back when the thread has not
    // begun it. True when the job ran.
    bool Finish() {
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

// A job started on a worker, finished or taken back at the latest when this
// goes out of scope, however it is left: nothing the job uses may go while it
// runs.
class TRunningJob {
public:
    TRunningJob(TWorker& worker, std::function<void()> job) : worker_(&worker) {
        worker.Start(std::move(job));
    }
    ~TRunningJob() {
        if (worker_ != nullptr) {
            try {
                worker_->Finish();
            } catch (...) {
                // Leaving the scope already; what the job threw goes with it.
            }
        }
    }
    TRunningJob(const TRunningJob&) = delete;
    TRunningJob& operator=(const TRunningJob&) = delete;

    // True when the job ran; false when it was taken back, not begun.
    bool Finish() {
        TWorker* const worker = std::exchange(worker_, nullptr);
        return worker->Finish();
    }

private:
    TWorker* worker_;
};

} // namespace

TStreamResult CheckInput(TByteSource& source, const TWebCharset& charset) {
    TStreamResult result;
    TChunkReader reader(source, charset, true);
    while (reader.Next(result)) {
    }
    return result;
}

std::optional<TStreamResult> CheckMappedUtf8(int fd, std::uint64_t size) {
    constexpr std::uint64_t kWindow = 256 << 10; // a multiple of the page size
    static const auto page = static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE));
    TStreamResult result;
    std::uint64_t from = 0; // the bytes before it are checked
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
    TChunkReader reader(source, charset, true);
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
    TChunkReader reader(source, charset, true);
    TOutputEncoder output(charset);
    // The encoder tells the report of each '@' it leaves as it is.
    const bool observed = report != nullptr;
    auto lane = std::make_unique<TLane>(options.Convert, observed, 0);
    std::uint64_t consumed = 0; // characters that encoders before lane went through
    // The encoders' output, UTF-8: room for what the first writes of a chunk
    // in two pieces, and for what the new one writes of the second.
    // A chunk's text is at most three times as long as its bytes, whatever
    // the encoding, with a character cut by the chunk before.
    const std::size_t longest =
        charset.Kind == TCharsetKind::Utf8 ? kChunkSize : 3 * kChunkSize + 16;
    const std::size_t room = TReferenceEncoder::MaxOutput(longest);
    const std::unique_ptr<char[]> converted(new char[3 * room]);
    char* const second = converted.get() + 2 * room;

    auto emit = [&](const char* begin, const char* end) -> bool {
        std::string_view out;
        if (!output.Encode(std::string_view(begin, static_cast<std::size_t>(end - begin)), out)) {
            result.Status = TStreamStatus::Inexact;
            result.Offset = reader.Offset();
            return false;
        }
        if (!sink.Write(out)) {
            result.Status = TStreamStatus::WriteError;
            result.Error = errno;
            return false;
        }
        return true;
    };
    // The report reads the text around each '@'. While an encoder holds a
    // JSON data block back, what it will tell of it lies in text read
    // already: the text from the block's beginning on is kept until the
    // block is let go (at most the longest block held, and a chunk).
    std::string kept;
    std::vector<std::pair<std::uint64_t, TPlainIn>> keptAts;
    std::uint64_t toldTo = 0; // where kept begins: the text before it is told
    auto tell = [&](std::string_view text, TReadable& readable, const TLane& last) {
        if (report == nullptr) {
            readable.Clear();
            return;
        }
        const std::optional<std::uint64_t> held = last.Encoder.HeldFrom();
        if (kept.empty() && !held) {
            report->Feed(text, readable.PlainAts, {}, readable.Where);
            readable.Clear();
            toldTo += text.size();
            return;
        }
        for (std::size_t i = 0; i < readable.PlainAts.size(); ++i) {
            keptAts.emplace_back(readable.PlainAts[i], readable.Where[i]);
        }
        readable.Clear();
        kept.append(text);
        const std::uint64_t until =
            held ? std::max(toldTo, last.Readable.Base + *held) : toldTo + kept.size();
        std::sort(keptAts.begin(), keptAts.end());
        std::vector<std::uint64_t> ats;
        std::vector<TPlainIn> where;
        std::size_t n = 0;
        for (; n < keptAts.size() && keptAts[n].first < until; ++n) {
            ats.push_back(keptAts[n].first);
            where.push_back(keptAts[n].second);
        }
        const auto told = static_cast<std::size_t>(until - toldTo);
        if (told != 0) {
            report->Feed(std::string_view(kept).substr(0, told), ats, {}, where);
        }
        keptAts.erase(keptAts.begin(), keptAts.begin() + static_cast<std::ptrdiff_t>(n));
        kept.erase(0, told);
        toldTo = until;
    };

    // A long page goes two chunks at a time. While this thread converts the
    // first, and the second up to just after its first '>' (or line feed or
    // space when it has none), another converts the rest of the second with a
    // new encoder. When the first encoder ends where a text begins (outside
    // tags, references and raw text content, nothing held back), the new one
    // has written exactly what it would have, and goes on in its place;
    // otherwise, or when the other thread has not begun by then (on a busy
    // machine), the first converts that rest itself.
    std::optional<TWorker> worker;
    std::uint64_t offset = 0; // where the next chunk begins in the text the encoders read
    for (;;) {
        if (!reader.Next(result)) {
            break;
        }
        const std::string_view first = reader.Text();
        offset += first.size();
        if (!reader.Next(result)) {
            char* const end = lane->Encoder.Feed(first, converted.get());
            tell(first, lane->Readable, *lane);
            if (!emit(converted.get(), end)) {
                return result;
            }
            break;
        }
        const std::string_view next = reader.Text();
        const std::uint64_t nextAt = offset;
        offset += next.size();
        // Where a text most likely begins: after the end of a tag, or else of
        // a line or a word. Only a page dense with tags is split.
        std::size_t split = next.size();
        if (DenseWithTags(first)) {
            split = next.find('>');
            if (split == std::string_view::npos) {
                split = next.find_first_of("\n ");
            }
            split = split == std::string_view::npos ? next.size() : split + 1;
        }
        std::unique_ptr<TLane> ahead;
        char* aheadEnd = second;
        std::optional<TRunningJob> running; // after what the job uses: it goes first
        if (split < next.size()) {
            if (!worker) {
                worker.emplace();
            }
            ahead = std::make_unique<TLane>(options.Convert, observed, nextAt + split);
            running.emplace(*worker,
                            [&] { aheadEnd = ahead->Encoder.Feed(next.substr(split), second); });
        }
        char* end = lane->Encoder.Feed(first, converted.get());
        tell(first, lane->Readable, *lane);
        const bool written = emit(converted.get(), end);
        end = lane->Encoder.Feed(next.substr(0, split), converted.get());
        const bool aheadRan = running && running->Finish();
        if (!written) {
            return result;
        }
        if (aheadRan && lane->Encoder.AsAtStart()) {
            consumed += lane->Encoder.Consumed();
            lane->Readable.PlainAts.insert(lane->Readable.PlainAts.end(),
                                           ahead->Readable.PlainAts.begin(),
                                           ahead->Readable.PlainAts.end());
            lane->Readable.Where.insert(lane->Readable.Where.end(), ahead->Readable.Where.begin(),
                                        ahead->Readable.Where.end());
            ahead->Readable.Clear();
            tell(next, lane->Readable, *ahead);
            if (!emit(converted.get(), end) || !emit(second, aheadEnd)) {
                return result;
            }
            lane = std::move(ahead);
            continue;
        }
        end = lane->Encoder.Feed(next.substr(split), end);
        tell(next, lane->Readable, *lane);
        if (!emit(converted.get(), end)) {
            return result;
        }
    }
    if (result.Status != TStreamStatus::Ok) {
        return result;
    }
    if (!emit(converted.get(), lane->Encoder.Finish(converted.get()))) {
        return result;
    }
    tell({}, lane->Readable, *lane); // a block without its end tag
    if (const std::string_view last = output.Finish(); !last.empty() && !sink.Write(last)) {
        result.Status = TStreamStatus::WriteError;
        result.Error = errno;
        return result;
    }
    if (report != nullptr) {
        report->Finish();
    }
    result.Consumed = consumed + lane->Encoder.Consumed();
    return result;
}

TStreamResult ConvertData(TInputKind kind, TByteSource& source, TByteSink& sink,
                          const TCliOptions& options, const TWebCharset& charset,
                          TPlainAddressReport* report) {
    TStreamResult result;
    TChunkReader reader(source, charset, true);
    TOutputEncoder output(charset);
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
        std::string_view out;
        if (!output.Encode(text, out)) {
            result.Status = TStreamStatus::Inexact;
            result.Offset = reader.Offset();
            return false;
        }
        if (!sink.Write(out)) {
            result.Status = TStreamStatus::WriteError;
            result.Error = errno;
            return false;
        }
        return true;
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
        if (report != nullptr) {
            if (kind == TInputKind::Text) {
                report->Feed(text);
            } else {
                report->Feed(text, readable.PlainAts, {}, readable.Where);
            }
            readable.Clear();
        }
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
    if (!emit(converted)) {
        return result;
    }
    if (const std::string_view last = output.Finish(); !last.empty() && !sink.Write(last)) {
        result.Status = TStreamStatus::WriteError;
        result.Error = errno;
        return result;
    }
    if (report != nullptr) {
        report->Finish();
    }
    result.Consumed = consumed;
    return result;
}

} // namespace quillaby::cli
