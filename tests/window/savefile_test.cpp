/*
 * Tests how text is saved: SavedBytes turns pane text into file bytes (CR LF line breaks, UTF-8 or
 * Windows-1252 by the page's declaration), TextToSave leaves out a trailing count line, and
 * SaveTextToFile writes real files in a temporary folder. Failures are checked through the message
 * of the thrown TPlatformError, which ErrorOf captures. Where permissions must bind, the save runs
 * in a forked child as an ordinary user (AsOrdinaryUser), and GiveAway first hands the files over
 * when the suite runs as the superuser. Injected failing calls and small mounted disks push the
 * save into partial writes and full disks, and the tests check that the file stays whole or that
 * the message says what it holds.
 */
#include "tests/support/full_disk.h"
#include "tests/support/injected_calls.h"
#include "tests/support/windowtesting.h"
#include "window/platformerror.h"
#include "window/savefile.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>

#include <gtest/gtest.h>

#include <functional>
#include <grp.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using quillaby::SavedBytes;
using quillaby::SaveTextToFile;
using quillaby::TextToSave;
using quillaby::TPlatformError;
using quillaby::support::TDiskKind;
using quillaby::support::TFailing;
using quillaby::support::TFileSizeLimit;
using quillaby::support::TInjectedCalls;
using quillaby::support::TSmallDisk;
using quillaby::testing::TTempFolder;

// The message of the TPlatformError that action throws, or "(nothing thrown)".
std::string ErrorOf(const std::function<void()>& action) {
    // Only TPlatformError is caught, so any other exception reaches the test framework instead of
    // being read as a message.
    try {
        action();
    } catch (const TPlatformError& e) {
        return e.what();
    }
    return "(nothing thrown)";
}

// One input for SavedBytes and the exact bytes it must give; Name labels a failing case.
struct TBytesCase {
    const char* Name;
    QString Text;
    QByteArray Bytes;
};

TEST(SavedBytes, LineBreaksAndCodePage) {
    // The declaration ends in a bare LF, which must come out as CR LF in the expected bytes.
    const QString declared = QStringLiteral("<meta charset=\"windows-1252\">\n");
    const TBytesCase cases[] = {
        {"empty", QString(), QByteArray()},
        {"LF between lines", QStringLiteral("a\nb"), QByteArray("a\r\nb")},
        {"CR LF kept, none added", QStringLiteral("a\r\nb\r\n"), QByteArray("a\r\nb\r\n")},
        {"lone CR", QStringLiteral("a\rb"), QByteArray("a\r\nb")},
        {"empty lines", QStringLiteral("\n\n"), QByteArray("\r\n\r\n")},
        {"references stay as they are", QStringLiteral("a&#64;b&#46;c\n5 characters\n"),
         QByteArray("a&#64;b&#46;c\r\n5 characters\r\n")},
        {"a page without a declaration is UTF-8, without a byte-order mark",
         QString::fromUtf8("caf\u00e9 \u20ac5 \u2014 \u201cq\u201d"),
         QByteArray("caf\xc3\xa9 \xe2\x82\xac"
                    "5 \xe2\x80\x94 \xe2\x80\x9cq\xe2\x80\x9d")},
        {"a page that declares UTF-8 is UTF-8",
         QString::fromUtf8("<meta charset=\"utf-8\">\n\u20ac \u2014 \u201cq\u201d"),
         QByteArray("<meta charset=\"utf-8\">\r\n\xe2\x82\xac \xe2\x80\x94 "
                    "\xe2\x80\x9cq\xe2\x80\x9d")},
        {"a page that declares Windows-1252 is Windows-1252",
         declared + QString::fromUtf8("caf\u00e9 \u20ac \u2014 \u201cq\u201d \u00ff"),
         QByteArray("<meta charset=\"windows-1252\">\r\ncaf\xe9 \x80 \x97 \x93q\x94 \xff")},
        {"a declared Windows-1252 page with a character outside the code page is UTF-8",
         declared + QString::fromUtf8("\u20ac \u4e16"),
         QByteArray("<meta charset=\"windows-1252\">\r\n\xe2\x82\xac \xe4\xb8\x96")},
        {"ISO-8859-1 is read as Windows-1252, so its signs are written as there",
         QString::fromUtf8("<meta http-equiv=\"Content-Type\" content=\"text/html; "
                           "charset=iso-8859-1\">\u20ac\u2014"),
         QByteArray("<meta http-equiv=\"Content-Type\" content=\"text/html; "
                    "charset=iso-8859-1\">\x80\x97")},
    };
    for (const auto& c : cases) {
        // Both sides are compared as spaced hex, so a mismatch shows the differing bytes (for
        // example "e9" against "c3 a9") rather than unprintable characters.
        EXPECT_EQ(SavedBytes(c.Text).toHex(' ').toStdString(), c.Bytes.toHex(' ').toStdString())
            << c.Name;
    }
}

