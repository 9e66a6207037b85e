// Replacing a file in one step: what is kept, what is refused, and that a
// failure leaves the old file and nothing else behind.
#include "files/cleanup.h"
#include "files/descriptor.h"
#include "files/replacefile.h"

#include "tests/support/full_disk.h"
#include "tests/support/injected_calls.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <acl/libacl.h>
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/acl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

using namespace quillaby::files;
using quillaby::support::ReadAll;
using quillaby::support::TDiskKind;
using quillaby::support::TInjectedCalls;
using quillaby::support::TSmallDisk;
using quillaby::support::TTempDir;

namespace {

namespace fs = std::filesystem;

std::size_t Entries(const fs::path& dir) {
    return static_cast<std::size_t>(std::distance(fs::directory_iterator(dir), {}));
}

struct stat Status(const std::string& path) {
    struct stat info {};
    ::stat(path.c_str(), &info);
    return info;
}

bool WriteNew(int fd) {
    return WriteAll(fd, "new");
}

// Whether the file beside, open on fd, has a name: with the unnamed kind it
// has none until it is whole, where the system offers it.
bool HasName(int fd) {
    std::error_code error;
    const std::string linked =
        fs::read_symlink("/proc/self/fd/" + std::to_string(fd), error).string();
    return !linked.ends_with(" (deleted)");
}

TEST(ReplaceFile, WritesBesideAndKeepsPermissions) {
    for (const TTemporary temporary : {TTemporary::UnnamedWhereOffered, TTemporary::Named}) {
        TTempDir dir;
        const std::string path = dir.File("page.html", "old");
        ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
        const struct stat before = Status(path);

        const auto error = ReplaceFile(
            path, TIfMissing::Fail,
            [&](int fd) {
                // While the new text is written, the old file is still whole,
                // and the new one is beside it, perhaps without a name.
                EXPECT_EQ(ReadAll(path), "old");
                EXPECT_EQ(Entries(dir.Path), HasName(fd) ? 2u : 1u);
                if (temporary == TTemporary::Named) {
                    EXPECT_TRUE(HasName(fd));
                }
                return WriteAll(fd, "new ") && WriteAll(fd, "text");
            },
            temporary);
        EXPECT_FALSE(error.Failed);
        EXPECT_EQ(ReadAll(path), "new text");
        const struct stat after = Status(path);
        EXPECT_EQ(after.st_mode & 07777, 0640u);
        EXPECT_NE(after.st_ino, before.st_ino); // replaced, not rewritten in place
        EXPECT_EQ(Entries(dir.Path), 1u);
    }
}

// A co-editor's entry in the list, a note of the user's and a SELinux label
// (where this process may set one) go over to the new file.
TEST(ReplaceFile, KeepsAccessControlListAndExtendedAttributes) {
    const std::string label = "system_u:object_r:httpd_sys_content_t:s0";
    for (const TTemporary temporary : {TTemporary::UnnamedWhereOffered, TTemporary::Named}) {
        TTempDir dir;
        const std::string path = dir.File("page.html", "old");
        const acl_t acl = ::acl_from_text("u::rw-,u:65534:rw-,g::r--,m::rw-,o::r--");
        ASSERT_NE(acl, nullptr);
        const int set = ::acl_set_file(path.c_str(), ACL_TYPE_ACCESS, acl);
        ::acl_free(acl);
        if (set != 0 && errno == ENOTSUP) {
            GTEST_SKIP() << "the file system under " << dir.Path
                         << " keeps no access control lists";
        }
        ASSERT_EQ(set, 0) << std::strerror(errno);
        ASSERT_EQ(::setxattr(path.c_str(), "user.origin", "site", 4, 0), 0) << std::strerror(errno);
        const bool labelled =
            ::setxattr(path.c_str(), "security.selinux", label.data(), label.size(), 0) == 0;

        const auto error = ReplaceFile(path, TIfMissing::Fail, WriteNew, temporary);
        EXPECT_FALSE(error.Failed) << std::strerror(error.Error);
        EXPECT_EQ(ReadAll(path), "new");
        const acl_t kept = ::acl_get_file(path.c_str(), ACL_TYPE_ACCESS);
        ASSERT_NE(kept, nullptr);
        char* const text = ::acl_to_any_text(kept, nullptr, ',', TEXT_NUMERIC_IDS);
        EXPECT_STREQ(text, "user::rw-,user:65534:rw-,group::r--,mask::rw-,other::r--");
        ::acl_free(text);
        ::acl_free(kept);
        char value[256] = {};
        EXPECT_EQ(::getxattr(path.c_str(), "user.origin", value, sizeof value), 4);
        EXPECT_STREQ(value, "site");
        if (labelled) {
            std::fill(std::begin(value), std::end(value), '\0');
            EXPECT_EQ(::getxattr(path.c_str(), "security.selinux", value, sizeof value),
                      static_cast<ssize_t>(label.size()));
            EXPECT_EQ(value, label);
        }
    }
}

// On FAT, which keeps no owner, mode, list or attribute of a file's own
// (every call to set one fails with ENOSYS through fusefat), a page that has
// none to keep is replaced all the same.
TEST(ReplaceFile, AFileSystemWithoutAttributesTakesAPageThatHasNone) {
    const TSmallDisk disk("8M", TDiskKind::FatOverFuse);
    if (!disk.Mounted()) {
        GTEST_SKIP() << disk.Reason();
    }
    const std::string path = (disk.Path / "page.html").string();
    std::ofstream(path, std::ios::binary) << "old";
    const struct stat before = Status(path);
    const auto error = ReplaceFile(path, TIfMissing::Fail, WriteNew);
    EXPECT_FALSE(error.Failed) << std::strerror(error.Error);
    EXPECT_EQ(ReadAll(path), "new");
    const struct stat after = Status(path);
    EXPECT_EQ(after.st_mode, before.st_mode);
    EXPECT_EQ(after.st_uid, before.st_uid);
    EXPECT_EQ(Entries(disk.Path), 1u);
}

// A new file that cannot get the old one's owner or mode, where the system
// would let it, is not put in place: the superuser's conversion of another
// user's page must not leave it the superuser's.
TEST(ReplaceFile, AnOwnerOrModeRefusedFailsTheReplacement) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "only the superuser may give a file away";
    }
    struct TCase {
        const char* Name;
        void (*Inject)(TInjectedCalls&);
        int Error;
    };
    const TCase cases[] = {
        {"owner",
         [](TInjectedCalls& calls) {
             calls->Fchown = [](int, uid_t, gid_t) {
                 errno = EPERM;
                 return -1;
             };
         },
         EPERM},
        {"mode",
         [](TInjectedCalls& calls) {
             calls->Fchmod = [](int, mode_t) {
                 errno = EIO;
                 return -1;
             };
         },
         EIO},
    };
    for (const auto& c : cases) {
        TTempDir dir;
        const std::string path = dir.File("page.html", "old");
        ASSERT_EQ(::chown(path.c_str(), 65534, 65534), 0);
        // The list copied sets the permission bits, not the set-group-ID bit.
        ASSERT_EQ(::chmod(path.c_str(), 02604), 0);
        TReplaceError error;
        {
            TInjectedCalls calls;
            c.Inject(calls);
            error = ReplaceFile(path, TIfMissing::Fail, WriteNew);
        }
        EXPECT_TRUE(error.Failed) << c.Name;
        EXPECT_EQ(error.Error, c.Error) << c.Name;
        EXPECT_EQ(error.Where, TReplaceError::TWhere::Owner) << c.Name;
        EXPECT_EQ(ReadAll(path), "old") << c.Name;
        EXPECT_EQ(Status(path).st_uid, 65534u) << c.Name;
        EXPECT_EQ(Entries(dir.Path), 1u) << c.Name;
    }
}

