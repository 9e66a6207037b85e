/*
 * Counts and collects e-mail addresses in plain form from text fed in pieces cut anywhere, and can
 * follow HTML tags so that the contents of script and style elements are passed over. Feed runs a
 * small state machine (text, tag name, tag, raw content) and, at each "@" outside raw content,
 * gathers the run of address characters around it into run_. A run that the piece's end cuts stays
 * open, and ContinueRun extends it from the next piece; otherwise KeepTail saves the address
 * characters that end a piece, so a local part begun there joins an "@" early in the next.
 * CheckRun splits each finished run at its "@"s and keeps those with a valid domain, and Finish
 * must follow the last piece so an open run is checked too.
 */
#include "cli/address_scan.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace quillaby::cli {

namespace {

// Characters that can make up an address as a harvesting program reads one.
constexpr std::array<bool, 256> MakeRunSet() {
    std::array<bool, 256> set{};
    for (unsigned c = 0; c < 256; ++c) {
        set[c] = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    }
    for (const char c : std::string_view("._%+-@")) {
        set[static_cast<unsigned char>(c)] = true;
    }
    return set;
}

// Where the scan has something to do, outside raw content: an "@", and the
// characters that begin and end tags.
constexpr std::array<bool, 256> MakeStopSet(std::string_view stops) {
    std::array<bool, 256> set{};
    for (const char c : stops) {
        set[static_cast<unsigned char>(c)] = true;
    }
    return set;
}

constexpr auto kRunSet = MakeRunSet();
// A text state stops only where an "@" or a tag may begin; inside a tag a ">" matters as well,
// since it ends the tag.
constexpr auto kTextStops = MakeStopSet("@<");
constexpr auto kTagStops = MakeStopSet("@<>");

bool IsRun(char c) {
    return kRunSet[static_cast<unsigned char>(c)];
}

bool IsAlpha(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool IsLabelCharacter(char c) {
    return IsAlpha(c) || (c >= '0' && c <= '9') || c == '-';
}

// A host name of at least two labels that ends in a top-level domain of letters.
bool IsDomain(std::string_view domain) {
    std::size_t labels = 0;
    std::string_view last;
    while (true) {
        const std::size_t dot = domain.find('.');
        const std::string_view label = domain.substr(0, dot);
        // An empty label rejects a leading, trailing or doubled dot; a hyphen may stand inside a
        // label but not at either end.
        if (label.empty() || label.front() == '-' || label.back() == '-') {
            return false;
        }
        for (const char c : label) {
            if (!IsLabelCharacter(c)) {
                return false;
            }
        }
        ++labels;
        last = label;
        if (dot == std::string_view::npos) {
            break;
        }
        domain.remove_prefix(dot + 1);
    }
    // "localhost" fails with one label, "x.y" fails for its one-letter last label, and
    // "example.c0m" fails on the digit.
    if (labels < 2 || last.size() < 2) {
        return false;
    }
    return std::all_of(last.begin(), last.end(), IsAlpha);
}

char AsciiLower(char c) {
    return static_cast<char>(c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c);
}

// Returns end when no stop character is left, so callers test against end rather than null.
const char* Skip(const char* p, const char* end, const std::array<bool, 256>& stops) {
    while (p < end && !stops[static_cast<unsigned char>(*p)]) {
        ++p;
    }
    return p;
}

} // namespace

void TPlainAddressScanner::Feed(std::string_view converted) {
    const char* p = converted.data();
    const char* const end = p + converted.size();
    // Lines are counted from the start of this piece; countedTo_ only moves forward within it.
    countedTo_ = p;
    // Address characters of the last piece may start an address in this one;
    // raw content never does.
    const char* floor = p;
    if (open_) {
        p = ContinueRun(p, end);
    }
    while (p < end) {
        switch (state_) {
        case TState::Raw:
            p = ScanRaw(p, end);
            floor = p;
            break;
        case TState::TagName:
            p = ScanName(p, end);
            break;
        case TState::Text:
        case TState::Tag: {
            // Without tag recognition only "@" matters, and memchr returns null where none is
            // left, which the next test turns into end.
            p = recogniseTags_ ? Skip(p, end, state_ == TState::Text ? kTextStops : kTagStops)
                               : static_cast<const char*>(
                                     std::memchr(p, '@', static_cast<std::size_t>(end - p)));
            if (p == nullptr || p == end) {
                p = end;
            } else if (*p == '@') {
                // Returns the character after the run, or end when the run stays open for the next
                // piece.
                p = ScanAddress(converted.data(), floor, p, end);
            } else if (*p == '<') {
                // A '<' inside a tag goes on with it; the name starts afresh.
                state_ = TState::TagName;
                nameLength_ = 0;
                nameTooLong_ = false;
                ++p;
            } else { // '>' in a tag
                // EndTag may switch to raw content, which then holds until the end tag it expects.
                EndTag();
                ++p;
            }
            break;
        }
        }
    }
    CountLines(end);
    // An open run already holds the piece's last characters in run_, which KeepTail would
    // overwrite.
    if (!open_) {
        KeepTail(converted.data(), floor, end);
    }
}

void TPlainAddressScanner::Finish() {
    if (open_) {
        CheckRun(std::string_view(run_, runLength_), runLine_);
    }
    open_ = false;
    runLength_ = 0;
}

const char* TPlainAddressScanner::ScanRaw(const char* p, const char* end) {
    while (p < end) {
        // Only a "<" can start a match, so the scan jumps straight to the next one; rawMatched_
        // carries a partial match such as "</scr" over into the next piece.
        if (rawMatched_ == 0) {
            p = static_cast<const char*>(std::memchr(p, '<', static_cast<std::size_t>(end - p)));
            if (p == nullptr) {
                return end;
            }
        }
        const char c = AsciiLower(*p++);
        if (c == rawEnd_[rawMatched_]) {
            if (++rawMatched_ == rawEnd_.size()) {
                // Inside the end tag; its name is not looked at.
                state_ = TState::Tag;
                rawMatched_ = 0;
                nameLength_ = 0;
                nameTooLong_ = false;
                return p;
            }
        } else {
            // Every end pattern starts with "<", so a mismatching "<" is itself the first matched
            // character: "<</script" still matches.
            rawMatched_ = c == '<' ? 1 : 0;
        }
    }
    return p;
}

const char* TPlainAddressScanner::ScanName(const char* p, const char* end) {
    for (; p < end; ++p) {
        const char c = *p;
        // A "!" counts only as the first character, as in "<!doctype"; any other character ends
        // the name and is left unconsumed, so the tag state reads it (a ">" or an "@").
        if (!(IsAlpha(c) || (c == '!' && nameLength_ == 0))) {
            state_ = TState::Tag; // this character is the tag's, not the name's
            return p;
        }
        if (nameLength_ < sizeof name_) {
            name_[nameLength_++] = AsciiLower(c);
        } else {
            // A name longer than name_ is kept truncated but flagged, so "scriptx" never matches
            // "script" by its prefix.
            nameTooLong_ = true;
        }
    }
    return p;
}

void TPlainAddressScanner::EndTag() {
    const std::string_view name(name_, nameLength_);
    state_ = TState::Text;
    if (nameTooLong_) {
        return;
    }
    // Only script and style turn to raw content; the comparison uses the lowercased name, so
    // "<SCRIPT>" matches.
    if (name == "script") {
        rawEnd_ = "</script";
    } else if (name == "style") {
        rawEnd_ = "</style";
    } else {
        return;
    }
    state_ = TState::Raw;
    rawMatched_ = 0;
}

// The run of address characters around the "@" at at: back to floor (and into
// the tail of the last piece when floor is this piece's start), on to the
// first other character or the end of the piece.
const char* TPlainAddressScanner::ScanAddress(const char* begin, const char* floor, const char* at,
                                              const char* end) {
    const char* start = at;
    // At most kMaxRun / 2 characters back, leaving the other half for the domain.
    while (start > floor && at - start < static_cast<std::ptrdiff_t>(kMaxRun / 2) &&
           IsRun(start[-1])) {
        --start;
    }
    std::size_t tail = 0;
    // Looking back reached this piece's start with no raw content in the way, so the kept tail of
    // the last piece may hold the local part's beginning.
    if (start == begin && floor == begin) {
        tail = std::min(runLength_, kMaxRun / 2 - static_cast<std::size_t>(at - start));
    }
    // Only the last tail bytes of run_ are kept, moved to its front, within the kMaxRun / 2 budget
    // for the part before the "@".
    std::memmove(run_, run_ + runLength_ - tail, tail);
    runLength_ = tail;
    const char* stop = at;
    // Starts at the "@" itself, which counts as a run character, and stops when run_ would exceed
    // kMaxRun.
    while (stop < end && IsRun(*stop) &&
           runLength_ + static_cast<std::size_t>(stop - start) < kMaxRun) {
        ++stop;
    }
    std::memcpy(run_ + runLength_, start, static_cast<std::size_t>(stop - start));
    runLength_ += static_cast<std::size_t>(stop - start);
    CountLines(at);
    // The line reported is that of the "@", not of the run's start.
    runLine_ = line_;
    // A full run_ is checked at once even at the piece's end, so ContinueRun never appends past
    // kMaxRun.
    if (stop == end && runLength_ < kMaxRun) {
        open_ = true; // the next piece may go on with it
        return end;
    }
    CheckRun(std::string_view(run_, runLength_), runLine_);
    runLength_ = 0;
    return stop;
}

const char* TPlainAddressScanner::ContinueRun(const char* p, const char* end) {
    while (p < end && IsRun(*p) && runLength_ < kMaxRun) {
        run_[runLength_++] = *p++;
    }
    if (p == end && runLength_ < kMaxRun) {
        return end; // still open
    }
    open_ = false;
    CheckRun(std::string_view(run_, runLength_), runLine_);
    runLength_ = 0;
    return p;
}

void TPlainAddressScanner::CountLines(const char* upTo) {
    const char* p = countedTo_;
    while (p < upTo) {
        p = static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(upTo - p)));
        if (p == nullptr) {
            break;
        }
        ++line_;
        ++p;
    }
    countedTo_ = std::max(countedTo_, upTo);
}

