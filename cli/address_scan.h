// Finds e-mail addresses that are still in plain form in converted text, so
// that nobody publishes an address they believe hidden. An "@" that went
// through the encoder became "&#64;"; one that is still there was passed over,
// most often because an "&" that no ";" closed keeps everything after it
// unconverted.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quillaby::cli {

struct TPlainAddress {
    std::uint64_t Line; // 1 for the first line
    std::string Address;

    bool operator==(const TPlainAddress&) const = default;
};

// Reads converted text in pieces cut anywhere. When tags are recognised, the
// content of script and style elements is not looked at: there an address is
// code, not text, and the encoder leaves it as it is on purpose.
class TPlainAddressScanner {
public:
    // Addresses kept with their line; further ones are only counted.
    static constexpr std::size_t kMaxKept = 100;

    explicit TPlainAddressScanner(bool recogniseTags) : recogniseTags_(recogniseTags) {}

    void Feed(std::string_view converted);
    // Ends the text: a run of address characters at its very end is looked at.
    void Finish();

    const std::vector<TPlainAddress>& Found() const { return found_; }
    std::size_t Total() const { return total_; }

private:
    enum class TState : std::uint8_t { Text, TagName, Tag, Raw };

    // Each returns where the scan goes on.
    const char* ScanRaw(const char* p, const char* end);
    const char* ScanName(const char* p, const char* end);
    const char* ScanAddress(const char* begin, const char* floor, const char* at, const char* end);
    const char* ContinueRun(const char* p, const char* end);
    void EndTag();
    void CountLines(const char* upTo);
    void KeepTail(const char* begin, const char* floor, const char* end);
    void CheckRun(std::string_view run, std::uint64_t line);

    bool recogniseTags_;
    TState state_ = TState::Text;

    // Lines are counted up to countedTo_ in the piece being read.
    std::uint64_t line_ = 1;
    const char* countedTo_ = nullptr;

    // The tag being read: its name, lower case, as far as it can matter.
    char name_[7] = {};
    std::uint8_t nameLength_ = 0;
    bool nameTooLong_ = false;

    // Raw content: which end tag ends it, and how much of it has been seen.
    std::string_view rawEnd_;
    std::size_t rawMatched_ = 0;

    // Address characters around an "@": the run that the end of the last
    // piece cut (open_), or else the address characters that ended the last
    // piece, which may be the start of one.
    static constexpr std::size_t kMaxRun = 320;
    char run_[kMaxRun] = {};
    std::size_t runLength_ = 0;
    std::uint64_t runLine_ = 0;
    bool open_ = false;

    std::vector<TPlainAddress> found_;
    std::size_t total_ = 0;
};

} // namespace quillaby::cli