// Where the file beside has a name from the start, a signal that ends the
// process removes it, and the process ends by that signal. (The unnamed kind
// needs nothing: the program's own test kills it outright.)
TEST(ReplaceFile, ASignalRemovesTheNamedFileBeside) {
    for (const int signal : {SIGTERM, SIGINT, SIGHUP, SIGPIPE, SIGQUIT}) {
        SCOPED_TRACE(strsignal(signal));
        TTempDir dir;
        const std::string path = dir.File("page.html", "old");
        int ready[2];
        ASSERT_EQ(::pipe(ready), 0);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            const struct rlimit noCore {};
            ::setrlimit(RLIMIT_CORE, &noCore);
            // As from a terminal, whatever the test runner was started with
            // ignored (a shell's background job ignores SIGINT and SIGQUIT).
            ::signal(signal, SIG_DFL);
            RemoveTemporaryOnSignals();
            ReplaceFile(
                path, TIfMissing::Fail,
                [&](int fd) {
                    WriteAll(fd, "half of it");
                    WriteAll(ready[1], "w");
                    for (;;) {
                        ::pause();
                    }
                    return true;
                },
                TTemporary::Named);
            ::_exit(0);
        }
        ::close(ready[1]);
        char written = 0;
        EXPECT_EQ(::read(ready[0], &written, 1), 1);
        ::close(ready[0]);
        EXPECT_EQ(Entries(dir.Path), 2u);
        ::kill(child, signal);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFSIGNALED(status));
        EXPECT_EQ(WTERMSIG(status), signal);
        EXPECT_EQ(Entries(dir.Path), 1u);
        EXPECT_EQ(ReadAll(path), "old");
    }
}

