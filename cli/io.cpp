#include "cli/io.h"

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
    while (!data.empty()) {
        const ssize_t n = ::write(fd_, data.data(), data.size());
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        data.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

std::ptrdiff_t TStringSource::Read(char* buffer, std::size_t size) {
    const std::size_t n = std::min({size, maxRead_, text_.size() - position_});
    std::memcpy(buffer, text_.data() + position_, n);
    position_ += n;
    return static_cast<std::ptrdiff_t>(n);
}

TUniqueFd& TUniqueFd::operator=(TUniqueFd&& other) noexcept {
    if (this != &other) {
        Close();
        fd_ = other.Release();
    }
    return *this;
}

TUniqueFd::~TUniqueFd() {
    Close();
}

int TUniqueFd::Release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
}

bool TUniqueFd::Close() {
    if (fd_ < 0) {
        return true;
    }
    const int result = ::close(Release());
    return result == 0;
}

std::string ErrorText(int error) {
    return std::strerror(error);
}

} // namespace quillaby::cli
