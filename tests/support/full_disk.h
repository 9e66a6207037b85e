// Real failures of a write, for the tests of what a full disk leaves behind:
// a small file system of its own that fills up (or keeps no attributes), and
// a limit on the size of the files this process writes.
#pragma once

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quillaby::support {

// The file systems a TSmallDisk can be: a tmpfs; btrfs, which writes new
// bytes over old ones elsewhere on the disk (copy-on-write); FAT, which keeps
// no owner, access control list or extended attribute, mounted through FUSE
// (fusefat), as where the kernel has no driver for it. fusefat reads zeros
// from a file that was read to its end and then opened again unless the
// kernel keeps what it read (kernel_cache).
enum class TDiskKind { Tmpfs, Btrfs, FatOverFuse };

// A small file system of its own, mounted on a fresh folder, unmounted and
// removed afterwards; btrfs and FAT are made in an image file beside it.
// Mounting needs the superuser (or a user namespace that allows it), and
// btrfs and FAT their tools (btrfs-progs; dosfstools and fusefat): where
// anything is missing or refused, Mounted() is false and Reason() says why.
class TSmallDisk {
public:
    explicit TSmallDisk(const std::string& size, TDiskKind kind = TDiskKind::Tmpfs) : kind_(kind) {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "quillaby-disk-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) {
            reason_ = std::string("no folder to mount on: ") + std::strerror(errno);
            return;
        }
        Path = pattern;
        image_ = pattern + ".img";
        switch (kind) {
        case TDiskKind::Tmpfs:
            MountTmpfs(size);
            break;
        case TDiskKind::Btrfs:
            MountImage(size, "mkfs.btrfs -q -M", "mount -o loop");
            break;
        case TDiskKind::FatOverFuse:
            MountImage(size, "mkfs.fat", "fusefat -o rw+,kernel_cache");
            break;
        }
    }
    ~TSmallDisk() {
        if (mounted_) {
            ::umount2(Path.c_str(), MNT_DETACH);
        }
        if (!Path.empty()) {
            ::rmdir(Path.c_str());
            ::unlink(image_.c_str());
        }
    }
    TSmallDisk(const TSmallDisk&) = delete;
    TSmallDisk& operator=(const TSmallDisk&) = delete;

    bool Mounted() const { return mounted_; }
    const std::string& Reason() const { return reason_; }

    // Fills the disk to the last byte with a file of that name, and waits
    // until the file system counts it.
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
        Sync();
    }

    // Makes what was written and removed count in the free room (btrfs
    // gives back the room of a removed file only when it commits).
    void Sync() const {
        const int fd = ::open(Path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd >= 0) {
            ::syncfs(fd);
            ::close(fd);
        }
    }

    std::filesystem::path Path;

private:
    void MountTmpfs(const std::string& size) {
        const std::string options = "size=" + size + ",mode=0755";
        if (::mount("tmpfs", Path.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) != 0) {
            reason_ = std::string("cannot mount a tmpfs here: ") + std::strerror(errno);
            return;
        }
        mounted_ = true;
    }

    // Makes a file system in the image with make and mounts it with mount,
    // both commands run by the shell.
    void MountImage(const std::string& size, const std::string& make, const std::string& mount) {
        const std::string quiet = " >/dev/null 2>&1";
        const std::string path = "PATH=\"$PATH:/usr/sbin:/sbin\" ";
        if (std::system((path + "truncate -s " + size + " " + image_ + quiet).c_str()) != 0 ||
            std::system((path + make + " " + image_ + quiet).c_str()) != 0) {
            reason_ = "cannot make the file system (" + make + "): " + ToolsMissing();
            return;
        }
        ::chmod(Path.c_str(), 0755);
        if (std::system((path + mount + " " + image_ + " " + Path.string() + quiet).c_str()) != 0) {
            reason_ = "cannot mount the image here (" + mount + "): " + ToolsMissing();
            return;
        }
        mounted_ = true;
        ::chmod(Path.c_str(), 0755);
    }

    std::string ToolsMissing() const {
        return kind_ == TDiskKind::Btrfs ? "btrfs-progs, the loop driver or root missing"
                                         : "dosfstools, fusefat, /dev/fuse or root missing";
    }

    TDiskKind kind_;
    std::string image_;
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