struct TKeptCase {
    const char* Name;
    const char* Pane;
    const char* Saved;
};

TEST(TextToSave, LeavesOutTheCountLineOnlyWhileItIsTheLastLineAsAppended) {
    // Passed to TextToSave as the count line the conversion appended; only a last line equal to
    // it, with or without its line break, is left out.
    const QString count = QStringLiteral("56 characters");
    const TKeptCase cases[] = {
        {"as the conversion left it", "<p>&#49;</p>\r\n56 characters\r\n", "<p>&#49;</p>\r\n"},
        {"its line break taken away", "<p>&#49;</p>\r\n56 characters", "<p>&#49;</p>\r\n"},
        {"lines above edited", "<p>new</p>\r\nmore\r\n56 characters\r\n", "<p>new</p>\r\nmore\r\n"},
        {"the count changed", "<p>&#49;</p>\r\n57 characters\r\n",
         "<p>&#49;</p>\r\n57 characters\r\n"},
        {"typed onto the count's line", "<p>&#49;</p>\r\n56 characters!\r\n",
         "<p>&#49;</p>\r\n56 characters!\r\n"},
        {"the count is the end of a longer line", "<p>&#49;</p>156 characters\r\n",
         "<p>&#49;</p>156 characters\r\n"},
        {"a line typed after it", "<p>&#49;</p>\r\n56 characters\r\nmore",
         "<p>&#49;</p>\r\n56 characters\r\nmore"},
        {"an empty line typed after it", "<p>&#49;</p>\r\n56 characters\r\n\r\n",
         "<p>&#49;</p>\r\n56 characters\r\n\r\n"},
        {"nothing else left", "56 characters\r\n", ""},
    };
    for (const auto& c : cases) {
        // Each case shows the rule from one side: "57 characters" or "56 characters!" is not the
        // count and is kept, while "56 characters" followed by anything stays in.
        EXPECT_EQ(TextToSave(QString::fromUtf8(c.Pane), count).toStdString(), c.Saved) << c.Name;
    }
    const QString help = QStringLiteral("Help\r\n56 characters\r\n");
    // An empty count stands for no conversion, so even a last line that reads like a count is
    // written.
    EXPECT_EQ(TextToSave(help, QString()), help) << "no conversion: the text is written whole";
}

