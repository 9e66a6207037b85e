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
        if (n >= 0 || errno != EINTR) {
            return n;
        }
    }
}

bool TFdSink::Write(std::string_view data) {
    return files::WriteAll(fd_, data);
}

std::ptrdiff_t TStringSource::Read(char* buffer, std::size_t size) {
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

} // namespace quillaby::cli
