// Writing over a file in place: the file holds its old content or the whole
// new one, on a disk that fills up and under a limit on the file's size.
#include "files/overwrite.h"

#include "tests/support/full_disk.h"
#include "tests/support/injected_calls.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

using quillaby::files::OverwriteFile;
using quillaby::files::THeld;
using quillaby::support::ReadAll;
using quillaby::support::TDiskKind;
using quillaby::support::TFailing;
using quillaby::support::TFileSizeLimit;
using quillaby::support::TInjectedCalls;
using quillaby::support::TSmallDisk;
using quillaby::support::TTempDir;

namespace {

namespace fs = std::filesystem;

struct TOverwriteCase {
    const char* Name;
    std::string Old;
    std::string New;
};

TEST(OverwriteFile, LeavesExactlyTheNewContentInTheSameFile) {
    const TOverwriteCase cases[] = {
        {"longer", "old page", std::string(70000, 'n')},
        {"shorter", std::string(70000, 'o'), "new"},
        {"as long", "old", "new"},
        {"emptied", "old page", ""},
        {"an empty file filled", "", "new page"},
    };
    for (const auto& c : cases) {
        TTempDir dir;
        const std::string path = dir.File("page.html", c.Old);
        ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
        struct stat before {};
        ::stat(path.c_str(), &before);
        const auto result = OverwriteFile(path, c.New);
        EXPECT_EQ(result.Error, 0) << c.Name;
        EXPECT_EQ(ReadAll(path), c.New) << c.Name;
        struct stat after {};
        ::stat(path.c_str(), &after);
        EXPECT_EQ(after.st_ino, before.st_ino) << c.Name << ": written in place";
        EXPECT_EQ(after.st_mode & 07777, 0640u) << c.Name;
        EXPECT_EQ(std::distance(fs::directory_iterator(dir.Path), {}), 1) << c.Name;
    }
}

// A page on a disk with no room for the new, longer one: nothing changes;
// once there is room, the same write goes through.
TEST(OverwriteFile, AFullDiskLeavesTheOldPage) {
    const TSmallDisk disk("64k");
    if (!disk.Mounted()) {
        GTEST_SKIP() << disk.Reason();
    }
    const std::string path = (disk.Path / "page.html").string();
    const std::string old(30800, 'o');
    std::ofstream(path, std::ios::binary) << old;
    disk.Fill("filler");
    const std::string conversion(65536, 'n');
    const auto refused = OverwriteFile(path, conversion);
    EXPECT_EQ(refused.Error, ENOSPC);
    EXPECT_EQ(refused.Holds, THeld::OldContent);
    EXPECT_EQ(ReadAll(path), old);

    fs::remove(disk.Path / "filler");
    const std::string fits(40000, 'n');
    EXPECT_EQ(OverwriteFile(path, fits).Error, 0);
    EXPECT_EQ(ReadAll(path), fits);
}

// Where nothing can be reserved ahead, a write that fails part way (here at
// the limit on the file's size) is undone: the old bytes go back, the file
// its old length.
TEST(OverwriteFile, AWriteThatFailsPartWayPutsTheOldBytesBack) {
    TTempDir dir;
    const std::string old = "<html>the page as it was</html>\r\n" + std::string(5000, 'o');
    const std::string path = dir.File("page.html", old);
    quillaby::files::TOverwriteResult result;
    {
        TFileSizeLimit limit(8192);
        result = OverwriteFile(path, std::string(200000, 'n'));
    }
    EXPECT_EQ(result.Error, EFBIG);
    EXPECT_EQ(result.Holds, THeld::OldContent);
    EXPECT_EQ(ReadAll(path), old);
}

TEST(OverwriteFile, OnlyARegularFileIsWritten) {
    TTempDir dir;
    const std::string fifo = (dir.Path / "fifo").string();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // A named pipe without a reader would hold an ordinary open for ever.
    EXPECT_EQ(OverwriteFile(fifo, "new").Error, EINVAL);
    EXPECT_EQ(OverwriteFile(dir.Path.string(), "new").Error, EISDIR);
    EXPECT_EQ(OverwriteFile((dir.Path / "missing").string(), "new").Error, ENOENT);
    EXPECT_FALSE(fs::exists(dir.Path / "missing"));
}

// fsync fails at call failingFsync of the stand-in.
int fsyncCalls = 0;
int failingFsync = 0;

int FsyncFailingOnce(int fd) {
    if (++fsyncCalls == failingFsync) {
        ::fsync(fd); // the data went out, but the file system says it did not
        errno = EIO;
        return -1;
    }
    return ::fsync(fd);
}

struct TInjectedCase {
    const char* Name;
    int FailingFsync;    // 0 for none
    bool CloseFails;     // after the descriptor is closed
    bool WritesStop;     // after TFailing::Writable bytes, for good
    int Error;           // of the result
    THeld Holds;         // when Error is not 0
    std::size_t NewKept; // the new bytes the file then begins with
};

// A close or fsync that fails once the whole new text is in the file (as on
// NFS) is no failure; one that fails before, and a write that stops part
// way, are, and the result says what the file holds.
TEST(OverwriteFile, SaysWhatTheFileHoldsAfterAFailure) {
    const std::string old(9000, 'o');
    const std::string conversion(5000, 'n');
    const TInjectedCase cases[] = {
        {"close fails at the end", 0, true, false, 0, THeld::OldContent, 5000},
        {"fsync fails after the cut to the new length", 2, false, false, 0, THeld::OldContent,
         5000},
        {"fsync fails before the cut: the old bytes go back", 1, false, false, EIO,
         THeld::OldContent, 0},
        {"writes stop part way, and the old bytes cannot go back", 0, false, true, EIO,
         THeld::NewThenOld, TFailing::Writable},
    };
    for (const auto& c : cases) {
        TTempDir dir;
        const std::string path = dir.File("page.html", old);
        quillaby::files::TOverwriteResult result;
        {
            TInjectedCalls calls;
            fsyncCalls = 0;
            failingFsync = c.FailingFsync;
            TFailing::Written = 0;
            calls->Fsync = FsyncFailingOnce;
            if (c.CloseFails) {
                calls->Close = TFailing::CloseAfterwards;
            }
            if (c.WritesStop) {
                calls->Pwrite = TFailing::PwriteStopping;
            }
            result = OverwriteFile(path, conversion);
        }
        EXPECT_EQ(result.Error, c.Error) << c.Name;
        const std::string left = conversion.substr(0, c.NewKept) + old.substr(c.NewKept);
        if (c.Error == 0) {
            EXPECT_EQ(ReadAll(path), conversion) << c.Name;
            continue;
        }
        EXPECT_EQ(result.Holds, c.Holds) << c.Name;
        EXPECT_EQ(result.NewBytes, c.NewKept) << c.Name;
        EXPECT_EQ(ReadAll(path), left) << c.Name;
    }
}

} // namespace
