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
#include <memory>
#include <random>
#include <string>
#include <sys/resource.h>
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

// A name of fixed length for the file beside.
std::string NewName() {
    static constexpr char Characters[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    thread_local std::mt19937_64 generator{std::random_device{}()};
    std::uniform_int_distribution<std::size_t> pick(0, sizeof Characters - 2);
    std::string name = ".quillaby-";
    for (int i = 0; i < 6; ++i) {
        name += Characters[pick(generator)];
    }
    return name;
}

// The file beside, in the folder open at a descriptor: unnamed until Link
// gives it a name, or named from the start.
class TTemporaryFile {
public:
    explicit TTemporaryFile(int folder) : folder_(folder) {}
    TTemporaryFile(const TTemporaryFile&) = delete;
    TTemporaryFile& operator=(const TTemporaryFile&) = delete;

    ~TTemporaryFile() {
        if (!named_.empty()) {
            const TSignalsHeld held;
            ::unlinkat(folder_, named_.c_str(), 0);
            ClearTemporary();
        }
    }

    // Makes the file with the permissions given, narrowed by the umask.
    // False with errno set when the folder refuses.
    bool Create(mode_t permissions, TTemporary temporary) {
        // The unnamed file is linked through its name under /proc.
        if (temporary == TTemporary::UnnamedWhereOffered && ::access("/proc/self/fd", X_OK) == 0) {
            fd_ = TUniqueFd(::openat(folder_, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, permissions));
            if (fd_ || (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)) {
                return bool(fd_);
            }
        }
        for (int attempt = 0; attempt < 100; ++attempt) {
            const std::string name = NewName();
            const TSignalsHeld held; // no signal between the making and the noting
            fd_ = TUniqueFd(::openat(folder_, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC,
                                     permissions));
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

    // Gives an unnamed file a name; false with errno set when that fails.
    // Called with the signals held, so that a signal that comes from here on
    // finds the name noted.
    bool Link() {
        if (!named_.empty()) {
            return true;
        }
        const std::string proc = "/proc/self/fd/" + std::to_string(fd_.Get());
        for (int attempt = 0; attempt < 100; ++attempt) {
            const std::string name = NewName();
            if (::linkat(AT_FDCWD, proc.c_str(), folder_, name.c_str(), AT_SYMLINK_FOLLOW) == 0) {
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
        SetTemporary(folder_, named_.c_str());
    }

    int folder_;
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

// Whether a file is as it was: the same file, of the same size, neither
// written nor otherwise changed since.
bool Unchanged(const struct stat& now, const struct stat& before) {
    return now.st_dev == before.st_dev && now.st_ino == before.st_ino &&
           now.st_size == before.st_size && now.st_mtim.tv_sec == before.st_mtim.tv_sec &&
           now.st_mtim.tv_nsec == before.st_mtim.tv_nsec &&
           now.st_ctim.tv_sec == before.st_ctim.tv_sec &&
           now.st_ctim.tv_nsec == before.st_ctim.tv_nsec;
}

TReplaceError FolderFailed(int error, const std::string& folderName) {
    TReplaceError failed = Fail(error, TReplaceError::TWhere::Folder);
    failed.Folder = folderName;
    return failed;
}

// The descriptor of the process's soft limit on open files, less a margin
// for the rest of the program, split among the three each replacement holds.
std::size_t CapacityForOpenFiles(std::size_t wanted) {
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) {
        return wanted;
    }
    const rlim_t room = limit.rlim_cur > 32 ? (limit.rlim_cur - 32) / 3 : 1;
    return std::clamp<std::size_t>(static_cast<std::size_t>(room), 1, wanted);
}

} // namespace

// A new file written whole, waiting to take the old one's place.
struct TReplaceBatch::TPending {
    TUniqueFd Folder; // a copy of the folder's descriptor
    std::string Name;
    std::string FolderName;
    std::unique_ptr<TTemporaryFile> File; // after Folder, so that it goes first
    TUniqueFd Read;                       // the old file as read, to check it again
    struct stat Old {};
    TDone Done;
    TReplaceError Result;
};

TReplaceBatch::TReplaceBatch(std::size_t capacity) : capacity_(CapacityForOpenFiles(capacity)) {}

TReplaceBatch::~TReplaceBatch() = default;

void TReplaceBatch::Add(int folder, const std::string& name, const std::string& folderName,
                        const TReadFile& read, const std::function<bool(int fd)>& write,
                        const TDone& done, TTemporary temporary) {
    const struct stat& info = read.Start;
    if (!S_ISREG(info.st_mode)) {
        Failed(done, Fail(S_ISDIR(info.st_mode) ? EISDIR : EINVAL));
        return;
    }
    if (!PermitsWriting(info.st_uid, info.st_gid, info.st_mode, TIdentity::OfThisProcess())) {
        Failed(done, Fail(EACCES));
        return;
    }
    TUniqueFd copy(::fcntl(read.Fd, F_DUPFD_CLOEXEC, 0));
    if (!copy) {
        Failed(done, Fail(errno));
        return;
    }
    Add(folder, name, folderName, &info, read.Fd, std::move(copy), write, done, temporary);
}

void TReplaceBatch::Add(int folder, const std::string& name, const std::string& folderName,
                        const struct stat* old, int oldFd, TUniqueFd read,
                        const std::function<bool(int fd)>& write, const TDone& done,
                        TTemporary temporary) {
    auto pending = std::make_unique<TPending>();
    pending->Folder = TUniqueFd(::fcntl(folder, F_DUPFD_CLOEXEC, 0));
    if (!pending->Folder) {
        Failed(done, Fail(errno));
        return;
    }
    pending->Name = name;
    pending->FolderName = folderName;
    pending->Read = std::move(read);
    pending->Done = done;
    pending->File = std::make_unique<TTemporaryFile>(pending->Folder.Get());
    TTemporaryFile& file = *pending->File;
    if (!file.Create(old != nullptr ? 0600 : 0666, temporary)) {
        Failed(done, FolderFailed(errno, folderName));
        return;
    }
    if (!write(file.Get())) {
        Failed(done, Fail(0));
        return;
    }
    if (old != nullptr) {
        pending->Old = *old;
        const TReplaceError kept = KeepAttributes(name, oldFd, *old, file.Get());
        if (kept.Failed) {
            Failed(done, kept);
            return;
        }
    }
    const bool named = !file.Name().empty();
    pending_.push_back(std::move(pending));
    // A signal removes one named file beside, no more.
    if (named || pending_.size() >= capacity_) {
        Commit();
    }
}

void TReplaceBatch::Failed(const TDone& done, const TReplaceError& error) {
    auto pending = std::make_unique<TPending>();
    pending->Done = done;
    pending->Result = error;
    pending_.push_back(std::move(pending));
}

bool TReplaceBatch::Waits(const struct stat& info) const {
    return std::any_of(pending_.begin(), pending_.end(), [&](const auto& file) {
        return file->File != nullptr && file->Old.st_dev == info.st_dev &&
               file->Old.st_ino == info.st_ino;
    });
}

void TReplaceBatch::Then(const std::function<void()>& then) {
    if (pending_.empty()) {
        then();
        return;
    }
    auto pending = std::make_unique<TPending>();
    pending->Done = [then](const TReplaceError&) { then(); };
    pending_.push_back(std::move(pending));
}

void TReplaceBatch::Commit() {
    std::vector<std::unique_ptr<TPending>> pending = std::move(pending_);
    pending_.clear();
    // The new files written, apart from the outcomes known already.
    const auto waits = [](const std::unique_ptr<TPending>& file) {
        return file->File != nullptr && !file->Result.Failed;
    };
    const auto files =
        static_cast<std::size_t>(std::count_if(pending.begin(), pending.end(), waits));
    // On the disk first, each new file: one at a time, or the file systems
    // they are on at once.
    std::vector<std::pair<dev_t, int>> flushed; // a file system and syncfs's errno
    const auto flush = [&](int fd) {
        struct stat info {};
        if (files == 1 || ::fstat(fd, &info) != 0) {
            return ::fsync(fd) == 0 ? 0 : errno;
        }
        for (const auto& [device, error] : flushed) {
            if (device == info.st_dev) {
                return error;
            }
        }
        flushed.emplace_back(info.st_dev, ::syncfs(fd) == 0 ? 0 : errno);
        return flushed.back().second;
    };
    for (const auto& file : pending) {
        if (!waits(file)) {
            continue;
        }
        if (const int error = flush(file->File->Get()); error != 0) {
            file->Result = Fail(error);
        }
    }
    // Then each in its place; from its name to its place, no signal comes
    // between.
    for (const auto& file : pending) {
        if (!waits(file)) {
            continue;
        }
        const TSignalsHeld held;
        const int folder = file->Folder.Get();
        if (file->Read) {
            struct stat read {};
            struct stat entry {};
            if (::fstat(file->Read.Get(), &read) != 0 ||
                ::fstatat(folder, file->Name.c_str(), &entry, AT_SYMLINK_NOFOLLOW) != 0 ||
                !Unchanged(read, file->Old) || !Unchanged(entry, file->Old)) {
                file->Result = Fail(0, TReplaceError::TWhere::Changed);
                continue;
            }
        }
        if (!file->File->Link()) {
            file->Result = FolderFailed(errno, file->FolderName);
        } else if (!file->File->Close()) {
            file->Result = Fail(errno);
        } else if (::renameat(folder, file->File->Name().c_str(), folder, file->Name.c_str()) !=
                   0) {
            file->Result = FolderFailed(errno, file->FolderName);
        } else {
            file->File->Placed();
        }
    }
    // Makes the renames themselves last, the same way; the files are already
    // replaced, so a failure here changes nothing for the caller.
    flushed.clear();
    for (const auto& file : pending) {
        if (waits(file)) {
            const TUniqueFd synced(
                ::openat(file->Folder.Get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
            if (synced) {
                flush(synced.Get());
            }
        }
    }
    for (const auto& file : pending) {
        file->Done(file->Result);
    }
}

namespace {

// One replacement, made durable on its own.
TReplaceError
ReplaceOne(const std::function<void(TReplaceBatch&, const TReplaceBatch::TDone&)>& add) {
    TReplaceError result;
    TReplaceBatch batch(1);
    add(batch, [&](const TReplaceError& error) { result = error; });
    batch.Commit();
    return result;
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

TLocatedFile LocateFile(const std::string& path) {
    TLocatedFile located;
    std::error_code linkError;
    bool followed = false;
    const std::string target = FollowLinks(path, linkError, followed).string();
    if (linkError) {
        located.Error = linkError.value();
        return located;
    }
    const std::size_t slash = target.rfind('/');
    const std::string folder = target.substr(0, slash + 1);
    located.Name = target.substr(slash + 1);
    located.Folder = TUniqueFd(::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!located.Folder) {
        located.Error = errno;
        return located;
    }
    const fs::path given = fs::path(path).parent_path();
    located.FolderName = followed ? folder.substr(0, std::max<std::size_t>(folder.size() - 1, 1))
                         : given.empty() ? "."
                                         : given.string();
    return located;
}

TReplaceError ReplaceFile(const std::string& path, TIfMissing ifMissing,
                          const std::function<bool(int fd)>& write, TTemporary temporary) {
    TLocatedFile located = LocateFile(path);
    if (located.Error != 0) {
        return Fail(located.Error);
    }
    const TUniqueFd folder = std::move(located.Folder);
    const std::string& name = located.Name;
    if (name.empty()) {
        return Fail(EISDIR);
    }
    struct stat info {};
    const bool exists = ::fstatat(folder.Get(), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0;
    if (!exists && (errno != ENOENT || ifMissing == TIfMissing::Fail)) {
        return Fail(errno);
    }
    if (exists && !S_ISREG(info.st_mode)) {
        return Fail(S_ISDIR(info.st_mode) ? EISDIR : S_ISLNK(info.st_mode) ? ELOOP : EINVAL);
    }
    if (exists &&
        !PermitsWriting(info.st_uid, info.st_gid, info.st_mode, TIdentity::OfThisProcess())) {
        return Fail(EACCES);
    }
    // The old file, read for its attributes. Opened without waiting, in case
    // a named pipe has taken its place since.
    TUniqueFd old;
    if (exists) {
        old = TUniqueFd(::openat(folder.Get(), name.c_str(),
                                 O_RDONLY | O_NONBLOCK | O_NOCTTY | O_NOFOLLOW | O_CLOEXEC));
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
    return ReplaceOne([&](TReplaceBatch& batch, const TReplaceBatch::TDone& done) {
        batch.Add(folder.Get(), name, located.FolderName, exists ? &info : nullptr, old.Get(),
                  TUniqueFd(), write, done, temporary);
    });
}

TReplaceError ReplaceFileAt(int folder, const std::string& name, const std::string& folderName,
                            const TReadFile& read, const std::function<bool(int fd)>& write,
                            TTemporary temporary) {
    return ReplaceOne([&](TReplaceBatch& batch, const TReplaceBatch::TDone& done) {
        batch.Add(folder, name, folderName, read, write, done, temporary);
    });
}

} // namespace quillaby::files
