#include "cli/stream.h"

#include "convert/codepage.h"
#include "convert/convert.h"
#include "convert/utf8.h"

#include <cerrno>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillaby::cli {

namespace {

constexpr std::size_t kMaxCarry = 3; // bytes of a UTF-8 sequence cut by a chunk's end

// Reads a source in chunks and checks each as UTF-8, holding back a sequence
// cut by the end of a chunk so that it is checked whole with the next.
class TUtf8ChunkReader {
public:
    explicit TUtf8ChunkReader(TByteSource& source, bool check)
        : source_(source), check_(check), buffer_(new char[kMaxCarry + kChunkSize]) {}

    // Reads and checks the next chunk, which Chunk() then gives. Returns false
    // at the end, or on an error, which result then tells.
    bool Next(TStreamResult& result) {
        if (ended_) {
            return false; // a terminal would wait for a second end
        }
        char* const data = buffer_.get() + kMaxCarry;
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
        chunk_ = std::string_view(data, n);
        offset_ += n;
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

    std::string_view Chunk() const { return chunk_; }

private:
    // The length of a proper beginning of a sequence at the end of text (valid
    // as far as it goes, since the text passed the check).
    static std::size_t CutSequenceLength(std::string_view text) {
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

    TByteSource& source_;
    bool check_;
    std::unique_ptr<char[]> buffer_;
    std::string_view chunk_;
    std::uint64_t offset_ = 0;
    char carry_[kMaxCarry] = {};
    std::uint8_t carryLength_ = 0;
    bool ended_ = false;
};

// What the encoder tells of the text, kept for the address report.
class TReadable final : public TConvertObserver {
public:
    void PlainAt(std::uint64_t offset) override { PlainAts.push_back(offset); }
    void LinkAt(std::uint64_t offset, char quote) override { Links.push_back({offset, quote}); }
    void Clear() {
        PlainAts.clear();
        Links.clear();
    }

    std::vector<std::uint64_t> PlainAts;
    std::vector<TPlainAddressReport::TLink> Links;
};

// The text the encoder reads: a chunk as it is, or Windows-1252 as UTF-8.
std::string_view EncoderText(std::string_view chunk, bool utf8, std::string& decoded) {
    if (utf8) {
        return chunk;
    }
    decoded.clear();
    AppendWindows1252AsUtf8(decoded, chunk);
    return decoded;
}

} // namespace

TStreamResult CheckInput(TByteSource& source, TEncoding encoding) {
    TStreamResult result;
    TUtf8ChunkReader reader(source, encoding == TEncoding::Utf8);
    while (reader.Next(result)) {
    }
    return result;
}

TStreamResult CheckAddresses(TByteSource& source, const TCliOptions& options,
                             TPlainAddressReport& report) {
    const bool utf8 = options.Encoding == TEncoding::Utf8;
    TStreamResult result;
    TUtf8ChunkReader reader(source, utf8);
    // The encoder finds the links; every '@' of the text is plain as it is.
    TReadable readable;
    std::optional<TReferenceEncoder> encoder;
    if (options.Convert.ConvertLinks) {
        encoder.emplace(options.Convert, &readable);
    }
    std::string decoded;
    std::string converted;
    while (reader.Next(result)) {
        const std::string_view text = EncoderText(reader.Chunk(), utf8, decoded);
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
                           TPlainAddressReport* report, bool checked) {
    const bool utf8 = options.Encoding == TEncoding::Utf8;
    TStreamResult result;
    TUtf8ChunkReader reader(source, utf8 && !checked);
    // The encoder tells the report of each '@' it leaves as it is.
    TReadable readable;
    TReferenceEncoder encoder(options.Convert, report != nullptr ? &readable : nullptr);
    std::string decoded; // Windows-1252 input as UTF-8
    std::string encoded; // the encoder's output as Windows-1252
    if (!utf8) {
        decoded.reserve(3 * kChunkSize);
        encoded.reserve(6 * kChunkSize);
    }
    // The encoder's output, UTF-8, for the longest text a chunk gives.
    const std::size_t room = TReferenceEncoder::MaxOutput(utf8 ? kChunkSize : 3 * kChunkSize);
    const std::unique_ptr<char[]> converted(new char[room]);

    auto emit = [&](const char* convertedEnd) -> bool {
        std::string_view out(converted.get(),
                             static_cast<std::size_t>(convertedEnd - converted.get()));
        if (!utf8) {
            encoded.clear();
            // Every character the encoder writes came from the code page or is
            // an ASCII reference, so all of it maps back.
            AppendUtf8AsWindows1252(encoded, out);
            out = encoded;
        }
        if (!sink.Write(out)) {
            result.Status = TStreamStatus::WriteError;
            result.Error = errno;
            return false;
        }
        return true;
    };

    while (reader.Next(result)) {
        const std::string_view text = EncoderText(reader.Chunk(), utf8, decoded);
        readable.Clear();
        char* const convertedEnd = encoder.Feed(text, converted.get());
        if (report != nullptr) {
            report->Feed(text, readable.PlainAts);
        }
        if (!emit(convertedEnd)) {
            return result;
        }
    }
    if (result.Status != TStreamStatus::Ok) {
        return result;
    }
    if (!emit(encoder.Finish(converted.get()))) {
        return result;
    }
    if (report != nullptr) {
        report->Finish();
    }
    result.Consumed = encoder.Consumed();
    return result;
}

} // namespace quillaby::cli
