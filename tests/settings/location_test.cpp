// Where the settings file lives: beside the program or in the user's
// configuration folder.
#include "settings/location.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

namespace quillaby {
namespace {

class LocationTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(root_.isValid());
        ASSERT_TRUE(QDir(root_.path()).mkpath("program"));
        program_ = root_.filePath("program");
        user_ = root_.filePath("config/quillaby");
    }
    static void Touch(const QString& path) {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }

    QTemporaryDir root_;
    QString program_;
    QString user_;
};

TEST_F(LocationTest, WritableProgramFolderKeepsTheFileBesideTheProgram) {
    const QString beside = program_ + "/quorvel.ini";
    EXPECT_EQ(ChooseSettingsPaths(program_, true, user_), (TSettingsPaths{beside, beside}));
}

TEST_F(LocationTest, ProtectedProgramFolderUsesTheUsersFolder) {
    const QString beside = program_ + "/quorvel.ini";
    const QString own = user_ + "/quorvel.ini";
    // No file anywhere: the user's, missing, gives the defaults.
    EXPECT_EQ(ChooseSettingsPaths(program_, false, user_), (TSettingsPaths{own, own}));
    // The program folder's file is read until the user's exists.
    Touch(beside);
    EXPECT_EQ(ChooseSettingsPaths(program_, false, user_), (TSettingsPaths{beside, own}));
    Touch(own);
    EXPECT_EQ(ChooseSettingsPaths(program_, false, user_), (TSettingsPaths{own, own}));
}

TEST_F(LocationTest, SystemFolderCountsAsProtectedEvenForRoot) {
    const QString own = user_ + "/quorvel.ini";
    EXPECT_EQ(ChooseSettingsPaths("/usr/bin", true, user_).WriteTo, own);
    EXPECT_EQ(ChooseSettingsPaths("/usr/local/bin", true, user_).WriteTo, own);
    EXPECT_EQ(ChooseSettingsPaths("/usrdata/bin", true, user_).WriteTo, "/usrdata/bin/quorvel.ini");
}

TEST_F(LocationTest, MakesTheUsersFolder) {
    const TSettingsPaths paths = ChooseSettingsPaths(program_, false, user_);
    EXPECT_TRUE(MakeSettingsFolder(paths));
    EXPECT_TRUE(QFileInfo(user_).isDir());
}

// The user's folder by the XDG rules, from XDG_CONFIG_HOME, HOME and the
// password database's home; never at the top of the file system.
TEST(UserFolderTest, FollowsTheXdgRulesAndNeverTheTopOfTheFileSystem) {
    struct TCase {
        const char* Xdg;
        const char* Home;
        const char* PasswordHome;
        const char* Expected; // under it, the program's folder
    };
    const TCase cases[] = {
        {"/x/config", "/home/u", "/home/p", "/x/config"},
        {"", "/home/u", "/home/p", "/home/u/.config"},
        {"relative/config", "/home/u", "/home/p", "/home/u/.config"}, // ignored
        {"", "", "/home/p", "/home/p/.config"},                       // HOME unset or empty
        {"/x/config", "", "", "/x/config"},
        {"", "", "", nullptr},                // no home known
        {"", "/", "/home/p", nullptr},        // HOME is the top
        {"", "", "/", nullptr},               // so is the database's
        {"/", "/home/u", "/home/p", nullptr}, // and XDG_CONFIG_HOME
        {"", "relative", "/home/p", nullptr}, // a relative HOME
    };
    for (const TCase& c : cases) {
        const QString expected = c.Expected ? QString(c.Expected) + "/quillaby" : QString();
        EXPECT_EQ(UserSettingsFolder(c.Xdg, c.Home, c.PasswordHome), expected)
            << c.Xdg << " | " << c.Home << " | " << c.PasswordHome;
    }
}

TEST_F(LocationTest, WithoutTheUsersFolderNothingIsWritten) {
    EXPECT_EQ(ChooseSettingsPaths(program_, false, QString()), TSettingsPaths{});
    const QString beside = QDir(program_).filePath("quorvel.ini");
    Touch(beside);
    EXPECT_EQ(ChooseSettingsPaths(program_, false, QString()), (TSettingsPaths{beside, {}}));
}

TEST(RunningLocationTest, BesideTheExecutableWhateverTheCurrentFolder) {
    int argc = 1;
    char name[] = "test_settings_qt";
    char* argv[] = {name, nullptr};
    QCoreApplication application(argc, argv);
    const QString before = QDir::currentPath();
    QDir::setCurrent(QDir::tempPath());
    const TSettingsPaths paths = RunningSettingsPaths();
    QDir::setCurrent(before);
    EXPECT_EQ(paths.WriteTo, QCoreApplication::applicationDirPath() + "/quorvel.ini");
    EXPECT_EQ(paths.ReadFrom, paths.WriteTo);
}

} // namespace
} // namespace quillaby
