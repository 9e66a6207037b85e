// Finds e-mail addresses in plain form: an "@" written as itself, with a local
// part before it and a domain after it, is what a program harvesting a page's
// source looks for. "jane&#64;example.org" is not such an address; in
// "jane&#46;doe@example.org" the part "doe@example.org" is. A mailto: or tel:
// link whose scheme is written as itself is one too, from its scheme to the
// end of its value.
//
// The report is told which "@"s of a text are plain and where such links
// begin, and reads the characters around each; it never looks at the rest of
// the text, apart from counting its lines.
#pragma once

#include "convert/convert.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace quillaby::cli {

// What is reported: an address in plain form; template code that begins
// there and has no end, which keeps the rest of the text as it is; a
// template defined there that is kept as it is, not known to be page text.
enum class TReportKind : std::uint8_t { Address, Unclosed, Kept };

struct TPlainAddress {
    std::uint64_t Line;   // 1 for the first line
    std::uint64_t Column; // 1 for the first character of a line
    std::string Address;  // empty but for an address
    // The template code it is in or is ("template expression", "front
    // matter", "{% raw %} block"); empty for an address outside it.
    std::string_view Why = {};
    TReportKind Kind = TReportKind::Address;
    // Where its '@' stands, when the report was told.
    std::optional<TPlainIn> Where = std::nullopt;

    bool operator==(const TPlainAddress&) const = default;
};

// Reads a UTF-8 text in pieces cut anywhere. Lines end at line feeds,
// carriage returns followed by line feeds, and carriage returns alone; columns
// count characters (code points), from 1, a byte-order mark that begins the
// text not among them.
class TPlainAddressReport {
public:
    using TSink = std::function<void(const TPlainAddress&)>;

    // Each address found goes to sink, in the order of the text, as soon as
    // its end has been read.
    explicit TPlainAddressReport(TSink sink) : sink_(std::move(sink)) {}

    // Where the addresses go.
    const TSink& Sink() const { return sink_; }

    // A link in plain form: where its value (its scheme) begins, counted in
    // bytes from the start of the text, and the quote that ends the value, or
    // 0 for a value without quotes, which a blank or a '>' ends.
    struct TLink {
        std::uint64_t Offset;
        char Quote;
    };

    // A plain "@" at Offset (from the start of the text), where it stands,
    // left in the template code Why names when in one; or where template
    // code begins that may turn out to have no end (Opens); or where a
    // template kept is defined (Kept).
    struct TPlainAt {
        enum TKind : std::uint8_t { Plain, Opens, Kept };
        std::uint64_t Offset;
        std::string_view Why = {};
        TKind Kind = Plain;
        std::optional<TPlainIn> Where = std::nullopt; // of a plain "@"
    };

    // The next piece, in which every "@" is plain. Links begin at most
    // kMaxScheme bytes before the piece, in increasing order.
    void Feed(std::string_view piece, std::span<const TLink> links = {});
    // The next piece, in which the "@"s at plainAts (in increasing order, all
    // in this piece) are plain and any others are not.
    void Feed(std::string_view piece, std::span<const TPlainAt> plainAts,
              std::span<const TLink> links = {});
    // Ends the text: an address cut by its end is looked at. unclosed, when
    // the text ends in template code, names it: it is reported where the
    // last Opens said.
    void Finish(std::string_view unclosed = {});

    // The longest local part, domain and link read; characters beyond them
    // are not part of what is reported.
    static constexpr std::size_t kMaxLocal = 64;
    static constexpr std::size_t kMaxDomain = 255;
    static constexpr std::size_t kMaxLink = 320;
    static constexpr std::size_t kMaxScheme = 7; // "mailto:"

private:
    template <typename TNextAt>
    void Walk(std::string_view piece, TNextAt nextAt, std::span<const TLink> links);
    std::size_t Continue(std::string_view piece);
    std::size_t ContinueLink(std::string_view piece);
    void At(std::string_view piece, std::size_t at);
    void Link(std::string_view piece, const TLink& link);
    std::size_t ReadLink(std::string_view piece, std::size_t from);
    void End(std::string_view piece);
    void CountTo(std::string_view piece, std::size_t to);
    std::uint64_t ColumnAt(std::uint64_t line, std::uint64_t column) const;
    void Check();

    TSink sink_;

    // The entry of the "@" being looked at, when Feed was given them; where
    // template code last began.
    const TPlainAt* entry_ = nullptr;
    TPlainAddress opened_{1, 1, {}};

    // Where the piece being read begins in the text, and where lines and
    // columns are counted to in it.
    std::uint64_t pieceStart_ = 0;
    std::size_t countedTo_ = 0;
    std::uint64_t line_ = 1;
    std::uint64_t column_ = 0; // characters since the last line break
    bool crEnded_ = false;     // the last piece ended in a carriage return
    std::string head_;         // the first three bytes of the text

    // The address characters that end the text read so far: the start of a
    // local part, perhaps. And its last bytes, whatever they are: the start
    // of a link's scheme, perhaps.
    std::string tail_;
    std::string recent_;

    // The address being read, whose domain the end of the last piece cut.
    bool open_ = false;
    TPlainAddress address_;
    std::size_t localLength_ = 0;
    std::size_t domainLength_ = 0;

    // The link being read, whose value the end of the last piece cut; "@"s
    // before skipUntil_ belong to a link and are not looked at on their own.
    bool linkOpen_ = false;
    char linkQuote_ = 0;
    TPlainAddress link_;
    std::uint64_t skipUntil_ = 0;
};

} // namespace quillaby::cli
