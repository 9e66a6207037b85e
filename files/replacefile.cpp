#include "files/replacefile.h"

#include "files/cleanup.h"
#include "files/descriptor.h"
#include "files/systemcalls.h"

#include <acl/libacl.h>
#include <attr/libattr.h>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <random>
#include <string>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <system_error>
#include <unistd.h>

namespace quillaby::files {

namespace {

namespace fs = std::filesystem;

TReplaceError Fail(int error, TReplaceError::TWhere where = TReplaceError::TWhere::File) {
    return {true, error, where, {}};
}

// The file that path names once every link on the way is followed, as an
// absolute path; the file itself need not exist. followed tells whether a
// link was.
fs::path FollowLinks(const std::string& path, std::error_code& error, bool& followed) {
    fs::path linked = fs::absolute(path, error);
    if (error) {
        return {};
    }
    followed = false;
    for (int hops = 0; fs::is_symlink(linked, error); ++hops) {
        if (hops == 40) {
            error = std::make_error_code(std::errc::too_many_symbolic_link_levels);
            return {};
        }
        const fs::path to = fs::read_symlink(linked, error);
        if (error) {
            return {};
        }
        followed = true;
        linked = to.is_absolute() ? to : linked.parent_path() / to;
    }
    error.clear(); // a part of the path that is missing is found out later
    return fs::weakly_canonical(linked, error);
}

// A name of fixed length in folder (which ends in "/") for the file beside.
std::string NameIn(const std::string& folder) {
    static constexpr char Characters[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    thread_local std::mt19937_64 generator{std::random_device{}()};
    std::uniform_int_distribution<std::size_t> pick(0, sizeof Characters - 2);
    std::string name = folder + ".quillaby-";
    for (int i = 0; i < 6; ++i) {
        name += Characters[pick(generator)];
    }
    return name;
}

// The file beside: unnamed until Link gives it a name, or named from the start.
class TTemporaryFile {
public:
    ~TTemporaryFile() {
        if (!named_.empty()) {
            const TSignalsHeld held;
            ::unlink(named_.c_str());
            ClearTemporary();
        }
    }

    // Makes the file in folder (which ends in "/"), with the permissions given,
    // narrowed by the umask. False with errno set when the folder refuses.
    bool Create(const std::string& folder, mode_t permissions, TTemporary temporary) {
        // The unnamed file is linked through its name under /proc.
        if (temporary == TTemporary::UnnamedWhereOffered && ::access("/proc/self/fd", X_OK) == 0) {
            fd_ = TUniqueFd(::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, permissions));
            if (fd_ || (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)) {
                return bool(fd_);
            }
        }
        for (int attempt = 0; attempt < 100; ++attempt) {
            const std::string name = NameIn(folder);
            const TSignalsHeld held; // no signal between the making and the noting
            fd_ = TUniqueFd(
                ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, permissions));
            if (fd_) {
                Named(name);
                return true;
            }
            if (errno != EEXIST) {
                return false;
            }
        }
        return false;
    }

    int Get() const { return fd_.Get(); }
    bool Close() { return fd_.Close(); }