class SaveTextToFileTest : public ::testing::Test {
protected:
    QString Path(const QString& name) const { return dir_.Path(name); }
    QStringList Entries() const {
        // Hidden entries are listed too, so a temporary file left behind by a save would show up
        // here.
        return QDir(dir_.Path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    }

    TTempFolder dir_;
};

TEST_F(SaveTextToFileTest, WritesTheBytesAndReplacesALongerFile) {
    const QString path = Path(QStringLiteral("page.html"));
    // The old file is longer than the new text, so reading back exactly the new bytes proves the
    // file was cut to length, not just written over from the start.
    ASSERT_TRUE(TTempFolder::Write(path, QByteArray(10000, 'x')));
    SaveTextToFile(path, QString::fromUtf8("\u00e9t\u00e9\n1 characters\n"));
    EXPECT_EQ(TTempFolder::Read(path), QByteArray("\xc3\xa9t\xc3\xa9\r\n1 characters\r\n"));
    EXPECT_EQ(Entries(), QStringList{QStringLiteral("page.html")});
}

TEST_F(SaveTextToFileTest, CreatesANewFile) {
    const QString path = Path(QStringLiteral("new.txt"));
    SaveTextToFile(path, QStringLiteral("x"));
    EXPECT_EQ(TTempFolder::Read(path), QByteArray("x"));
}

TEST_F(SaveTextToFileTest, ReportsAFileThatCannotBeCreatedWithItsFullPath) {
    // A folder in the way of the file, and a file in the way of a folder: both
    // refuse to be created, whoever runs the test.
    const QString folder = Path(QStringLiteral("folder.html"));
    ASSERT_TRUE(QDir().mkdir(folder));
    // The message has the form "Cannot create file <path>: <system error text>".
    EXPECT_EQ(ErrorOf([&] { SaveTextToFile(folder, QStringLiteral("x")); }),
              "Cannot create file " + folder.toStdString() + ": Is a directory");
    // The failed save must leave the folder as it was.
    EXPECT_TRUE(QFileInfo(folder).isDir());

    const QString notAFolder = Path(QStringLiteral("plain"));
    ASSERT_TRUE(TTempFolder::Write(notAFolder, "old"));
    const QString under = notAFolder + QStringLiteral("/page.html");
    EXPECT_EQ(ErrorOf([&] { SaveTextToFile(under, QStringLiteral("x")); }),
              "Cannot create file " + under.toStdString() + ": Not a directory");
    // Creating under a plain file fails without touching that file.
    EXPECT_EQ(TTempFolder::Read(notAFolder), QByteArray("old"));
}

TEST_F(SaveTextToFileTest, NamesARelativePathInFull) {
    ASSERT_TRUE(TTempFolder::Write(Path(QStringLiteral("plain")), "old"));
    const QString before = QDir::currentPath();
    // The current folder is changed only for the save and restored right after it, before any
    // check, so the other tests are not affected.
    ASSERT_TRUE(QDir::setCurrent(dir_.Path()));
    const std::string error = ErrorOf([] { SaveTextToFile(QStringLiteral("plain/a.htm"), {}); });
    QDir::setCurrent(before);
    // The relative name is expected back as a full path built from the canonical form of the
    // temporary folder.
    EXPECT_EQ(error, "Cannot create file " + QDir(dir_.Path()).canonicalPath().toStdString() +
                         "/plain/a.htm: Not a directory");
}

TEST_F(SaveTextToFileTest, AWriteThatFailsPartWayKeepsTheOldFile) {
    const QString path = Path(QStringLiteral("page.html"));
    const QByteArray old = "<html>the page as it was</html>\r\n";
    ASSERT_TRUE(TTempFolder::Write(path, old));
    const QString big(200000, QLatin1Char('7'));
    std::string error;
    {
        // The limit lives only inside this block, so reading the file back afterwards is not bound
        // by it; the 200000-character text is far past 4096 bytes, so the write fails part way.
        TFileSizeLimit limit(4096);
        error = ErrorOf([&] { SaveTextToFile(path, big); });
    }
    EXPECT_EQ(error, "Stream write error: " + path.toStdString() + ": File too large");
    // The failed write must leave the old bytes in place and no second file beside them.
    EXPECT_EQ(TTempFolder::Read(path), old);
    EXPECT_EQ(Entries(), QStringList{QStringLiteral("page.html")}) << "no half-written file left";
}

// The user nobody, for what the superuser is never refused.
constexpr uid_t kNobody = 65534;

// Gives a file or folder made by the superuser to the user the tests then run
// as (AsOrdinaryUser); for anyone else it is theirs already.
void GiveAway(const QString& path) {
    // Only the superuser can hand a file to another user; for anyone else nothing changes.
    if (geteuid() == 0) {
        ASSERT_EQ(::chown(QFile::encodeName(path).constData(), kNobody, kNobody), 0);
    }
}

// Runs body in a child process as a user whom permissions bind: nobody when
// the tests run as the superuser, else the user who runs them. Gives what
// body returns.
std::string AsOrdinaryUser(const std::function<std::string()>& body) {
    // The child's memory is its own, so its answer comes back through this pipe.
    int ends[2];
    if (::pipe(ends) != 0) {
        return "(no pipe)";
    }
    const pid_t child = ::fork();
    // In the child, supplementary groups, then the group, then the user are dropped in that order,
    // because after setuid drops the superuser the other two calls would be refused; if any call
    // fails, the answer stays "(cannot become nobody)".
    if (child == 0) {
        ::close(ends[0]);
        std::string answer = "(cannot become nobody)";
        if (geteuid() != 0 ||
            (::setgroups(0, nullptr) == 0 && ::setgid(kNobody) == 0 && ::setuid(kNobody) == 0)) {
            answer = body();
        }
        // _exit ends the child without running the exit handlers and destructors it shares with
        // the parent's test process.
        [[maybe_unused]] const ssize_t put = ::write(ends[1], answer.data(), answer.size());
        ::_exit(0);
    }
    ::close(ends[1]);
    std::string answer;
    char buffer[4096];
    // Reads until end of file, which comes only once every write end is closed; that is why the
    // parent closes its own copy first. A failed fork leaves nothing to read and gives an empty
    // answer.
    for (ssize_t got; (got = ::read(ends[0], buffer, sizeof buffer)) > 0;) {
        answer.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(ends[0]);
    ::waitpid(child, nullptr, 0);
    return answer;
}

TEST_F(SaveTextToFileTest, AFolderTheUserCannotWriteStillTakesAWritableFile) {
    // Hands the temporary folder itself to the ordinary user as well, so it can reach the files
    // inside.
    GiveAway(dir_.Path());
    const QString folder = Path(QStringLiteral("locked"));
    ASSERT_TRUE(QDir().mkdir(folder));
    const QString path = folder + QStringLiteral("/page.html");
    const QString readOnly = folder + QStringLiteral("/kept.html");
    ASSERT_TRUE(TTempFolder::Write(path, "old page, longer than the new one"));
    ASSERT_TRUE(TTempFolder::Write(readOnly, "old"));
    for (const QString& made : {folder, path, readOnly}) {
        GiveAway(made);
    }
    ASSERT_TRUE(QFile::setPermissions(readOnly, QFileDevice::ReadOwner));
    // With read and search but no write, nothing can be created in the folder: page.html, writable
    // by its owner, can only be written in place, and the read-only kept.html is refused with
    // "Permission denied".
    ASSERT_TRUE(QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::ExeOwner));
    const std::string answers = AsOrdinaryUser([&] {
        return ErrorOf([&] { SaveTextToFile(path, QStringLiteral("new")); }) + "\n" +
               ErrorOf([&] { SaveTextToFile(readOnly, QStringLiteral("new")); });
    });
    EXPECT_EQ(answers, "(nothing thrown)\nCannot create file " + readOnly.toStdString() +
                           ": Permission denied");
    EXPECT_EQ(TTempFolder::Read(path), QByteArray("new"));
    EXPECT_EQ(TTempFolder::Read(readOnly), QByteArray("old"));
    // Still exactly the two files: the save in place left no temporary file.
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden).size(), 2);
}

