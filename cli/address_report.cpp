#include "cli/address_report.h"

#include "convert/ascii.h"
#include "convert/simd.h"

#include <algorithm>
#include <cstring>

namespace quillaby::cli {

namespace {

// Characters of a local part or a domain as a harvesting program reads them.
bool IsAddressCharacter(char c) {
    return ascii::IsAlnum(c) || c == '.' || c == '_' || c == '%' || c == '+' || c == '-';
}

bool IsLabelCharacter(char c) {
    return ascii::IsAlnum(c) || c == '-';
}

// A host name of at least two labels that ends in a top-level domain of letters.
bool IsDomain(std::string_view domain) {
    std::size_t labels = 0;
    std::string_view last;
    while (true) {
        const std::size_t dot = domain.find('.');
        const std::string_view label = domain.substr(0, dot);
        if (label.empty() || label.front() == '-' || label.back() == '-' ||
            !std::all_of(label.begin(), label.end(), IsLabelCharacter)) {
            return false;
        }
        ++labels;
        last = label;
        if (dot == std::string_view::npos) {
            break;
        }
        domain.remove_prefix(dot + 1);
    }
    return labels >= 2 && last.size() >= 2 &&
           std::all_of(last.begin(), last.end(), ascii::IsLetter<char>);
}

} // namespace

void TPlainAddressReport::Feed(std::string_view piece, std::span<const TLink> links) {
    Walk(
        piece,
        [&](std::size_t from) {
            const void* at = std::memchr(piece.data() + from, '@', piece.size() - from);
            return at == nullptr
                       ? std::string_view::npos
                       : static_cast<std::size_t>(static_cast<const char*>(at) - piece.data());
        },
        links);
}

void TPlainAddressReport::Feed(std::string_view piece, std::span<const TPlainAt> plainAts,
                               std::span<const TLink> links) {
    std::size_t next = 0;
    Walk(
        piece,
        [&](std::size_t from) {
            while (next < plainAts.size() && plainAts[next].Offset < pieceStart_ + from) {
                ++next;
            }
            if (next == plainAts.size()) {
                return std::string_view::npos;
            }
            entry_ = &plainAts[next];
            return static_cast<std::size_t>(plainAts[next].Offset - pieceStart_);
        },
        links);
    entry_ = nullptr;
}

// Takes the "@"s that nextAt(from) finds at or after from, and the links, in
// the order of the text.
template <typename TNextAt>
void TPlainAddressReport::Walk(std::string_view piece, TNextAt nextAt,
                               std::span<const TLink> links) {
    countedTo_ = 0;
    if (head_.size() < 3) {
        head_.append(piece.substr(0, 3 - head_.size()));
    }
    std::size_t from = std::max(Continue(piece), ContinueLink(piece));
    std::size_t link = 0;
    while (!linkOpen_) {
        const std::size_t at = from < piece.size() ? nextAt(from) : std::string_view::npos;
        while (link < links.size() && !linkOpen_ &&
               (at == std::string_view::npos || links[link].Offset < pieceStart_ + at)) {
            Link(piece, links[link++]);
        }
        if (at == std::string_view::npos || linkOpen_) {
            break;
        }
        if (pieceStart_ + at >= skipUntil_) {
            At(piece, at);
        }
        from = at + 1;
    }
    End(piece);
}

void TPlainAddressReport::Finish(std::string_view unclosed) {
    if (open_) {
        open_ = false;
        Check();
    }
    if (linkOpen_) {
        linkOpen_ = false;
        sink_(link_);
    }
    if (!unclosed.empty()) {
        opened_.Why = unclosed;
        opened_.Kind = TReportKind::Unclosed;
        sink_(opened_);
    }
    opened_ = {1, 1, {}};
    tail_.clear();
    recent_.clear();
    head_.clear();
    crEnded_ = false;
    pieceStart_ = 0;
    skipUntil_ = 0;
}

// Goes on with the domain that the last piece cut. Returns where the piece may
// hold a new "@".
std::size_t TPlainAddressReport::Continue(std::string_view piece) {
    if (!open_) {
        return 0;
    }
    std::size_t e = 0;
    while (e < piece.size() && IsAddressCharacter(piece[e]) && domainLength_ < kMaxDomain) {
        ++e;
        ++domainLength_;
    }
    address_.Address.append(piece.substr(0, e));
    if (e == piece.size() && domainLength_ < kMaxDomain) {
        return e; // still open
    }
    open_ = false;
    Check();
    return e;
}

// The address around the plain "@" at offset at: its local part back to the
// first character that cannot belong to it (into the last pieces when it
// starts there), its domain on to the next.
void TPlainAddressReport::At(std::string_view piece, std::size_t at) {
    if (entry_ != nullptr && entry_->Kind != TPlainAt::Plain) {
        CountTo(piece, at);
        opened_.Line = line_;
        opened_.Column = ColumnAt(line_, column_ + 1);
        if (entry_->Kind == TPlainAt::Kept) {
            sink_({line_, opened_.Column, {}, entry_->Why, TReportKind::Kept});
        }
        return;
    }
    address_.Why = entry_ != nullptr ? entry_->Why : std::string_view();
    std::size_t start = at;
    while (start > 0 && at - start < kMaxLocal && IsAddressCharacter(piece[start - 1])) {
        --start;
    }
    std::string_view before;
    if (start == 0 && at < kMaxLocal) {
        before = tail_;
        before.remove_prefix(before.rfind('@') + 1); // npos + 1 is 0
        if (before.size() > kMaxLocal - at) {
            before.remove_prefix(before.size() - (kMaxLocal - at));
        }
    }
    CountTo(piece, start);
    std::string& address = address_.Address;
    address.assign(before);
    address.append(piece.substr(start, at - start));
    // Dots that begin it are no part of an address.
    const std::size_t dots = std::min(address.find_first_not_of('.'), address.size());
    address.erase(0, dots);
    address_.Line = line_;
    address_.Column = ColumnAt(line_, column_ + 1 - before.size() + dots);
    address_.Where = entry_ != nullptr ? entry_->Where : std::nullopt;
    localLength_ = address.size();
    address += '@';

    std::size_t end = at + 1;
    while (end < piece.size() && end - at - 1 < kMaxDomain && IsAddressCharacter(piece[end])) {
        ++end;
    }
    domainLength_ = end - at - 1;
    address.append(piece.substr(at + 1, domainLength_));
    if (end == piece.size() && domainLength_ < kMaxDomain) {
        open_ = true; // the next piece may go on with it
        return;
    }
    Check();
}

// A link from its scheme, which may begin in the last piece, to the end of
// its value.
void TPlainAddressReport::Link(std::string_view piece, const TLink& link) {
    const std::size_t before =
        link.Offset < pieceStart_ ? static_cast<std::size_t>(pieceStart_ - link.Offset) : 0;
    const std::size_t start = static_cast<std::size_t>(link.Offset + before - pieceStart_);
    CountTo(piece, start);
    link_.Line = line_;
    link_.Column = ColumnAt(line_, column_ + 1 - before);
    link_.Address.assign(recent_, recent_.size() - std::min(before, recent_.size()));
    linkQuote_ = link.Quote;
    ReadLink(piece, start);
}

// Reads a link's value on from offset from; returns where it stops.
std::size_t TPlainAddressReport::ReadLink(std::string_view piece, std::size_t from) {
    std::size_t end = from;
    while (end < piece.size() && link_.Address.size() + (end - from) < kMaxLink &&
           (linkQuote_ != 0 ? piece[end] != linkQuote_
                            : !ascii::IsBlank(piece[end]) && piece[end] != '>')) {
        ++end;
    }
    link_.Address.append(piece.substr(from, end - from));
    if (end == piece.size() && link_.Address.size() < kMaxLink) {
        linkOpen_ = true; // the next piece goes on with it
        skipUntil_ = UINT64_MAX;
        return end;
    }
    linkOpen_ = false;
    skipUntil_ = pieceStart_ + end;
    sink_(link_);
    return end;
}

std::size_t TPlainAddressReport::ContinueLink(std::string_view piece) {
    return linkOpen_ ? ReadLink(piece, 0) : 0;
}

void TPlainAddressReport::End(std::string_view piece) {
    CountTo(piece, piece.size());
    pieceStart_ += piece.size();
    recent_.append(piece.substr(piece.size() - std::min(piece.size(), kMaxScheme)));
    if (recent_.size() > kMaxScheme) {
        recent_.erase(0, recent_.size() - kMaxScheme);
    }
    std::size_t start = piece.size();
    while (start > 0 && piece.size() - start < kMaxLocal &&
           (IsAddressCharacter(piece[start - 1]) || piece[start - 1] == '@')) {
        --start;
    }
    if (start != 0) {
        tail_.assign(piece.substr(start));
        return;
    }
    // The whole piece is address characters: what came before it counts too.
    tail_.append(piece);
    if (tail_.size() > kMaxLocal) {
        tail_.erase(0, tail_.size() - kMaxLocal);
    }
}

// Lines and columns up to offset to of the piece. A line ends at a line feed,
// a carriage return and a line feed, or a carriage return alone.
void TPlainAddressReport::CountTo(std::string_view piece, std::size_t to) {
    if (to <= countedTo_) {
        return;
    }
    const char* begin = piece.data() + countedTo_;
    const char* const end = piece.data() + to;
    const char* const pieceEnd = piece.data() + piece.size();
    if (countedTo_ == 0 && crEnded_ && *begin == '\n') {
        ++begin; // the carriage return that ended the last piece ended this line
    }
    crEnded_ = false;
    countedTo_ = to;
    const auto size = static_cast<std::size_t>(end - begin);
    const auto lastFeed = static_cast<const char*>(::memrchr(begin, '\n', size));
    const auto lastReturn = static_cast<const char*>(::memrchr(begin, '\r', size));
    const char* from = begin;
    if (lastFeed != nullptr || lastReturn != nullptr) {
        from = std::max(lastFeed, lastReturn) + 1;
        const auto bytes = reinterpret_cast<const unsigned char*>(begin);
        const auto length = static_cast<std::size_t>(from - begin);
        line_ += simd::CountByte(bytes, length, '\n');
        if (lastReturn != nullptr) {
            // Carriage returns alone: all of them but those a line feed
            // follows. One that ends the piece is taken as one, and a line
            // feed that begins the next then skipped.
            const std::size_t withNext = from < pieceEnd ? length + 1 : length;
            line_ += simd::CountByte(bytes, length, '\r') -
                     simd::CountPairs(bytes, withNext, '\r', '\n');
            crEnded_ = to == piece.size() && piece.back() == '\r';
        }
        column_ = 0;
    }
    // The text is UTF-8: every byte but a continuation byte begins a character.
    const auto length = static_cast<std::size_t>(end - from);
    column_ +=
        length - simd::CountContinuations(reinterpret_cast<const unsigned char*>(from), length);
}

// A byte-order mark that begins the text is no character of its first line.
std::uint64_t TPlainAddressReport::ColumnAt(std::uint64_t line, std::uint64_t column) const {
    return line == 1 && head_ == "\xEF\xBB\xBF" ? column - 1 : column;
}

void TPlainAddressReport::Check() {
    const std::string_view address = address_.Address;
    if (localLength_ == 0) {
        return;
    }
    std::string_view domain = address.substr(localLength_ + 1);
    while (!domain.empty() && (domain.back() == '.' || domain.back() == '-')) {
        domain.remove_suffix(1);
    }
    if (!IsDomain(domain)) {
        return;
    }
    address_.Address.resize(localLength_ + 1 + domain.size());
    sink_(address_);
}

} // namespace quillaby::cli
