#include "files/overwrite.h"

#include "files/descriptor.h"
#include "files/systemcalls.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace quillaby::files {

namespace {

// Room left beyond the bytes themselves for the file system's own records,
// on a file system where the room is only checked.
constexpr std::uint64_t kMargin = 1024 * 1024;

// Writes all of bytes at offset, going on after partial writes and
// interruptions. Returns false with errno set when a write fails.
bool WriteAllAt(int fd, std::string_view bytes, off_t offset) {
    while (!bytes.empty()) {
        const ssize_t put = SystemCalls().Pwrite(fd, bytes.data(), bytes.size(), offset);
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

// Whether the file system writes new bytes over old ones where these lie,
// so that the room the file holds, with what is reserved, is all it needs.
bool OverwritesInPlace(int fd) {
    struct statfs info {};
    if (::fstatfs(fd, &info) != 0) {
        return false;
    }
    switch (static_cast<unsigned long>(info.f_type)) {
    case EXT4_SUPER_MAGIC: // ext2 and ext3 too
    case XFS_SUPER_MAGIC:  // once the blocks it shares with a copy are its own
    case TMPFS_MAGIC:
    case MSDOS_SUPER_MAGIC:
    case EXFAT_SUPER_MAGIC:
        return true;
    default:
        return false;
    }
}

// 0 when the file system of fd has needed bytes free, else why not: ENOSPC,
// or ENOTSUP for one that tells no figures (some FUSE file systems), whose
// room cannot be checked.
int CheckRoom(int fd, std::uint64_t needed) {
    struct statvfs info {};
    if (::fstatvfs(fd, &info) != 0) {
        return errno;
    }
    if (info.f_blocks == 0) {
        return ENOTSUP;
    }
    const std::uint64_t free = static_cast<std::uint64_t>(info.f_bavail) * info.f_frsize;
    return free >= needed ? 0 : ENOSPC;
}

// What the file at path holds after a failure: read back through a new
// descriptor (on a network file system, a new open sees what the server
// has). kept is the old content's first bytes, those the new ones cover; the
// rest of it was never written over.
TOverwriteResult Held(const std::string& path, int error, std::string_view bytes,
                      std::string_view kept, std::size_t oldSize) {
    TOverwriteResult result{error, THeld::Neither, 0};
    const TUniqueFd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    struct stat info {};
    std::string now;
    if (!fd || ::fstat(fd.Get(), &info) != 0 ||
        !ReadAllAt(fd.Get(), now, static_cast<std::size_t>(info.st_size), 0)) {
        return result;
    }
    if (now == bytes) {
        return {};
    }
    if (now.size() != oldSize) {
        return result;
    }
    const std::string_view covered = std::string_view(now).substr(0, kept.size());
    const std::size_t same = static_cast<std::size_t>(
        std::mismatch(covered.begin(), covered.end(), bytes.begin(), bytes.end()).first -
        covered.begin());
    if (covered.substr(same) != kept.substr(same)) {
        return result;
    }
    result.Holds = same == 0 ? THeld::OldContent : THeld::NewThenOld;
    result.NewBytes = same;
    return result;
}

} // namespace

TOverwriteResult OverwriteFile(const std::string& path, std::string_view bytes) {
    // Not blocking: a named pipe must not hold the caller up before it is
    // found not to be a regular file.
    TUniqueFd fd(::open(path.c_str(), O_RDWR | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!fd) {
        return {errno};
    }
    struct stat info {};
    if (::fstat(fd.Get(), &info) != 0) {
        return {errno};
    }
    if (!S_ISREG(info.st_mode)) {
        return {S_ISDIR(info.st_mode) ? EISDIR : EINVAL};
    }
    const auto oldSize = static_cast<std::size_t>(info.st_size);
    const std::size_t newSize = bytes.size();
    const std::size_t covered = std::min(oldSize, newSize);

    bool reserved = false;
    if (newSize > 0) {
        if (::fallocate(fd.Get(), FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(newSize)) == 0) {
            reserved = true;
        } else if (!CannotReserve(errno)) {
            return {errno}; // no room: nothing has changed
        }
    }
    // Gives back what was reserved past the old end.
    const auto giveBack = [&] {
        if (reserved && newSize > oldSize) {
            ::fallocate(fd.Get(), FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE,
                        static_cast<off_t>(oldSize), static_cast<off_t>(newSize - oldSize));
        }
    };
    int refused = 0;
    if (OverwritesInPlace(fd.Get())) {
        // XFS makes blocks shared with a copy (cp --reflink) the file's own.
        if (covered > 0 &&
            ::fallocate(fd.Get(), FALLOC_FL_UNSHARE_RANGE | FALLOC_FL_KEEP_SIZE, 0,
                        static_cast<off_t>(covered)) != 0 &&
            !CannotReserve(errno)) {
            refused = errno;
        }
    } else {
        // The new bytes written elsewhere, the old ones perhaps put back, and
        // what was not reserved past the old end.
        const std::uint64_t grown = reserved ? 0 : newSize - covered;
        refused = CheckRoom(fd.Get(), 2 * std::uint64_t{covered} + grown + kMargin);
    }
    if (refused != 0) {
        giveBack();
        return {refused};
    }

    std::string kept; // the old bytes that the new ones cover
    // Puts the old content back after a failure, and tells what the file
    // holds when that fails too.
    const auto failed = [&](int error) {
        bool restored = WriteAllAt(fd.Get(), kept, 0);
        restored = ::ftruncate(fd.Get(), static_cast<off_t>(oldSize)) == 0 && restored;
        restored = SystemCalls().Fsync(fd.Get()) == 0 && restored;
        giveBack();
        return restored ? TOverwriteResult{error} : Held(path, error, bytes, kept, oldSize);
    };

    if (!ReadAllAt(fd.Get(), kept, covered, 0)) {
        kept.clear(); // nothing was written: there is nothing to put back
        return failed(errno);
    }

    if (!WriteAllAt(fd.Get(), bytes, 0) || SystemCalls().Fsync(fd.Get()) != 0) {
        return failed(errno);
    }
    if (newSize < oldSize) {
        // Only the old tail goes here, in one step; the new content is on
        // the disk already.
        if (::ftruncate(fd.Get(), static_cast<off_t>(newSize)) != 0) {
            return failed(errno);
        }
        if (SystemCalls().Fsync(fd.Get()) != 0) {
            return Held(path, errno, bytes, kept, oldSize);
        }
    }
    if (SystemCalls().Close(fd.Release()) != 0) {
        return Held(path, errno, bytes, kept, oldSize);
    }
    return {};
}

} // namespace quillaby::files