// A name near the system's limit leaves no room for a longer name beside it,
// whether it is named directly or through a link.
TEST(ReplaceFile, NameNearTheSystemsLimit) {
    TTempDir dir;
    const std::string path = dir.File(std::string(250, 'n'), "old");
    const std::string link = (dir.Path / "quorvel.ini").string();
    fs::create_symlink(path, link);
    for (const std::string& name : {path, link}) {
        const auto error = ReplaceFile(name, TIfMissing::Fail, WriteNew);
        EXPECT_FALSE(error.Failed) << name << ": " << error.Error;
        EXPECT_EQ(ReadAll(path), "new");
        ASSERT_EQ(::truncate(path.c_str(), 0), 0);
    }
    EXPECT_TRUE(fs::is_symlink(link));
}

// Runs as whoever runs the tests, the superuser included: the permission bits
// decide, not what the system would let this process do.
TEST(ReplaceFile, ReadOnlyFileStays) {
    TTempDir dir;
    const std::string path = dir.File("page.html", "old");
    ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
    bool called = false;
    const auto error = ReplaceFile(path, TIfMissing::Fail, [&](int) { return called = true; });
    EXPECT_TRUE(error.Failed);
    EXPECT_EQ(error.Error, EACCES);
    EXPECT_FALSE(called);
    EXPECT_EQ(ReadAll(path), "old");
    EXPECT_EQ(Entries(dir.Path), 1u);
}

struct TPermissionCase {
    const char* Name;
    TIdentity Who;
    mode_t Mode;
    bool Writable;
};

class PermitsWritingTest : public testing::TestWithParam<TPermissionCase> {};

// The file belongs to user 1000 and group 50.
TEST_P(PermitsWritingTest, DecidesByTheBitsOfTheClass) {
    const TPermissionCase& c = GetParam();
    EXPECT_EQ(PermitsWriting(1000, 50, c.Mode, c.Who), c.Writable);
}

const TIdentity Owner{1000, {100}};
const TIdentity GroupMember{1001, {100, 50}}; // a supplementary group
const TIdentity Stranger{2000, {2000}};
const TIdentity Superuser{0, {0}};