// A save in place that fails says what the file then holds; a close that
// fails once the whole new text is in the file (as on NFS) is no failure.
TEST_F(SaveTextToFileTest, AFailedSaveInPlaceSaysWhatTheFileHolds) {
    // Inject chooses which system call fails, Error is the expected message tail (empty when
    // nothing may be thrown), and Left is the file's expected content.
    struct TCase {
        const char* Name;
        void (*Inject)(TInjectedCalls&);
        std::string Error;
        QByteArray Left;
    };
    // The old text is longer than the new, so a stop after 4096 bytes leaves 4096 'n' followed by
    // the last 9000 - 4096 = 4904 'o'.
    const QByteArray old(9000, 'o');
    const QString conversion(5000, QLatin1Char('n'));
    const TCase cases[] = {
        {"writes stop part way, and the old text cannot go back",
         [](TInjectedCalls& calls) { calls->Pwrite = TFailing::PwriteStopping; },
         ": Input/output error; the file now holds the first 4096 bytes of the new text, then "
         "the old text from there",
         QByteArray(4096, 'n') + QByteArray(9000 - 4096, 'o')},
        {"the close fails at the end",
         [](TInjectedCalls& calls) { calls->Close = TFailing::CloseAfterwards; }, "",
         QByteArray(5000, 'n')},
    };
    GiveAway(dir_.Path());
    for (const auto& c : cases) {
        const QString folder = Path(QString::fromUtf8(c.Name));
        ASSERT_TRUE(QDir().mkdir(folder));
        const QString path = folder + QStringLiteral("/page.html");
        ASSERT_TRUE(TTempFolder::Write(path, old));
        GiveAway(folder);
        GiveAway(path);
        ASSERT_TRUE(QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::ExeOwner));
        std::string error;
        {
            // The injected calls apply only inside this block, so the file is read back afterwards
            // with the normal calls.
            TInjectedCalls calls;
            // Written is reset before each case, as it is shared across cases.
            TFailing::Written = 0;
            c.Inject(calls);
            error =
                AsOrdinaryUser([&] { return ErrorOf([&] { SaveTextToFile(path, conversion); }); });
        }
        EXPECT_EQ(error, c.Error.empty() ? "(nothing thrown)"
                                         : "Stream write error: " + path.toStdString() + c.Error)
            << c.Name;
        EXPECT_TRUE(TTempFolder::Read(path) == c.Left) << c.Name;
        // Write permission is given back, because without it the folder's entries could not be
        // deleted.
        ASSERT_TRUE(QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                      QFileDevice::ExeOwner));
    }
}

