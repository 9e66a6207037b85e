/*
 * Tests ReplaceFile, which takes new contents from a callback writing into a TByteSink and puts
 * them in place of an existing file. The checks show that the new text goes to a second file
 * beside the old one, which stays whole until the end. They also show that the mode is kept and
 * the inode changes, and that a failed callback or an unwritable target leaves the original.
 * Finally, they show that a symbolic link is written through, and that errors carry the path and
 * errno. Each test works in its own TTempDir.
 */
#include "cli/replace.h"

#include "tests/cli/temp_dir.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

using namespace quillaby::cli;
using quillaby::cli::testing::ReadAll;
using quillaby::cli::testing::TTempDir;

namespace {

namespace fs = std::filesystem;

// Counts entries, to see the new file appear beside the old one during the write and be gone after
// it.
std::size_t Entries(const fs::path& dir) {
    return static_cast<std::size_t>(std::distance(fs::directory_iterator(dir), {}));
}

// Keeps only the permission bits; the mask 07777 drops the file-type bits from st_mode.
mode_t Mode(const std::string& path) {
    struct stat info {};
    ::stat(path.c_str(), &info);
    return info.st_mode & 07777;
}

TEST(ReplaceFile, WritesBesideAndKeepsPermissions) {
    TTempDir dir;
    const std::string path = dir.File("page.html", "old");
    ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
    struct stat before {};
    ::stat(path.c_str(), &before);

    // The callback runs before the swap, so the checks inside it see the directory
    // mid-replacement.
    const auto error = ReplaceFile(path, [&](TByteSink& sink) {
        // While the new text is written, the old file is still whole, and
        // the new one is beside it.
        EXPECT_EQ(ReadAll(path), "old");
        // The two entries are page.html and the file being written beside it.
        EXPECT_EQ(Entries(dir.Path), 2u);
        return sink.Write("new ") && sink.Write("text");
    });
    EXPECT_FALSE(error.Failed);
    EXPECT_EQ(ReadAll(path), "new text");
    EXPECT_EQ(Mode(path), 0640u);
    struct stat after {};
    ::stat(path.c_str(), &after);
    // A new inode shows the old file was replaced by another rather than truncated and rewritten.
    EXPECT_NE(after.st_ino, before.st_ino); // replaced, not rewritten in place
    EXPECT_EQ(Entries(dir.Path), 1u);
}

TEST(ReplaceFile, NameNearTheSystemsLimit) {
    TTempDir dir;
    // A 250-character name leaves little room for a longer name beside it under the common
    // 255-byte limit on a name.
    const std::string path = dir.File(std::string(250, 'n'), "old");
    const auto error = ReplaceFile(path, [](TByteSink& sink) { return sink.Write("new"); });
    EXPECT_FALSE(error.Failed) << error.Error;
    EXPECT_EQ(ReadAll(path), "new");
}

TEST(ReplaceFile, ReadOnlyFileStays) {
    // Root ignores permission bits, so the write would succeed and the test would check nothing.
    if (::geteuid() == 0) {
        GTEST_SKIP() << "root may write any file";
    }
    TTempDir dir;
    const std::string path = dir.File("page.html", "old");
    ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
    const auto error = ReplaceFile(path, [](TByteSink& sink) { return sink.Write("new"); });
    EXPECT_TRUE(error.Failed);
    // Error holds the errno value of the failure.
    EXPECT_EQ(error.Error, EACCES);
    EXPECT_EQ(ReadAll(path), "old");
}

TEST(ReplaceFile, OnAFailedWriteTheOriginalStays) {
    TTempDir dir;
    const std::string path = dir.File("page.html", "old");
    const auto error = ReplaceFile(path, [](TByteSink& sink) {
        sink.Write("half of it");
        return false;
    });
    EXPECT_TRUE(error.Failed);
    EXPECT_TRUE(error.Path.empty()); // the writer reported its own error
    EXPECT_EQ(ReadAll(path), "old");
    // The half-written file beside the original is removed: only page.html is left.
    EXPECT_EQ(Entries(dir.Path), 1u);
}

TEST(ReplaceFile, FollowsASymbolicLink) {
    TTempDir dir;
    const std::string target = dir.File("target.html", "old");
    const std::string link = (dir.Path / "link.html").string();
    fs::create_symlink(target, link);
    const auto error = ReplaceFile(link, [](TByteSink& sink) { return sink.Write("new"); });
    EXPECT_FALSE(error.Failed);
    // The link itself stays a link, and its target gets the new text.
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(ReadAll(target), "new");
}

TEST(ReplaceFile, NamesTheFileAndTheReason) {
    TTempDir dir;
    const std::string notADirectory = dir.File("plain", "x");
    bool called = false;
    const auto write = [&](TByteSink&) {
        called = true;
        return true;
    };
    // A path through a regular file fails with ENOTDIR, and Path names the whole path that was
    // asked for.
    const auto missing = ReplaceFile(notADirectory + "/page.html", write);
    EXPECT_TRUE(missing.Failed);
    EXPECT_EQ(missing.Path, notADirectory + "/page.html");
    EXPECT_EQ(missing.Error, ENOTDIR);

    const auto directory = ReplaceFile(dir.Path.string(), write);
    EXPECT_TRUE(directory.Failed);
    // A directory is refused with EISDIR, and neither failure ever calls the writer.
    EXPECT_EQ(directory.Error, EISDIR);
    EXPECT_FALSE(called);
}

} // namespace
