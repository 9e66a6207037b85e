/*
 * TUniqueFd owns one descriptor, where -1 means none. Release hands the descriptor over without
 * closing it, and the move operations and Close are built on it.
 */
#include "files/descriptor.h"

#include <cerrno>
#include <unistd.h>

namespace quillaby::files {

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
    // Release runs before close, so fd_ is -1 even when close fails, and the descriptor is never
    // closed twice.
    return ::close(Release()) == 0;
}

bool WriteAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t put = ::write(fd, bytes.data(), bytes.size());
        if (put < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(put));
    }
    return true;
}

} // namespace quillaby::files