    // Gives an unnamed file a name in folder; false with errno set when that
    // fails. Called with the signals held, so that a signal that comes from
    // here on finds the name noted.
    bool Link(const std::string& folder) {
        if (!named_.empty()) {
            return true;
        }
        const std::string proc = "/proc/self/fd/" + std::to_string(fd_.Get());
        for (int attempt = 0; attempt < 100; ++attempt) {
            const std::string name = NameIn(folder);
            if (::linkat(AT_FDCWD, proc.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0) {
                Named(name);
                return true;
            }
            if (errno != EEXIST) {
                return false;
            }
        }
        return false;
    }

    // The file now has its place: nothing to remove.
    void Placed() {
        named_.clear();
        ClearTemporary();
    }

    const std::string& Name() const { return named_; }

private:
    void Named(const std::string& name) {
        named_ = name;
        SetTemporary(named_.c_str());
    }

    TUniqueFd fd_;
    std::string named_;
};

// Whether the old file has extended attributes that a copy keeps (not those
// /etc/xattr.conf leaves out, nor the access control list's).
bool HasAttributesToKeep(int old) {
    std::string names(1024, '\0');
    ssize_t size = 0;
    while ((size = ::flistxattr(old, names.data(), names.size())) < 0 && errno == ERANGE) {
        names.resize(names.size() * 2);
    }
    if (size < 0) {
        return !CannotHold(errno); // unknown: as if it had some
    }
    names.resize(static_cast<std::size_t>(size));
    for (std::size_t at = 0; at < names.size();) {
        const std::size_t end = std::min(names.find('\0', at), names.size());
        if (::attr_copy_check_permissions(names.substr(at, end - at).c_str(), nullptr) != 0) {
            return true;
        }
        at = end + 1;
    }
    return false;
}

// Whether the new file has the old one's owner and group.
bool HasOwner(int fd, const struct stat& info) {
    struct stat now {};
    return ::fstat(fd, &now) == 0 && now.st_uid == info.st_uid && now.st_gid == info.st_gid;
}

// Whether the new file has the old one's permission bits.
bool HasMode(int fd, const struct stat& info) {
    struct stat now {};
    return ::fstat(fd, &now) == 0 && (now.st_mode & 07777) == (info.st_mode & 07777);
}

// Gives the new file the old one's owner and group; 0, or why not. Only the
// superuser may give a file away, and only to a group it is in: a refusal
// of that to anyone else is no failure, and the group alone is kept where it
// can be. A file system that keeps no owners (FAT) fails nothing as long as
// the new file has the old one's all the same.
int KeepOwner(int fd, const struct stat& info) {
    if (SystemCalls().Fchown(fd, info.st_uid, info.st_gid) == 0) {
        return 0;
    }
    int error = errno;
    if (error == EPERM && ::geteuid() != 0) {
        if (SystemCalls().Fchown(fd, static_cast<uid_t>(-1), info.st_gid) == 0 || errno == EPERM) {
            return 0;
        }
        error = errno;
    }
    return HasOwner(fd, info) ? 0 : error;
}

// Gives the new file the old one's owner, group, permission bits, access
// control list and extended attributes, as ReplaceFile describes; old is the
// old file opened for reading, or -1 where it could not be. A list or
// attributes that cannot be given (a file system that cannot hold them, as
// CannotHold says) fail the replacement only when the old file has them.
TReplaceError KeepAttributes(const std::string& target, int old, const struct stat& info, int fd) {
    if (const int error = KeepOwner(fd, info); error != 0) {
        return Fail(error, TReplaceError::TWhere::Owner);
    }
    // A list that says no more than the permission bits (the only one a
    // file system without lists has) is given with them below; only a
    // fuller one, or attributes, can be lost.
    if (old >= 0 && ::perm_copy_fd(target.c_str(), old, "", fd, nullptr) != 0) {
        const int error = errno;
        const int extended = ::acl_extended_fd(old);
        if (extended == 1 || (extended < 0 && !CannotHold(errno))) {
            return Fail(error, TReplaceError::TWhere::Attributes);
        }
    }
    if (old >= 0 &&
        ::attr_copy_fd(target.c_str(), old, "", fd, attr_copy_check_permissions, nullptr) != 0) {
        const int error = errno;
        if (HasAttributesToKeep(old)) {
            return Fail(error, TReplaceError::TWhere::Attributes);
        }
    }
    // After the list, which may leave out the set-user-ID and set-group-ID
    // bits; the bits of the group class are the list's mask already.
    if (SystemCalls().Fchmod(fd, info.st_mode & 07777) != 0) {
        const int error = errno;
        if (!HasMode(fd, info)) {
            return Fail(error, TReplaceError::TWhere::Owner);
        }
    }
    return {};
}

} // namespace

bool CannotHold(int error) {
    return error == ENOTSUP || error == ENOSYS; // EOPNOTSUPP is ENOTSUP
}

TIdentity TIdentity::OfThisProcess() {
    TIdentity who;
    who.User = ::geteuid();
    who.Groups.push_back(::getegid());
    const int count = ::getgroups(0, nullptr);
    if (count > 0) {
        std::vector<gid_t> more(static_cast<std::size_t>(count));
        const int got = ::getgroups(count, more.data());
        more.resize(static_cast<std::size_t>(std::max(got, 0)));
        who.Groups.insert(who.Groups.end(), more.begin(), more.end());
    }
    return who;
}

bool PermitsWriting(uid_t owner, gid_t group, mode_t mode, const TIdentity& who) {
    if (who.User == 0) {
        return (mode & (S_IWUSR | S_IWGRP | S_IWOTH)) != 0;
    }
    if (who.User == owner) {
        return (mode & S_IWUSR) != 0;
    }
    if (std::find(who.Groups.begin(), who.Groups.end(), group) != who.Groups.end()) {
        return (mode & S_IWGRP) != 0;
    }
    return (mode & S_IWOTH) != 0;
}

TReplaceError ReplaceFile(const std::string& path, TIfMissing ifMissing,
                          const std::function<bool(int fd)>& write, TTemporary temporary) {
    std::error_code linkError;
    bool followed = false;
    const std::string target = FollowLinks(path, linkError, followed).string();
    if (linkError) {
        return Fail(linkError.value());
    }
    struct stat info {};
    bool exists = ::stat(target.c_str(), &info) == 0;
    if (!exists && (errno != ENOENT || ifMissing == TIfMissing::Fail)) {
        return Fail(errno);
    }
    if (exists && !S_ISREG(info.st_mode)) {
        return Fail(S_ISDIR(info.st_mode) ? EISDIR : EINVAL);
    }
    if (exists &&
        !PermitsWriting(info.st_uid, info.st_gid, info.st_mode, TIdentity::OfThisProcess())) {
        return Fail(EACCES);
    }
    // The old file, read for its attributes. Opened without waiting, in case
    // a named pipe has taken its place since.
    TUniqueFd old;
    if (exists) {
        old = TUniqueFd(::open(target.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
        if (!old && errno != EACCES) {
            return Fail(errno);
        }
        if (old && ::fstat(old.Get(), &info) != 0) {
            return Fail(errno);
        }
        if (!S_ISREG(info.st_mode)) {
            return Fail(EINVAL);
        }
    }

    const std::string folder = target.substr(0, target.rfind('/') + 1);
    const auto folderFailed = [&](int error) {
        TReplaceError failed = Fail(error, TReplaceError::TWhere::Folder);
        const fs::path given = fs::path(path).parent_path();
        failed.Folder = followed ? folder.substr(0, std::max<std::size_t>(folder.size() - 1, 1))
                        : given.empty() ? "."
                                        : given.string();
        return failed;
    };
    TTemporaryFile file;
    if (!file.Create(folder, exists ? 0600 : 0666, temporary)) {
        return folderFailed(errno);
    }
    if (!write(file.Get())) {
        return Fail(0);
    }
    if (exists) {
        const TReplaceError kept = KeepAttributes(target, old.Get(), info, file.Get());
        if (kept.Failed) {
            return kept;
        }
    }
    if (::fsync(file.Get()) != 0) {
        return Fail(errno);
    }
    {
        // From its name to its place, no signal comes between.
        const TSignalsHeld held;
        if (!file.Link(folder)) {
            return folderFailed(errno);
        }
        if (!file.Close()) {
            return Fail(errno);
        }
        if (::rename(file.Name().c_str(), target.c_str()) != 0) {
            return folderFailed(errno);
        }
        file.Placed();
    }
    // Makes the rename itself last; the file is already replaced, so a
    // failure here changes nothing for the caller.
    TUniqueFd directory(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (directory) {
        ::fsync(directory.Get());
    }
    return {};
}

} // namespace quillaby::files