INSTANTIATE_TEST_SUITE_P(
    Classes, PermitsWritingTest,
    testing::Values(TPermissionCase{"OwnerMayWrite", Owner, 0644, true},
                    TPermissionCase{"OwnerReadOnly", Owner, 0444, false},
                    // the owner's class decides, though the others' bits are set
                    TPermissionCase{"OwnerWithoutItsBit", Owner, 0466, false},
                    TPermissionCase{"GroupMayWrite", GroupMember, 0464, true},
                    TPermissionCase{"GroupWithoutItsBit", GroupMember, 0646, false},
                    TPermissionCase{"OthersMayWrite", Stranger, 0446, true},
                    TPermissionCase{"OthersWithoutTheirBit", Stranger, 0664, false},
                    TPermissionCase{"SuperuserOnAnothersFile", Superuser, 0644, true},
                    TPermissionCase{"SuperuserOnlyOthersBit", Superuser, 0402, true},
                    TPermissionCase{"SuperuserReadOnly", Superuser, 0444, false},
                    TPermissionCase{"SuperuserNoBits", Superuser, 0000, false}),
    [](const auto& info) { return std::string(info.param.Name); });

// Changing the owner after the mode would clear the set-user-ID bit.
TEST(ReplaceFile, KeepsOwnerGroupAndSetIdBits) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "only the superuser may give a file away";
    }
    TTempDir dir;
    const std::string path = dir.File("tool", "old");
    ASSERT_EQ(::chown(path.c_str(), 65534, 65534), 0);
    ASSERT_EQ(::chmod(path.c_str(), 06775), 0);
    const auto error = ReplaceFile(path, TIfMissing::Fail, WriteNew);
    EXPECT_FALSE(error.Failed) << error.Error;
    const struct stat after = Status(path);
    EXPECT_EQ(after.st_uid, 65534u);
    EXPECT_EQ(after.st_gid, 65534u);
    EXPECT_EQ(after.st_mode & 07777, 06775u);
}

TEST(ReplaceFile, OnAFailedWriteTheOriginalStays) {
    TTempDir dir;
    const std::string path = dir.File("page.html", "old");
    const auto error = ReplaceFile(path, TIfMissing::Fail, [](int fd) {
        WriteAll(fd, "half of it");
        return false;
    });
    EXPECT_TRUE(error.Failed);
    EXPECT_EQ(error.Error, 0); // the writer reported its own error
    EXPECT_EQ(ReadAll(path), "old");
    EXPECT_EQ(Entries(dir.Path), 1u);
}

TEST(ReplaceFile, FollowsASymbolicLink) {
    TTempDir dir;
    const std::string target = dir.File("target.html", "old");
    const std::string link = (dir.Path / "link.html").string();
    fs::create_symlink("target.html", link);
    const auto error = ReplaceFile(link, TIfMissing::Fail, WriteNew);
    EXPECT_FALSE(error.Failed);
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(ReadAll(target), "new");
}

// Through the folder's descriptor: a folder swapped for a link while the new
// file is written leads it nowhere else; and a page renamed over or rewritten
// meanwhile is left as it now is, with nothing beside it.
TEST(ReplaceFileAt, ReplacesOnlyTheFileReadInTheFolderOpened) {
    enum class TChange { None, FolderSwapped, RenamedOver, Rewritten, Removed };
    for (const TChange change : {TChange::None, TChange::FolderSwapped, TChange::RenamedOver,
                                 TChange::Rewritten, TChange::Removed}) {
        SCOPED_TRACE(static_cast<int>(change));
        TTempDir dir;
        fs::create_directories(dir.Path / "site/sub");
        fs::create_directories(dir.Path / "secret");
        const std::string page = dir.File("site/sub/page.html", "old");
        const std::string victim = dir.File("secret/page.html", "secret");
        const TUniqueFd folder(::open((dir.Path / "site/sub").c_str(), O_RDONLY | O_DIRECTORY));
        const TUniqueFd read(::openat(folder.Get(), "page.html", O_RDONLY));
        TReadFile file{read.Get(), {}};
        ASSERT_EQ(::fstat(read.Get(), &file.Start), 0);
        const auto error = ReplaceFileAt(folder.Get(), "page.html", "site/sub", file, [&](int fd) {
            switch (change) {
            case TChange::None:
                break;
            case TChange::FolderSwapped:
                fs::rename(dir.Path / "site/sub", dir.Path / "site/moved");
                fs::create_directory_symlink(dir.Path / "secret", dir.Path / "site/sub");
                break;
            case TChange::RenamedOver:
                dir.File("site/sub/edited.html", "edited");
                fs::rename(dir.Path / "site/sub/edited.html", page);
                break;
            case TChange::Rewritten:
                ::usleep(10000); // a time the file system tells apart
                dir.File("site/sub/page.html", "rewritten");
                break;
            case TChange::Removed:
                fs::remove(page);
                break;
            }
            return WriteNew(fd);
        });
        EXPECT_EQ(ReadAll(victim), "secret");
        switch (change) {
        case TChange::None:
            EXPECT_FALSE(error.Failed);
            EXPECT_EQ(ReadAll(page), "new");
            break;
        case TChange::FolderSwapped:
            EXPECT_FALSE(error.Failed);
            EXPECT_EQ(ReadAll(dir.Path / "site/moved/page.html"), "new");
            EXPECT_EQ(Entries(dir.Path / "secret"), 1u);
            break;
        case TChange::RenamedOver:
        case TChange::Rewritten:
        case TChange::Removed:
            EXPECT_TRUE(error.Failed);
            EXPECT_EQ(error.Where, TReplaceError::TWhere::Changed);
            EXPECT_EQ(ReadAll(page), change == TChange::RenamedOver ? "edited"
                                     : change == TChange::Rewritten ? "rewritten"
                                                                    : "");
            EXPECT_EQ(Entries(dir.Path / "site/sub"), change == TChange::Removed ? 0u : 1u);
            break;
        }
    }
}

