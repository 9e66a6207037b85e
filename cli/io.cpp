/*
 * Implements the byte streams. The descriptor ones pass through to read and files::WriteAll, and
 * the string ones copy out of or append to a std::string. The prefixed source replays bytes
 * already read before handing over to the rest. Two helpers shape messages: the errno text, and a
 * file name quoted for a shell.
 */
#include "cli/io.h"

#include "files/descriptor.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace quillaby::cli {

std::ptrdiff_t TFdSource::Read(char* buffer, std::size_t size) {
    for (;;) {
        const ssize_t n = ::read(fd_, buffer, size);
        // A read interrupted before any byte arrived is retried; any other failure returns -1 with
        // errno as read left it.
        if (n >= 0 || errno != EINTR) {
            return n;
        }
    }
}

bool TFdSink::Write(std::string_view data) {
    return files::WriteAll(fd_, data);
}

std::ptrdiff_t TStringSource::Read(char* buffer, std::size_t size) {
    // Bounded by the request, the per-read limit and what remains, so it returns 0 once position_
    // reaches the end.
    const std::size_t n = std::min({size, maxRead_, text_.size() - position_});
    std::memcpy(buffer, text_.data() + position_, n);
    position_ += n;
    return static_cast<std::ptrdiff_t>(n);
}

std::ptrdiff_t TPrefixedSource::Read(char* buffer, std::size_t size) {
    if (head_.empty()) {
        return rest_ != nullptr ? rest_->Read(buffer, size) : 0;
    }
    const std::size_t n = std::min(size, head_.size());
    std::memcpy(buffer, head_.data(), n);
    head_.remove_prefix(n);
    return static_cast<std::ptrdiff_t>(n);
}

std::string ErrorText(int error) {
    return std::strerror(error);
}

std::string QuotedName(std::string_view name) {
    const auto control = [](char c) {
        const auto b = static_cast<unsigned char>(c);
        return b < 0x20 || b == 0x7F;
    };
    if (std::none_of(name.begin(), name.end(), control)) {
        return std::string(name);
    }
    static constexpr std::string_view kLetters = "abtnvfr"; // \a (7) to \r (13)
    std::string quoted = "'";
    for (const char c : name) {
        const auto b = static_cast<unsigned char>(c);
        if (c == '\'') {
            quoted += "'\\''";
        } else if (!control(c)) {
            quoted += c;
        } else if (b >= 7 && b <= 13) {
            quoted += "'$'\\";
            quoted += kLetters[b - 7];
            quoted += "''";
        } else {
            // Other control bytes are written as three octal digits: byte 27 gives 27>>6 = 0,
            // (27>>3)&7 = 3 and 27&7 = 3, so \033.
            quoted += "'$'\\";
            quoted += static_cast<char>('0' + (b >> 6));
            quoted += static_cast<char>('0' + ((b >> 3) & 7));
            quoted += static_cast<char>('0' + (b & 7));
            quoted += "''";
        }
    }
    // Each escape ends by opening a new quoted run. For "a\n" the result would be 'a'$'\n'', so
    // that last quote is dropped, giving 'a'$'\n'.
    if (control(name.back())) {
        quoted.pop_back(); // no empty run after the last $'...'
    } else {
        quoted += '\'';
    }
    return quoted;
}

} // namespace quillaby::cli
