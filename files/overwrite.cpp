#include "files/overwrite.h"

#include "files/descriptor.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quillaby::files {

namespace {

// Writes all of bytes at offset, going on after partial writes and
// interruptions. Returns false with errno set when a write fails.
bool WriteAllAt(int fd, std::string_view bytes, off_t offset) {
    while (!bytes.empty()) {
        const ssize_t put = ::pwrite(fd, bytes.data(), bytes.size(), offset);
        if (put < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        if (put == 0) {
            errno = EIO;
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(put));
        offset += put;
    }
    return true;
}

// Reads exactly size bytes from offset; false with errno set otherwise.
bool ReadAllAt(int fd, std::string& out, std::size_t size, off_t offset) {
    out.resize(size);
    std::size_t got = 0;
    while (got < size) {
        const ssize_t read =
            ::pread(fd, out.data() + got, size - got, offset + static_cast<off_t>(got));
        if (read < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        if (read == 0) {
            errno = EIO; // the file shrank under us
            return false;
        }
        got += static_cast<std::size_t>(read);
    }
    return true;
}

// Whether a refused reservation only means that the file system cannot
// reserve, so that writing may go on without it.
bool CannotReserve(int error) {
    return error == EOPNOTSUPP || error == ENOSYS || error == EINVAL;
}

} // namespace

TOverwriteResult OverwriteFile(const std::string& path, std::string_view bytes) {
    // Not blocking: a named pipe must not hold the caller up before it is
    // found not to be a regular file.
    TUniqueFd fd(::open(path.c_str(), O_RDWR | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!fd) {
        return {errno, true};
    }
    struct stat info {};
    if (::fstat(fd.Get(), &info) != 0) {
        return {errno, true};
    }
    if (!S_ISREG(info.st_mode)) {
        return {S_ISDIR(info.st_mode) ? EISDIR : EINVAL, true};
    }
    const auto oldSize = static_cast<std::size_t>(info.st_size);
    const std::size_t newSize = bytes.size();

    bool reserved = false;
    if (newSize > 0) {
        if (::fallocate(fd.Get(), FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(newSize)) == 0) {
            reserved = true;
        } else if (!CannotReserve(errno)) {
            return {errno, true}; // no room: nothing has changed
        }
    }
    std::string kept; // the old bytes that the new ones cover
    // Puts the old content back after a failure, and gives back what was
    // reserved past its end.
    const auto failed = [&](int error) {
        bool restored = WriteAllAt(fd.Get(), kept, 0);
        restored = ::ftruncate(fd.Get(), static_cast<off_t>(oldSize)) == 0 && restored;
        restored = ::fsync(fd.Get()) == 0 && restored;
        if (reserved && newSize > oldSize) {
            ::fallocate(fd.Get(), FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE,
                        static_cast<off_t>(oldSize), static_cast<off_t>(newSize - oldSize));
        }
        return TOverwriteResult{error, restored};
    };

    if (!ReadAllAt(fd.Get(), kept, std::min(oldSize, newSize), 0)) {
        kept.clear(); // nothing was written: there is nothing to put back
        return failed(errno);
    }

    if (!WriteAllAt(fd.Get(), bytes, 0) || ::fsync(fd.Get()) != 0) {
        return failed(errno);
    }
    if (newSize < oldSize) {
        // Only the old tail goes here, in one step; the new content is on
        // the disk already.
        if (::ftruncate(fd.Get(), static_cast<off_t>(newSize)) != 0) {
            return failed(errno);
        }
        if (::fsync(fd.Get()) != 0) {
            return {errno, false};
        }
    }
    if (!fd.Close()) {
        return {errno, false};
    }
    return {};
}

} // namespace quillaby::files
