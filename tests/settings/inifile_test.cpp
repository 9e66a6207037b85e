// The settings file on disk: reading hostile files, writing in one step, and
// refusing writes that would lose what the file holds.
#include "settings/inifile.h"
#include "settings/windowsettings.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <grp.h>
#include <random>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace quillaby {
namespace {

namespace fs = std::filesystem;

// Reads the whole file as bytes; a missing file gives an empty string.
std::string ReadBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void WriteBytes(const fs::path& path, const std::string& bytes) {
    // Binary mode keeps CRLF as written.
    std::ofstream(path, std::ios::binary) << bytes;
}

// Runs check in a child process as the user "nobody" when the tests run as
// root (root passes every permission check), else in this process. Gives
// check's result: true when the behaviour held.
template <typename Check> bool AsUnprivilegedUser(Check check) {
    // When not running as root, the check runs here and its result is returned directly.
    if (::geteuid() != 0) {
        return check();
    }
    // In the child, supplementary groups and group ids are dropped before the user id, since after
    // the user id is dropped the process may no longer change them. _exit ends the child without
    // running exit handlers or static destructors, and its status carries the check's result.
    const pid_t child = ::fork();
    if (child == 0) {
        const gid_t nogroup = 65534;
        const bool dropped = ::setgroups(0, nullptr) == 0 &&
                             ::setresgid(nogroup, nogroup, nogroup) == 0 &&
                             ::setresuid(65534, 65534, 65534) == 0;
        ::_exit(dropped && check() ? 0 : 1);
    }
    int status = 0;
    // True only when the child was made, exited normally and returned 0. A failed fork or a failed
    // drop counts as the behaviour not holding.
    return child > 0 && ::waitpid(child, &status, 0) == child && WIFEXITED(status) &&
           WEXITSTATUS(status) == 0;
}

class IniFileTest : public testing::Test {
protected:
    void SetUp() override {
        // mkdtemp fills in the X's in place, hence the writable string.
        std::string pattern = (fs::temp_directory_path() / "quillaby-settings-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        folder_ = pattern;
        fs::permissions(folder_, fs::perms::all); // reachable by an unprivileged user too
        path_ = folder_ / "quorvel.ini";
    }
    void TearDown() override {
        // Some tests leave directories without write or search permission. These are opened up
        // again so that remove_all can delete their contents.
        for (const auto& entry : fs::recursive_directory_iterator(folder_)) {
            if (entry.is_directory()) {
                fs::permissions(entry.path(), fs::perms::all);
            }
        }
        fs::permissions(folder_, fs::perms::all);
        fs::remove_all(folder_);
    }
    // The files in the folder other than quorvel.ini: none may be left behind.
    int StrayFiles() const {
        int count = 0;
        for (const auto& entry : fs::directory_iterator(folder_)) {
            // A link's target in the same folder counts too, which is why the link test expects 1.
            count += entry.path().filename() != "quorvel.ini";
        }
        return count;
    }

    fs::path folder_;
    fs::path path_;
};

// As the cases below show, the defaults are left 220, top 351, width 426, height 315, with both
// boxes unchecked.
const TWindowSettings Defaults{};
// Given in the order of StoredBlock: left, top, width, height, then the text and html boxes.
const TWindowSettings Stored{{-40, 12, 640, 480}, true, false};
const std::string StoredBlock = "[window]\r\nleft=-40\r\ntop=12\r\nwidth=640\r\nheight=480\r\n"
                                "[text]\r\nch=1\r\n[html]\r\nch=0\r\n";

TEST_F(IniFileTest, FirstRunReadsDefaultsAndCreatesTheSixKeys) {
    TIniFile file(path_.string());
    EXPECT_EQ(ReadWindowSettings(file, Defaults), Defaults);
    EXPECT_FALSE(fs::exists(path_)); // reading creates nothing
    WriteWindowSettings(file, Stored);
    EXPECT_FALSE(fs::exists(path_)); // nothing reaches the disk before UpdateFile
    file.UpdateFile();
    EXPECT_EQ(ReadBytes(path_), StoredBlock);
    // umask can only be read by setting it, so it is set to 0 and put back. A new file gets 0666
    // less the mask.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    EXPECT_EQ(static_cast<mode_t>(fs::status(path_).permissions()), 0666 & ~mask);
    EXPECT_EQ(StrayFiles(), 0);

    TIniFile again(path_.string());
    EXPECT_EQ(ReadWindowSettings(again, Defaults), Stored);
}

TEST_F(IniFileTest, RewriteKeepsTheUsersLinesAndPermissions) {
    const std::string mine = "; my notes\r\n[window]\r\nLEFT = 1\r\nmonitor=2\r\n\r\n"
                             "[mine]\r\nx=y\r\n[html]\r\nch=1\r\n";
    WriteBytes(path_, mine);
    fs::permissions(path_, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    TIniFile file(path_.string());
    WriteWindowSettings(file, Stored);
    file.UpdateFile();
    // LEFT is replaced where it stands, keeping its spelling. top, width and height go after
    // monitor=2, the last key line of [window], before the blank line. [html] is changed in place,
    // and the absent [text] is added at the end. The file's own permission bits survive the
    // rewrite.
    EXPECT_EQ(ReadBytes(path_), "; my notes\r\n[window]\r\nLEFT = -40\r\nmonitor=2\r\ntop=12\r\n"
                                "width=640\r\nheight=480\r\n\r\n[mine]\r\nx=y\r\n[html]\r\nch=0\r\n"
                                "[text]\r\nch=1\r\n");
    EXPECT_EQ(fs::status(path_).permissions(),
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    EXPECT_EQ(StrayFiles(), 0);
}

TEST_F(IniFileTest, ReadsSeeTheFileAsItWasWhenFirstRead) {
    // The file is read once, at the first read. After the disk changes to left=6, reads still give
    // 5, and the written top is seen at once. UpdateFile starts from the disk's current bytes and
    // applies only the written keys, so the result holds left=6, not 5.
    WriteBytes(path_, "[window]\r\nleft=5\r\n");
    TIniFile file(path_.string());
    EXPECT_EQ(file.ReadInteger("window", "left", 0), 5);
    WriteBytes(path_, "[window]\r\nleft=6\r\n");
    EXPECT_EQ(file.ReadInteger("window", "left", 0), 5); // one read pass
    file.WriteInteger("window", "top", 9);
    EXPECT_EQ(file.ReadInteger("window", "top", 0), 9);
    file.UpdateFile(); // but a write starts from the file as it is now
    EXPECT_EQ(ReadBytes(path_), "[window]\r\nleft=6\r\ntop=9\r\n");
}

TEST_F(IniFileTest, RelativePathIsMadeFull) {
    // The full path is fixed in the constructor, so restoring the working folder afterward does
    // not change FileName().
    const fs::path before = fs::current_path();
    fs::current_path(folder_);
    TIniFile file("quorvel.ini");
    fs::current_path(before);
    EXPECT_EQ(file.FileName(), path_.string());
}

// The file linked to has a name near the system's limit, which leaves no room
// for a longer name beside it.
TEST_F(IniFileTest, LinkedFileIsReplacedNotTheLink) {
    // The link stays a link and the target gets the new bytes; the one stray file is the target
    // itself.
    const fs::path real = folder_ / std::string(250, 'n');
    WriteBytes(real, "[mine]\r\nx=y\r\n");
    fs::create_symlink(real, path_);
    TIniFile file(path_.string());
    file.WriteBool("text", "ch", true);
    file.UpdateFile();
    EXPECT_TRUE(fs::is_symlink(path_));
    EXPECT_EQ(ReadBytes(real), "[mine]\r\nx=y\r\n[text]\r\nch=1\r\n");
    EXPECT_EQ(StrayFiles(), 1);
}

TEST_F(IniFileTest, LinkToAFileNotThereYetMakesThatFile) {
    // A relative link target is taken from the link's folder. The missing target is created there,
    // and the link is kept.
    fs::create_directory(folder_ / "dotfiles");
    fs::create_symlink(fs::path("dotfiles") / "quorvel.ini", path_);
    TIniFile file(path_.string());
    file.WriteBool("text", "ch", true);
    file.UpdateFile();
    EXPECT_TRUE(fs::is_symlink(path_));
    EXPECT_EQ(ReadBytes(folder_ / "dotfiles" / "quorvel.ini"), "[text]\r\nch=1\r\n");
}

TEST_F(IniFileTest, NamedPipeInTheFilesPlaceDoesNotHoldUp) {
    // Reading must not wait for a writer on the pipe, so it gives the default. The write is
    // refused and the pipe stays.
    ASSERT_EQ(::mkfifo(path_.c_str(), 0600), 0);
    TIniFile file(path_.string());
    EXPECT_EQ(file.ReadInteger("window", "left", 220), 220);
    file.WriteInteger("window", "left", 1);
    EXPECT_THROW(file.UpdateFile(), TIniWriteError);
    EXPECT_EQ(fs::status(path_).type(), fs::file_type::fifo);
}

// A table of hostile files: each reads as its defaults (or what it holds), and
// after a close every byte of it is still there.
struct THostileCase {
    const char* Name;
    std::string Bytes;
    TWindowSettings Read;
    std::string After; // empty: the file's bytes, then the six keys added after them
};

std::string Garbage() {
    // A fixed seed gives the same 64 KiB on every run.
    std::mt19937 generator(5);
    std::string bytes(64 * 1024, '\0');
    for (char& c : bytes) {
        c = static_cast<char>(generator());
    }
    return bytes;
}

class HostileFileTest : public IniFileTest, public testing::WithParamInterface<THostileCase> {};

TEST_P(HostileFileTest, ReadsSafelyAndLosesNothing) {
    const THostileCase& c = GetParam();
    WriteBytes(path_, c.Bytes);
    TIniFile file(path_.string());
    EXPECT_EQ(ReadWindowSettings(file, Defaults), c.Read);
    WriteWindowSettings(file, Stored);
    file.UpdateFile();
    const std::string after = ReadBytes(path_);
    // For files without an exact expected result, the original bytes must still open the new file.
    if (c.After.empty()) {
        EXPECT_TRUE(after.starts_with(c.Bytes)) << "the file's own bytes were changed";
    } else {
        EXPECT_EQ(after, c.After);
    }
    TIniFile again(path_.string());
    // Reading again gives Stored, so the added keys can be read even after garbage.
    EXPECT_EQ(ReadWindowSettings(again, Defaults), Stored);
}

const std::string LongLine(10 * 1024 * 1024, 'x');

// A ten-megabyte line does not stop the reading of later lines: its width=500 is read and replaced
// where it stands, with the other keys following it. A ten-megabyte or five-thousand-character
// number is not used, and its value is replaced in place. "le\0ft" is not left, and "\0 12" is no
// number. -2147483648 and $7FFFFFFF are read, 2147483648 and 0xFFFFFFFF give the defaults, and
// ch=99999999999 reads as unchecked. Of duplicates, the first [text] and its first ch are read.
// Keys are added to the first, empty [window], so left=3 is never read.
INSTANTIATE_TEST_SUITE_P(
    Files, HostileFileTest,
    testing::Values(
        THostileCase{"Empty", "", Defaults, StoredBlock},
        THostileCase{"BinaryGarbage", Garbage(), Defaults, ""},
        THostileCase{"TenMegabyteLine",
                     LongLine + "\r\n[window]\r\nwidth=500\r\n",
                     {{220, 351, 500, 315}, false, false},
                     LongLine + "\r\n[window]\r\nwidth=640\r\nleft=-40\r\ntop=12\r\n"
                                "height=480\r\n[text]\r\nch=1\r\n[html]\r\nch=0\r\n"},
        THostileCase{"TenMegabyteValue", "[window]\r\nleft=" + std::string(LongLine.size(), '7'),
                     Defaults, StoredBlock},
        THostileCase{"NulBytes", std::string("[window]\r\nle\0ft=5\r\ntop=\0 12\r\n", 28), Defaults,
                     std::string("[window]\r\nle\0ft=5\r\ntop=12\r\nleft=-40\r\nwidth=640\r\n"
                                 "height=480\r\n[text]\r\nch=1\r\n[html]\r\nch=0\r\n",
                                 88)},
        THostileCase{"NoFinalLineBreak", "[mine]\r\nx=y", Defaults,
                     "[mine]\r\nx=y\r\n" + StoredBlock},
        THostileCase{"LfOnly",
                     "[html]\nch=1\n[mine]\nx=y\n",
                     {{}, false, true},
                     "[html]\nch=0\n[mine]\nx=y\n[window]\nleft=-40\ntop=12\nwidth=640\n"
                     "height=480\n[text]\nch=1\n"},
        THostileCase{
            "DuplicateSectionsAndKeys",
            "[text]\r\nch=1\r\nch=0\r\n[TEXT]\r\nch=0\r\n[window]\r\n[window]\r\nleft=3\r\n",
            {{}, true, false},
            "[text]\r\nch=1\r\nch=0\r\n[TEXT]\r\nch=0\r\n[window]\r\nleft=-40\r\ntop=12\r\n"
            "width=640\r\nheight=480\r\n[window]\r\nleft=3\r\n[html]\r\nch=0\r\n"},
        THostileCase{"FiveThousandCharacterValue",
                     "[window]\r\nwidth=" + std::string(5000, '5') + "\r\n", Defaults,
                     "[window]\r\nwidth=640\r\nleft=-40\r\ntop=12\r\nheight=480\r\n[text]\r\n"
                     "ch=1\r\n[html]\r\nch=0\r\n"},
        THostileCase{"NumbersOutOfRange",
                     "[window]\r\nleft=-2147483648\r\ntop=2147483648\r\nwidth=0xFFFFFFFF\r\n"
                     "height=$7FFFFFFF\r\n[text]\r\nch=99999999999\r\n",
                     {{-2147483647 - 1, 351, 426, 2147483647}, false, false},
                     StoredBlock},
        THostileCase{"ByteOrderMark",
                     "\xEF\xBB\xBF[window]\r\nwidth=0x1F4\r\n",
                     {{220, 351, 500, 315}, false, false},
                     "\xEF\xBB\xBF[window]\r\nwidth=640\r\nleft=-40\r\ntop=12\r\nheight=480\r\n"
                     "[text]\r\nch=1\r\n[html]\r\nch=0\r\n"}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST_F(IniFileTest, DirectoryNamedLikeTheFileGivesDefaultsAndTheError) {
    fs::create_directory(path_);
    TIniFile file(path_.string());
    // Reading a directory gives the defaults. The error's text is "Unable to write to " and the
    // path, Path() gives the path alone, the directory is left, and no temporary file stays.
    EXPECT_EQ(ReadWindowSettings(file, Defaults), Defaults);
    WriteWindowSettings(file, Stored);
    try {
        file.UpdateFile();
        ADD_FAILURE() << "no error";
    } catch (const TIniWriteError& error) {
        EXPECT_STREQ(error.what(), ("Unable to write to " + path_.string()).c_str());
        EXPECT_EQ(error.Path(), path_.string());
    }
    EXPECT_TRUE(fs::is_directory(path_));
    EXPECT_EQ(StrayFiles(), 0);
}

TEST_F(IniFileTest, MissingFolderGivesTheError) {
    // The missing folder is not made, so the write is refused.
    TIniFile file((folder_ / "gone" / "quorvel.ini").string());
    EXPECT_EQ(file.ReadInteger("window", "left", 220), 220);
    file.WriteInteger("window", "left", 1);
    EXPECT_THROW(file.UpdateFile(), TIniWriteError);
}

// The permission bits decide, whoever runs the program: the superuser, who
// may write any file, leaves a read-only one as it is too.
TEST_F(IniFileTest, ReadOnlyFileIsNotReplaced) {
    const std::string mine = "[window]\r\nleft=5\r\n";
    WriteBytes(path_, mine);
    fs::permissions(path_, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    // The folder may be written, so only the file's own permission stops it.
    const auto refused = [&] {
        TIniFile file(path_.string());
        if (file.ReadInteger("window", "left", 0) != 5) {
            return false;
        }
        file.WriteInteger("window", "left", 1);
        try {
            file.UpdateFile();
        } catch (const TIniWriteError& error) {
            return error.what() == "Unable to write to " + path_.string();
        }
        return false;
    };
    EXPECT_TRUE(refused());
    EXPECT_TRUE(AsUnprivilegedUser(refused));
    EXPECT_EQ(ReadBytes(path_), mine);
    EXPECT_EQ(StrayFiles(), 0);
}

TEST_F(IniFileTest, ReadOnlyFolderGivesTheError) {
    const std::string mine = "[window]\r\nleft=5\r\n";
    WriteBytes(path_, mine);
    fs::permissions(path_, fs::perms::all);
    // The file itself may be written, so a write that needed only the file would succeed; the test
    // expects the error all the same. It runs unprivileged, since root passes the folder's
    // permission check.
    fs::permissions(folder_, fs::perms::owner_read | fs::perms::owner_exec |
                                 fs::perms::others_read | fs::perms::others_exec);
    EXPECT_TRUE(AsUnprivilegedUser([&] {
        TIniFile file(path_.string());
        file.WriteInteger("window", "left", 1);
        try {
            file.UpdateFile();
        } catch (const TIniWriteError&) {
            return true;
        }
        return false;
    }));
    EXPECT_EQ(ReadBytes(path_), mine);
}

TEST_F(IniFileTest, UnreadableFileIsNeitherReadNorReplaced) {
    const std::string mine = "[window]\r\nleft=5\r\n[mine]\r\nx=y\r\n";
    WriteBytes(path_, mine);
    // A write-only file cannot be read, so reads give defaults, and a write would replace content
    // that could not be kept. UpdateFile must refuse.
    fs::permissions(path_,
                    fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write);
    EXPECT_TRUE(AsUnprivilegedUser([&] {
        TIniFile file(path_.string());
        if (file.ReadInteger("window", "left", 220) != 220) {
            return false;
        }
        file.WriteInteger("window", "left", 1);
        try {
            file.UpdateFile(); // would lose [mine]
        } catch (const TIniWriteError&) {
            return true;
        }
        return false;
    }));
    EXPECT_EQ(ReadBytes(path_), mine);
}

TEST_F(IniFileTest, FailedWriteKeepsTheKeysForAnotherTry) {
    // A failed UpdateFile keeps the written keys. Once the directory is gone, the next UpdateFile
    // writes left=1.
    fs::create_directory(path_);
    TIniFile file(path_.string());
    file.WriteInteger("window", "left", 1);
    EXPECT_THROW(file.UpdateFile(), TIniWriteError);
    fs::remove(path_);
    file.UpdateFile();
    EXPECT_EQ(ReadBytes(path_), "[window]\r\nleft=1\r\n");
}

} // namespace
} // namespace quillaby
