// Real failures of a write, for the tests of what a full disk leaves behind:
// a small file system of its own that fills up, and a limit on the size of
// the files this process writes.
#pragma once

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <sys/mount.h>
#include <sys/resource.h>
#include <unistd.h>

namespace quillaby::support {

// A tmpfs of the given size mounted on a fresh folder, unmounted and removed
// afterwards. Mounting needs the superuser (or a user namespace that allows
// it): where it is refused, Mounted() is false and Reason() says why.
class TSmallDisk {
public:
    explicit TSmallDisk(const std::string& size) {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "quillaby-disk-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) {
            reason_ = std::string("no folder to mount on: ") + std::strerror(errno);
            return;
        }
        Path = pattern;
        const std::string options = "size=" + size + ",mode=0755";
        if (::mount("tmpfs", Path.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) != 0) {
            reason_ = std::string("cannot mount a tmpfs here: ") + std::strerror(errno);
            return;
        }
        mounted_ = true;
    }
    ~TSmallDisk() {
        if (mounted_) {
            ::umount2(Path.c_str(), MNT_DETACH);
        }
        if (!Path.empty()) {
            ::rmdir(Path.c_str());
        }
    }
    TSmallDisk(const TSmallDisk&) = delete;
    TSmallDisk& operator=(const TSmallDisk&) = delete;

    bool Mounted() const { return mounted_; }
    const std::string& Reason() const { return reason_; }

    // Fills the disk to the last byte with a file of that name.
    void Fill(const std::string& name) const {
        const std::string path = (Path / name).string();
        std::FILE* file = std::fopen(path.c_str(), "wb");
        if (file == nullptr) {
            return;
        }
        static const char block[4096] = {};
        while (std::fwrite(block, 1, sizeof block, file) == sizeof block) {
        }
        std::fclose(file);
    }

    std::filesystem::path Path;

private:
    bool mounted_ = false;
    std::string reason_;
};

// Lowers the largest file this process may write while it lives, so that a
// write fails part way as on a full disk (EFBIG); the superuser is held to
// the limit as well.
class TFileSizeLimit {
public:
    explicit TFileSizeLimit(rlim_t bytes) {
        ::getrlimit(RLIMIT_FSIZE, &old_);
        oldHandler_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit lowered = old_;
        lowered.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &lowered);
    }
    ~TFileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &old_);
        std::signal(SIGXFSZ, oldHandler_);
    }
    TFileSizeLimit(const TFileSizeLimit&) = delete;
    TFileSizeLimit& operator=(const TFileSizeLimit&) = delete;

private:
    rlimit old_{};
    void (*oldHandler_)(int) = nullptr;
};

} // namespace quillaby::support
