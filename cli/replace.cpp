#include "cli/replace.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace quillaby::cli {

namespace {

TReplaceError Fail(const std::string& path, int error) {
    return {true, path, error};
}

} // namespace

TReplaceError ReplaceFile(const std::string& path, const std::function<bool(TByteSink&)>& write) {
    std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(path.c_str(), nullptr),
                                                         &std::free);
    if (!resolved) {
        return Fail(path, errno);
    }
    const std::string target = resolved.get();
    struct stat info {};
    if (::stat(target.c_str(), &info) != 0) {
        return Fail(path, errno);
    }
    if (!S_ISREG(info.st_mode)) {
        return Fail(path, S_ISDIR(info.st_mode) ? EISDIR : EINVAL);
    }
    // A file its owner made read-only stays as it is, though its folder would
    // let the rename replace it.
    if (::access(target.c_str(), W_OK) != 0) {
        return Fail(path, errno);
    }

    // The temporary name does not grow with the file's, so that a file whose
    // name is near the system's limit can still be replaced.
    const std::size_t slash = target.rfind('/');
    const std::string directory = target.substr(0, slash + 1);
    std::string temporary = directory + ".quillaby-XXXXXX";
    TUniqueFd fd(::mkostemp(temporary.data(), O_CLOEXEC));
    if (!fd) {
        return Fail(path, errno);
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

    // Owner first: changing it may clear the set-user-ID and set-group-ID bits.
    // Only a privileged user may give a file away, so a failure here is not an
    // error; the group alone may still be kept.
    if (::fchown(fd.Get(), info.st_uid, info.st_gid) != 0) {
        [[maybe_unused]] const int ignored =
            ::fchown(fd.Get(), static_cast<uid_t>(-1), info.st_gid);
    }
    if (::fchmod(fd.Get(), info.st_mode & 07777) != 0) {
        return Fail(path, errno);
    }

    TFdSink sink(fd.Get());
    if (!write(sink)) {
        return {true, {}, 0};
    }
    if (::fsync(fd.Get()) != 0 || !fd.Close()) {
        return Fail(path, errno);
    }
    if (::rename(temporary.c_str(), target.c_str()) != 0) {
        return Fail(path, errno);
    }
    keep = true;
    // Make the rename itself durable; the file is already replaced, so a
    // failure here changes nothing for the caller.
    TUniqueFd dir(::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir) {
        ::fsync(dir.Get());
    }
    return {};
}

} // namespace quillaby::cli
