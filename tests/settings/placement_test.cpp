// The window's stored place fitted to the screens there are, the frame
// arithmetic that keeps the outer size, and where the file lives.
#include "settings/location.h"
#include "settings/placement.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <ostream>

// Rectangles shown as such when a check fails.
inline void PrintTo(const QRect& r, std::ostream* out) {
    *out << "QRect(" << r.x() << ", " << r.y() << ", " << r.width() << ", " << r.height() << ")";
}

namespace quillaby {
namespace {

// The smallest size a window may be given; the TooSmallRaised case expects a stored 0 by -5 to
// come back as exactly this.
const QSize Minimum(200, 150);
const QRect Left(0, 0, 1280, 1024);     // the primary screen
const QRect Right(1280, 0, 1920, 1080); // a second one to its right
// The primary screen less 30 rows at its top; each moved case expects the window centred in it: x
// = (1280 - 426) / 2 = 427, y = 30 + (994 - 315) / 2 = 369, the half row dropped.
const QRect LeftAvailable(0, 30, 1280, 994);

struct TFitCase {
    const char* Name;
    TWindowPlace Stored;
    QList<QRect> Screens;
    QRect Expected;
};

class FitTest : public testing::TestWithParam<TFitCase> {};

// The last argument, 20, read through the cases: at y -19 the window's top 20 rows end on row 0 of
// the screen and it is kept, but at y -20 they end on row -1 and it is moved.
TEST_P(FitTest, KeepsTheTitleBarReachable) {
    const TFitCase& c = GetParam();
    EXPECT_EQ(FitOnScreens(c.Stored, Minimum, c.Screens, LeftAvailable, 20), c.Expected);
}

// The lambda turns each case's Name into the test's name, so a failure names its case.
INSTANTIATE_TEST_SUITE_P(
    Places, FitTest,
    testing::Values(
        TFitCase{"OnScreenUnchanged", {220, 351, 426, 315}, {Left}, QRect(220, 351, 426, 315)},
        TFitCase{"OnSecondScreenUnchanged",
                 {2000, 100, 426, 315},
                 {Left, Right},
                 QRect(2000, 100, 426, 315)},
        TFitCase{"PartlyOffLeftKept", {-400, 100, 426, 315}, {Left}, QRect(-400, 100, 426, 315)},
        TFitCase{"TitleBarCornerOnScreenKept",
                 {-425, -19, 426, 315},
                 {Left},
                 QRect(-425, -19, 426, 315)},
        TFitCase{"AboveTheScreenMoved", {220, -20, 426, 315}, {Left}, QRect(427, 369, 426, 315)},
        TFitCase{
            "OnUnpluggedScreenMoved", {2000, 100, 426, 315}, {Left}, QRect(427, 369, 426, 315)},
        TFitCase{"FarAwayMoved",
                 {-2147483647 - 1, 2147483647, 426, 315},
                 {Left},
                 QRect(427, 369, 426, 315)},
        TFitCase{"TooSmallRaised", {220, 351, 0, -5}, {Left}, QRect(220, 351, 200, 150)},
        TFitCase{"HugeKeptWithinReason",
                 {0, 0, 2147483647, 2147483647},
                 {Left},
                 QRect(0, 0, kMostPixels, kMostPixels)},
        TFitCase{"LargerThanPrimaryMovedToItsCorner",
                 {5000, 5000, 3000, 2000},
                 {Left},
                 QRect(0, 30, 3000, 2000)},
        TFitCase{"NoScreenKept", {5000, 5000, 426, 315}, {}, QRect(427, 369, 426, 315)}),
    [](const auto& info) { return std::string(info.param.Name); });

// With no screens and an empty primary area, nothing is known to fit against, so the stored place
// comes back as it was.
TEST(FitTest, WithoutPrimaryScreenNothingMoves) {
    EXPECT_EQ(FitOnScreens({5000, 5000, 426, 315}, Minimum, {}, QRect(), 20),
              QRect(5000, 5000, 426, 315));
}

// The inner rectangle is the outer one less the margins: x 220 + 1, y 351 + 20, width 426 - 1 - 1,
// height 315 - 20 - 5.
TEST(FrameTest, InnerAndOuterRoundTrip) {
    const QMargins frame(1, 20, 1, 5);
    const QRect outer(220, 351, 426, 315);
    const QRect inner = InnerGeometry(outer, frame);
    EXPECT_EQ(inner, QRect(221, 371, 424, 290));
    EXPECT_EQ(OuterGeometry(inner, frame), outer);
}

TEST(FrameTest, KeeperCorrectsOnceWhenTheFrameAppears) {
    const QRect wanted(220, 351, 426, 315);
    TOuterGeometryKeeper keeper(wanted);
    // Shown, no frame yet: the window is the outer size with no frame.
    auto correction = keeper.FrameSeen(QMargins(), wanted);
    // While no frame is known, the window already has the wanted outer size, so nothing is
    // corrected and the keeper goes on waiting.
    EXPECT_FALSE(correction.Move || correction.Resize);
    EXPECT_TRUE(keeper.Waiting());
    // The window manager framed it round the inner size: it grew.
    correction = keeper.FrameSeen(QMargins(1, 20, 1, 5), QRect(220, 351, 428, 340));
    EXPECT_FALSE(correction.Move);
    EXPECT_EQ(correction.Resize, QSize(424, 290));
    EXPECT_FALSE(keeper.Waiting());
    // After its one correction the keeper stops waiting, and it ignores any later geometry,
    // however odd.
    correction = keeper.FrameSeen(QMargins(1, 20, 1, 5), QRect(0, 0, 10, 10));
    EXPECT_FALSE(correction.Move || correction.Resize);
}

TEST(FrameTest, KeeperMovesAFrameThatLandedElsewhere) {
    TOuterGeometryKeeper keeper(QRect(220, 351, 426, 315));
    // Here the outer size is already right but the place is off by the frame's left and top, so
    // only a move back to the wanted corner is expected.
    const auto correction = keeper.FrameSeen(QMargins(1, 20, 1, 5), QRect(219, 331, 426, 315));
    EXPECT_EQ(correction.Move, QPoint(220, 351));
    EXPECT_FALSE(correction.Resize);
}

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

// A program folder that can be written keeps both reading and writing beside the program.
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
    // The older file beside the program is still read, but writes go to the user's folder, so the
    // next run finds the user's file.
    EXPECT_EQ(ChooseSettingsPaths(program_, false, user_), (TSettingsPaths{beside, own}));
    Touch(own);
    EXPECT_EQ(ChooseSettingsPaths(program_, false, user_), (TSettingsPaths{own, own}));
}

// Only the folder /usr and those under it count: /usrdata is not one of them, so its file stays
// beside the program.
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

TEST(RunningLocationTest, BesideTheExecutableWhateverTheCurrentFolder) {
    int argc = 1;
    char name[] = "test_settings_qt";
    char* argv[] = {name, nullptr};
    QCoreApplication application(argc, argv);
    const QString before = QDir::currentPath();
    // The current folder is moved away and put back before the checks, so a failed check leaves it
    // as it was.
    QDir::setCurrent(QDir::tempPath());
    const TSettingsPaths paths = RunningSettingsPaths();
    QDir::setCurrent(before);
    EXPECT_EQ(paths.WriteTo, QCoreApplication::applicationDirPath() + "/quorvel.ini");
    EXPECT_EQ(paths.ReadFrom, paths.WriteTo);
}

} // namespace
} // namespace quillaby