TEST(ReplaceFile, MissingFileIsMadeOnlyWhenAsked) {
    TTempDir dir;
    fs::create_directory(dir.Path / "dotfiles");
    const std::string link = (dir.Path / "quorvel.ini").string();
    fs::create_symlink(fs::path("dotfiles") / "quorvel.ini", link); // dangling
    const std::string made = (dir.Path / "dotfiles" / "quorvel.ini").string();
    const std::string plain = (dir.Path / "page.html").string();

    for (const std::string& path : {link, plain}) {
        const auto refused = ReplaceFile(path, TIfMissing::Fail, WriteNew);
        EXPECT_TRUE(refused.Failed);
        EXPECT_EQ(refused.Error, ENOENT);
    }
    EXPECT_FALSE(fs::exists(made));
    EXPECT_FALSE(fs::exists(plain));

    const mode_t mask = ::umask(0);
    ::umask(mask);
    for (const std::string& path : {link, plain}) {
        const auto error = ReplaceFile(path, TIfMissing::Create, WriteNew);
        EXPECT_FALSE(error.Failed) << path << ": " << error.Error;
    }
    EXPECT_TRUE(fs::is_symlink(link));
    for (const std::string& path : {made, plain}) {
        EXPECT_EQ(ReadAll(path), "new");
        EXPECT_EQ(Status(path).st_mode & 07777, 0666 & ~mask);
    }
}

TEST(ReplaceFile, GivesTheReason) {
    TTempDir dir;
    const std::string notADirectory = dir.File("plain", "x");
    const std::string fifo = (dir.Path / "pipe").string();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0666), 0);
    const std::string loop = (dir.Path / "loop").string();
    fs::create_symlink("loop", loop);
    bool called = false;
    const auto write = [&](int) { return called = true; };

    const struct {
        std::string Path;
        int Error;
    } cases[] = {
        {notADirectory + "/page.html", ENOTDIR},
        {dir.Path.string(), EISDIR},
        {fifo, EINVAL}, // and no wait for a writer at the other end
        {loop, ELOOP},
    };
    for (const auto& c : cases) {
        for (const TIfMissing ifMissing : {TIfMissing::Fail, TIfMissing::Create}) {
            const auto error = ReplaceFile(c.Path, ifMissing, write);
            EXPECT_TRUE(error.Failed) << c.Path;
            EXPECT_EQ(error.Error, c.Error) << c.Path;
        }
    }
    EXPECT_FALSE(called);
    EXPECT_EQ(Entries(dir.Path), 3u);
}

} // namespace
