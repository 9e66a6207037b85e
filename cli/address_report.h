// Finds e-mail addresses in plain form: an "@" written as itself, with a local
// part before it and a domain after it, is what a program harvesting a page's
// source looks for. "jane&#64;example.org" is not such an address; in
// "jane&#46;doe@example.org" the part "doe@example.org" is.
//
// The report is told which "@"s of a text are plain and reads the address
// characters around each; it never looks at the rest of the text, apart from
// counting its lines.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>

namespace quillaby::cli {

struct TPlainAddress {
    std::uint64_t Line;   // 1 for the first line
    std::uint64_t Column; // 1 for the first character of a line
    std::string Address;

    bool operator==(const TPlainAddress&) const = default;
};

// Reads a text in pieces cut anywhere. Lines end at line feeds; columns count
// characters, that is code points in UTF-8 and bytes in a single-byte code page.
class TPlainAddressReport {
public:
    using TSink = std::function<void(const TPlainAddress&)>;

    // Each address found goes to sink, in the order of the text, as soon as
    // its end has been read.
    TPlainAddressReport(bool utf8, TSink sink) : utf8_(utf8), sink_(std::move(sink)) {}

    // The next piece, in which every "@" is plain.
    void Feed(std::string_view piece);
    // The next piece, in which the "@"s at plainAts (offsets in the piece, in
    // increasing order) are plain and any others are not.
    void Feed(std::string_view piece, std::span<const std::size_t> plainAts);
    // Ends the text: an address cut by its end is looked at.
    void Finish();

    // The longest local part and domain read; an address's characters beyond
    // them are not part of what is reported.
    static constexpr std::size_t kMaxLocal = 64;
    static constexpr std::size_t kMaxDomain = 255;

private:
    std::size_t Continue(std::string_view piece);
    void At(std::string_view piece, std::size_t at);
    void End(std::string_view piece);
    void CountTo(std::string_view piece, std::size_t to);
    void Check();

    bool utf8_;
    TSink sink_;

    // Where lines and columns are counted to in the piece being read.
    std::size_t countedTo_ = 0;
    std::uint64_t line_ = 1;
    std::uint64_t column_ = 0; // characters since the last line feed

    // The address characters that end the text read so far: the start of a
    // local part, perhaps.
    std::string tail_;

    // The address being read, whose domain the end of the last piece cut.
    bool open_ = false;
    TPlainAddress address_;
    std::size_t localLength_ = 0;
    std::size_t domainLength_ = 0;
};

} // namespace quillaby::cli
