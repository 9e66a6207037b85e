// Failing stand-ins for the file code's system calls (files/systemcalls.h),
// for as long as one of these lives; the system's own come back after it.
#pragma once

#include "files/systemcalls.h"

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <unistd.h>

namespace quillaby::support {

class TInjectedCalls {
public:
    TInjectedCalls() : saved_(files::SystemCalls()) {}
    ~TInjectedCalls() { files::SystemCalls() = saved_; }
    TInjectedCalls(const TInjectedCalls&) = delete;
    TInjectedCalls& operator=(const TInjectedCalls&) = delete;

    files::TSystemCalls* operator->() { return &files::SystemCalls(); }

private:
    files::TSystemCalls saved_;
};

// Stand-ins that fail as a network file system or a failing disk can.
struct TFailing {
    // Writes that stop for good once Writable bytes in all are written
    // (Written counts them; a test sets it to 0 first).
    static constexpr std::size_t Writable = 4096;
    static inline std::size_t Written = 0;
    static ssize_t PwriteStopping(int fd, const void* data, size_t size, off_t offset) {
        if (Written == Writable) {
            errno = EIO;
            return -1;
        }
        const ssize_t put = ::pwrite(fd, data, std::min(size, Writable - Written), offset);
        Written += static_cast<std::size_t>(std::max<ssize_t>(put, 0));
        return put;
    }

    // A close that closes, and then says that it failed, as NFS does when
    // the server refuses what it was sent, though here it was written.
    static int CloseAfterwards(int fd) {
        ::close(fd);
        errno = EIO;
        return -1;
    }
};

} // namespace quillaby::support
