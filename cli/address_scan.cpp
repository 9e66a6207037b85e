#include "cli/address_scan.h"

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

constexpr auto kRunSet = MakeRunSet();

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
    if (labels < 2 || last.size() < 2) {
        return false;
    }
    for (const char c : last) {
        if (!IsAlpha(c)) {
            return false;
        }
    }
    return true;
}

char AsciiLower(unsigned char c) {
    return static_cast<char>(c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c);
}

} // namespace

void TPlainAddressScanner::Feed(std::string_view converted) {
    for (const char c : converted) {
        Step(static_cast<unsigned char>(c));
    }
}

void TPlainAddressScanner::Finish() {
    EndRun();
}

void TPlainAddressScanner::Step(unsigned char c) {
    if (c == '\n') {
        EndRun();
        ++line_;
    }
    if (state_ == TState::Raw) {
        // Script or style content, up to the matching end tag in any case.
        if (AsciiLower(c) == rawEnd_[rawMatched_]) {
            if (++rawMatched_ == rawEnd_.size()) {
                state_ = TState::Tag;
                nameLength_ = 0;
                nameTooLong_ = false;
            }
        } else {
            rawMatched_ = c == '<' ? 1 : 0;
        }
        return;
    }

    if (kRunSet[c]) {
        if (runLength_ == kMaxRun) {
            // Longer than any address: look at what there is and go on.
            EndRun();
        }
        run_[runLength_++] = static_cast<char>(c);
        runHasAt_ = runHasAt_ || c == '@';
    } else {
        EndRun();
    }

    if (!recogniseTags_) {
        return;
    }
    switch (state_) {
    case TState::Text:
        if (c == '<') {
            state_ = TState::TagName;
            nameLength_ = 0;
            nameTooLong_ = false;
        }
        break;
    case TState::TagName:
        if (IsAlpha(static_cast<char>(c)) || (c == '!' && nameLength_ == 0)) {
            if (nameLength_ < sizeof name_) {
                name_[nameLength_++] = AsciiLower(c);
            } else {
                nameTooLong_ = true;
            }
            break;
        }
        state_ = TState::Tag;
        [[fallthrough]];
    case TState::Tag:
        if (c == '<') {
            // A '<' inside a tag goes on with it; the name starts afresh.
            state_ = TState::TagName;
            nameLength_ = 0;
            nameTooLong_ = false;
        } else if (c == '>') {
            const std::string_view name(name_, nameLength_);
            state_ = TState::Text;
            if (!nameTooLong_ && name == "script") {
                rawEnd_ = "</script";
            } else if (!nameTooLong_ && name == "style") {
                rawEnd_ = "</style";
            } else {
                break;
            }
            state_ = TState::Raw;
            rawMatched_ = 0;
        }
        break;
    case TState::Raw:
        break;
    }
}

void TPlainAddressScanner::EndRun() {
    if (runHasAt_) {
        CheckRun(std::string_view(run_, runLength_));
    }
    runLength_ = 0;
    runHasAt_ = false;
}

void TPlainAddressScanner::CheckRun(std::string_view run) {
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
        while (!domain.empty() && (domain.back() == '.' || domain.back() == '-')) {
            domain.remove_suffix(1);
        }
        if (!local.empty() && IsDomain(domain)) {
            ++total_;
            if (found_.size() < kMaxKept) {
                std::string address(local);
                address += '@';
                address += domain;
                found_.push_back({line_, std::move(address)});
            }
        }
        localStart = at + 1;
        at = next;
    }
}

} // namespace quillaby::cli