void TPlainAddressScanner::KeepTail(const char* begin, const char* floor, const char* end) {
    // A piece that ends in raw content leaves nothing that can start an address in the next.
    if (state_ == TState::Raw) {
        runLength_ = 0;
        return;
    }
    const char* start = end;
    while (start > floor && end - start < static_cast<std::ptrdiff_t>(kMaxRun / 2) &&
           IsRun(start[-1])) {
        --start;
    }
    const auto length = static_cast<std::size_t>(end - start);
    // For example, a kept tail "ja" and a piece made only of "ne.do" leave "jane.do", trimmed from
    // its front to kMaxRun / 2.
    if (start == begin && floor == begin && length < kMaxRun / 2) {
        // The whole piece is address characters: what came before it counts too.
        const std::size_t keep = std::min(runLength_, kMaxRun / 2 - length);
        std::memmove(run_, run_ + runLength_ - keep, keep);
        std::memcpy(run_ + keep, start, length);
        runLength_ = keep + length;
        return;
    }
    std::memcpy(run_, start, length);
    runLength_ = length;
}

void TPlainAddressScanner::CheckRun(std::string_view run, std::uint64_t line) {
    std::size_t at = run.find('@');
    std::size_t localStart = 0;
    while (at != std::string_view::npos) {
        const std::size_t next = run.find('@', at + 1);
        std::string_view local = run.substr(localStart, at - localStart);
        std::string_view domain =
            run.substr(at + 1, (next == std::string_view::npos ? run.size() : next) - at - 1);
        while (!local.empty() && local.front() == '.') {
            local.remove_prefix(1);
        }
        // A trailing dot or hyphen, as from a sentence's end, is cut before the domain is checked.
        while (!domain.empty() && (domain.back() == '.' || domain.back() == '-')) {
            domain.remove_suffix(1);
        }
        if (!local.empty() && IsDomain(domain)) {
            // total_ counts every address found, while found_ stops growing at kMaxKept.
            ++total_;
            if (found_.size() < kMaxKept) {
                std::string address(local);
                address += '@';
                address += domain;
                found_.push_back({line, std::move(address)});
            }
        }
        localStart = at + 1;
        at = next;
    }
}

} // namespace quillaby::cli
