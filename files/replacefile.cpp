#include "files/replacefile.h"

#include "files/descriptor.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <random>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace quillaby::files {

namespace {

namespace fs = std::filesystem;

TReplaceError Fail(int error) {
    return {true, error};
}

// The file that path names once every link on the way is followed, as an
// absolute path; the file itself need not exist.
fs::path FollowLinks(const std::string& path, std::error_code& error) {
    fs::path linked = fs::absolute(path, error);
    if (error) {
        return {};
    }
    for (int hops = 0; fs::is_symlink(linked, error); ++hops) {
        if (hops == 40) {
            error = std::make_error_code(std::errc::too_many_symbolic_link_levels);
            return {};
        }
        const fs::path to = fs::read_symlink(linked, error);
        if (error) {
            return {};
        }
        linked = to.is_absolute() ? to : linked.parent_path() / to;
    }
    error.clear(); // a part of the path that is missing is found out later
    return fs::weakly_canonical(linked, error);
}

// Creates a new file in folder (which ends in "/") with a name no other file
// has, of fixed length. The permissions given are narrowed by the umask.
TUniqueFd CreateFileIn(const std::string& folder, mode_t permissions, std::string& created) {
    static constexpr char Characters[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    thread_local std::mt19937_64 generator{std::random_device{}()};
    std::uniform_int_distribution<std::size_t> pick(0, sizeof Characters - 2);
    for (int attempt = 0; attempt < 100; ++attempt) {
        created = folder + ".quillaby-";
        for (int i = 0; i < 6; ++i) {
            created += Characters[pick(generator)];
        }
        TUniqueFd fd(::open(created.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, permissions));
        if (fd || errno != EEXIST) {
            return fd;
        }
    }
    return TUniqueFd();
}

} // namespace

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
                          const std::function<bool(int fd)>& write) {
    std::error_code linkError;
    const std::string target = FollowLinks(path, linkError).string();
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

    const std::string folder = target.substr(0, target.rfind('/') + 1);
    std::string temporary;
    TUniqueFd fd = CreateFileIn(folder, exists ? 0600 : 0666, temporary);
    if (!fd) {
        return Fail(errno);
    }
    bool keep = false;
    struct TRemoveUnlessKept {
        const std::string& Path;
        const bool& Keep;
        ~TRemoveUnlessKept() {
            if (!Keep) {
                ::unlink(Path.c_str());
            }
        }
    } remove{temporary, keep};

    if (exists) {
        // Only a privileged user may give a file away, so a failure here is
        // not an error; the group alone may still be kept.
        if (::fchown(fd.Get(), info.st_uid, info.st_gid) != 0) {
            [[maybe_unused]] const int ignored =
                ::fchown(fd.Get(), static_cast<uid_t>(-1), info.st_gid);
        }
        if (::fchmod(fd.Get(), info.st_mode & 07777) != 0) {
            return Fail(errno);
        }
    }
    if (!write(fd.Get())) {
        return Fail(0);
    }
    if (::fsync(fd.Get()) != 0 || !fd.Close()) {
        return Fail(errno);
    }
    if (::rename(temporary.c_str(), target.c_str()) != 0) {
        return Fail(errno);
    }
    keep = true;
    // Makes the rename itself last; the file is already replaced, so a
    // failure here changes nothing for the caller.
    TUniqueFd directory(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (directory) {
        ::fsync(directory.Get());
    }
    return {};
}

} // namespace quillaby::files
