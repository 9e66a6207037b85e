#include "window/platformerror.h"
#include "window/savefile.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <string>
#include <sys/resource.h>
#include <unistd.h>

namespace {

using quillaby::SavedBytes;
using quillaby::SaveTextToFile;
using quillaby::TPlatformError;

QByteArray ReadAll(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        ADD_FAILURE() << "cannot read " << path.toStdString();
        return {};
    }
    return file.readAll();
}

void WriteRaw(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

// The message of the TPlatformError that action throws, or "(nothing thrown)".
std::string ErrorOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const TPlatformError& e) {
        return e.what();
    }
    return "(nothing thrown)";
}

struct TBytesCase {
    const char* Name;
    QString Text;
    QByteArray Bytes;
};

TEST(SavedBytes, LineBreaksAndCodePage) {
    const TBytesCase cases[] = {
        {"empty", QString(), QByteArray()},
        {"LF between lines", QStringLiteral("a\nb"), QByteArray("a\r\nb")},
        {"CR LF kept, none added", QStringLiteral("a\r\nb\r\n"), QByteArray("a\r\nb\r\n")},
        {"lone CR", QStringLiteral("a\rb"), QByteArray("a\r\nb")},
        {"empty lines", QStringLiteral("\n\n"), QByteArray("\r\n\r\n")},
        {"Windows-1252 letters and signs", QString::fromUtf8("caf\u00e9 \u20ac5 \u2014 \u00ff"),
         QByteArray("caf\xe9 \x80"
                    "5 \x97 \xff")},
        {"a character outside the code page turns the file to UTF-8",
         QString::fromUtf8("caf\u00e9\n\u4e16"), QByteArray("caf\xc3\xa9\r\n\xe4\xb8\x96")},
        {"references stay as they are", QStringLiteral("a&#64;b&#46;c\n5 characters\n"),
         QByteArray("a&#64;b&#46;c\r\n5 characters\r\n")},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SavedBytes(c.Text).toHex(' ').toStdString(), c.Bytes.toHex(' ').toStdString())
            << c.Name;
    }
}

class SaveTextToFileTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir_.isValid()); }
    QString Path(const QString& name) const { return dir_.filePath(name); }
    QStringList Entries() const {
        return QDir(dir_.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    }

    QTemporaryDir dir_;
};

TEST_F(SaveTextToFileTest, WritesTheBytesAndReplacesALongerFile) {
    const QString path = Path(QStringLiteral("page.html"));
    WriteRaw(path, QByteArray(10000, 'x'));
    SaveTextToFile(path, QString::fromUtf8("\u00e9t\u00e9\n1 characters\n"));
    EXPECT_EQ(ReadAll(path), QByteArray("\xe9t\xe9\r\n1 characters\r\n"));
    EXPECT_EQ(Entries(), QStringList{QStringLiteral("page.html")});
}

TEST_F(SaveTextToFileTest, CreatesANewFile) {
    const QString path = Path(QStringLiteral("new.txt"));
    SaveTextToFile(path, QStringLiteral("x"));
    EXPECT_EQ(ReadAll(path), QByteArray("x"));
}

TEST_F(SaveTextToFileTest, ReportsAFileThatCannotBeCreatedWithItsFullPath) {
    // A folder in the way of the file, and a file in the way of a folder: both
    // refuse to be created, whoever runs the test.
    const QString folder = Path(QStringLiteral("folder.html"));
    ASSERT_TRUE(QDir().mkdir(folder));
    EXPECT_EQ(ErrorOf([&] { SaveTextToFile(folder, QStringLiteral("x")); }),
              "Cannot create file " + folder.toStdString());
    EXPECT_TRUE(QFileInfo(folder).isDir());

    const QString notAFolder = Path(QStringLiteral("plain"));
    WriteRaw(notAFolder, "old");
    const QString under = notAFolder + QStringLiteral("/page.html");
    EXPECT_EQ(ErrorOf([&] { SaveTextToFile(under, QStringLiteral("x")); }),
              "Cannot create file " + under.toStdString());
    EXPECT_EQ(ReadAll(notAFolder), QByteArray("old"));
}

TEST_F(SaveTextToFileTest, NamesARelativePathInFull) {
    WriteRaw(Path(QStringLiteral("plain")), "old");
    const QString before = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(dir_.path()));
    const std::string error = ErrorOf([] { SaveTextToFile(QStringLiteral("plain/a.htm"), {}); });
    QDir::setCurrent(before);
    EXPECT_EQ(error, "Cannot create file " + QDir(dir_.path()).canonicalPath().toStdString() +
                         "/plain/a.htm");
}

// Lowers the largest file this process may write, so that writing fails part
// way as on a full disk; root is held to the limit as well.
class TFileSizeLimit {
public:
    explicit TFileSizeLimit(rlim_t bytes) {
        getrlimit(RLIMIT_FSIZE, &old_);
        oldHandler_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit lowered = old_;
        lowered.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &lowered);
    }
    ~TFileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &old_);
        std::signal(SIGXFSZ, oldHandler_);
    }
    TFileSizeLimit(const TFileSizeLimit&) = delete;
    TFileSizeLimit& operator=(const TFileSizeLimit&) = delete;

private:
    rlimit old_{};
    void (*oldHandler_)(int) = nullptr;
};

TEST_F(SaveTextToFileTest, AWriteThatFailsPartWayKeepsTheOldFile) {
    const QString path = Path(QStringLiteral("page.html"));
    const QByteArray old = "<html>the page as it was</html>\r\n";
    WriteRaw(path, old);
    const QString big(200000, QLatin1Char('7'));
    std::string error;
    {
        TFileSizeLimit limit(4096);
        error = ErrorOf([&] { SaveTextToFile(path, big); });
    }
    EXPECT_EQ(error, "Stream write error");
    EXPECT_EQ(ReadAll(path), old);
    EXPECT_EQ(Entries(), QStringList{QStringLiteral("page.html")}) << "no half-written file left";
}

TEST_F(SaveTextToFileTest, AReadOnlyFolderStillTakesAWritableFile) {
    if (geteuid() == 0) {
        GTEST_SKIP() << "root writes into read-only folders; the tests above cover it";
    }
    const QString folder = Path(QStringLiteral("locked"));
    ASSERT_TRUE(QDir().mkdir(folder));
    const QString path = folder + QStringLiteral("/page.html");
    const QString readOnly = folder + QStringLiteral("/kept.html");
    WriteRaw(path, "old");
    WriteRaw(readOnly, "old");
    ASSERT_TRUE(QFile::setPermissions(readOnly, QFileDevice::ReadOwner));
    ASSERT_TRUE(QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::ExeOwner));
    const std::string written = ErrorOf([&] { SaveTextToFile(path, QStringLiteral("new")); });
    const std::string refused = ErrorOf([&] { SaveTextToFile(readOnly, QStringLiteral("new")); });
    QFile::setPermissions(folder,
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    EXPECT_EQ(written, "(nothing thrown)");
    EXPECT_EQ(ReadAll(path), QByteArray("new"));
    EXPECT_EQ(refused, "Cannot create file " + readOnly.toStdString());
    EXPECT_EQ(ReadAll(readOnly), QByteArray("old"));
}

} // namespace
