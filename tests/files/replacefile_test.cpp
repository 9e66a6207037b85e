// Replacing a file in one step: what is kept, what is refused, and that a
// failure leaves the old file and nothing else behind.
#include "files/descriptor.h"
#include "files/replacefile.h"

#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

using namespace quillaby::files;
using quillaby::support::ReadAll;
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

TEST(ReplaceFile, WritesBesideAndKeepsPermissions) {
    TTempDir dir;
    const std::string path = dir.File("page.html", "old");
    ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
    const struct stat before = Status(path);

    const auto error = ReplaceFile(path, TIfMissing::Fail, [&](int fd) {
        // While the new text is written, the old file is still whole, and
        // the new one is beside it.
        EXPECT_EQ(ReadAll(path), "old");
        EXPECT_EQ(Entries(dir.Path), 2u);
        return WriteAll(fd, "new ") && WriteAll(fd, "text");
    });
    EXPECT_FALSE(error.Failed);
    EXPECT_EQ(ReadAll(path), "new text");
    const struct stat after = Status(path);
    EXPECT_EQ(after.st_mode & 07777, 0640u);
    EXPECT_NE(after.st_ino, before.st_ino); // replaced, not rewritten in place
    EXPECT_EQ(Entries(dir.Path), 1u);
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