struct TFullDiskCase {
    // Kind and Size choose the small disk to mount; OldBytes and NewCharacters set the old page's
    // size and the conversion's length.
    TDiskKind Kind;
    const char* Size;
    int OldBytes;
    int NewCharacters;
    int Spare; // the room left once the disk is full
};

// The page in a folder the user cannot write, on a disk without room for the
// conversion: it is written in place, and the old page stays whole. On btrfs
// the new bytes take room of their own even where they are fewer than the
// old ones (copy-on-write), which no reservation holds, and so would the old
// ones put back: with room for a part of the new text only, the save is
// refused before a byte is written. Once there is room, it goes through.
TEST_F(SaveTextToFileTest, AFullDiskKeepsThePageThatCanOnlyBeWrittenInPlace) {
    const TFullDiskCase cases[] = {
        {TDiskKind::Tmpfs, "64k", 30800, 65536, 0},
        {TDiskKind::Btrfs, "32M", 4000000, 3000000, 1000000},
    };
    std::string skipped;
    for (const auto& c : cases) {
        const TSmallDisk disk(c.Size, c.Kind);
        // A disk that cannot be mounted skips only its own case; the reasons are gathered and
        // reported once the other cases have run.
        if (!disk.Mounted()) {
            skipped +=
                std::string(skipped.empty() ? "" : "; ") + c.Size + " disk: " + disk.Reason();
            continue;
        }
        const QString folder = QString::fromStdString((disk.Path / "locked").string());
        const QString path = folder + QStringLiteral("/page.html");
        const QByteArray old(c.OldBytes, 'o');
        ASSERT_TRUE(QDir().mkdir(folder));
        ASSERT_TRUE(TTempFolder::Write(path, old));
        GiveAway(folder);
        GiveAway(path);
        // The folder can be read and searched by anyone but written by no one, so the child
        // reaches the page but can only write it in place.
        ASSERT_TRUE(QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::ExeOwner |
                                                      QFileDevice::ReadOther |
                                                      QFileDevice::ExeOther));
        const QString spare = QString::fromStdString((disk.Path / "spare").string());
        // The spare file takes up its room before the disk is filled and is removed afterwards,
        // which leaves about Spare bytes free.
        ASSERT_TRUE(TTempFolder::Write(spare, QByteArray(c.Spare, 's')));
        disk.Fill("filler");
        ASSERT_TRUE(QFile::remove(spare));
        disk.Sync();
        const QString conversion(c.NewCharacters, QLatin1Char('n'));
        const auto save = [&] {
            return AsOrdinaryUser(
                [&] { return ErrorOf([&] { SaveTextToFile(path, conversion); }); });
        };
        // The first save must be refused with the old page untouched.
        EXPECT_EQ(save(), "Stream write error: " + path.toStdString() +
                              ": No space left on device; the file is as it was")
            << c.Size;
        EXPECT_TRUE(TTempFolder::Read(path) == old) << c.Size << ": the old page, whole";

        // Removing the filler gives the room back, so the same save must now succeed.
        ASSERT_TRUE(QFile::remove(QString::fromStdString((disk.Path / "filler").string())));
        disk.Sync();
        EXPECT_EQ(save(), "(nothing thrown)") << c.Size;
        // The conversion is all 'n', so its Latin-1 bytes are the expected UTF-8 bytes.
        EXPECT_TRUE(TTempFolder::Read(path) == conversion.toLatin1()) << c.Size;
    }
    if (!skipped.empty()) {
        GTEST_SKIP() << skipped;
    }
}

} // namespace
