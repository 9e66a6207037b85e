// The window's stored place fitted to the screens there are, and the outer
// size kept once the window manager draws the frame.
#include "window/placement.h"

#include <gtest/gtest.h>

#include <ostream>

// Rectangles shown as such when a check fails.
inline void PrintTo(const QRect& r, std::ostream* out) {
    *out << "QRect(" << r.x() << ", " << r.y() << ", " << r.width() << ", " << r.height() << ")";
}

namespace quillaby {
namespace {

const QSize Minimum(200, 150);
const QRect Left(0, 0, 1280, 1024);     // the primary screen
const QRect Right(1280, 0, 1920, 1080); // a second one to its right
const QRect LeftAvailable(0, 30, 1280, 994);
const TScreenArea LeftScreen{Left, LeftAvailable};
const TScreenArea RightScreen{Right, Right};

struct TFitCase {
    const char* Name;
    TWindowPlace Stored;
    QList<TScreenArea> Screens;
    QRect Expected;
};

class FitTest : public testing::TestWithParam<TFitCase> {};

TEST_P(FitTest, KeepsTheTitleBarReachableAndTheWindowWithinTheScreen) {
    const TFitCase& c = GetParam();
    EXPECT_EQ(FitOnScreens(c.Stored, Minimum, c.Screens, LeftAvailable, 20), c.Expected);
}

INSTANTIATE_TEST_SUITE_P(
    Places, FitTest,
    testing::Values(
        TFitCase{
            "OnScreenUnchanged", {220, 351, 426, 315}, {LeftScreen}, QRect(220, 351, 426, 315)},
        TFitCase{"OnSecondScreenUnchanged",
                 {2000, 100, 426, 315},
                 {LeftScreen, RightScreen},
                 QRect(2000, 100, 426, 315)},
        TFitCase{
            "PartlyOffLeftKept", {-400, 100, 426, 315}, {LeftScreen}, QRect(-400, 100, 426, 315)},
        TFitCase{"TitleBarCornerOnScreenKept",
                 {-425, -19, 426, 315},
                 {LeftScreen},
                 QRect(-425, -19, 426, 315)},
        TFitCase{
            "AboveTheScreenMoved", {220, -20, 426, 315}, {LeftScreen}, QRect(427, 369, 426, 315)},
        TFitCase{"OnUnpluggedScreenMoved",
                 {2000, 100, 426, 315},
                 {LeftScreen},
                 QRect(427, 369, 426, 315)},
        TFitCase{"FarAwayMoved",
                 {-2147483647 - 1, 2147483647, 426, 315},
                 {LeftScreen},
                 QRect(427, 369, 426, 315)},
        TFitCase{"TooSmallRaised", {220, 351, 0, -5}, {LeftScreen}, QRect(220, 351, 200, 150)},
        TFitCase{"HugeBroughtWithinTheScreen",
                 {0, 0, 2147483647, 2147483647},
                 {LeftScreen},
                 QRect(0, 30, 1280, 994)},
        TFitCase{"TallerThanTheScreenMovedUpOntoIt",
                 {220, 351, 426, 99999999},
                 {LeftScreen},
                 QRect(220, 30, 426, 994)},
        TFitCase{"WiderThanTheSecondScreenMovedOntoIt",
                 {2000, 100, 5000, 315},
                 {LeftScreen, RightScreen},
                 QRect(1280, 100, 1920, 315)},
        TFitCase{"LargerThanTheMinimumLeftAtIt",
                 {220, 351, 426, 99999999},
                 {TScreenArea{Left, QRect(0, 0, 1280, 100)}},
                 QRect(220, 0, 426, 150)},
        TFitCase{"OffScreenAndLargerThanPrimaryFittedToIt",
                 {5000, 5000, 3000, 2000},
                 {LeftScreen},
                 QRect(0, 30, 1280, 994)},
        TFitCase{"NoScreenKept", {5000, 5000, 426, 315}, {}, QRect(427, 369, 426, 315)}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST(FitTest, WithoutPrimaryScreenNothingMoves) {
    EXPECT_EQ(FitOnScreens({5000, 5000, 426, 315}, Minimum, {}, QRect(), 20),
              QRect(5000, 5000, 426, 315));
}

// First run: the design's place where it fits; else moved onto the area,
// shrunk only where the area is smaller, never below the minimum.
TEST(FirstPlaceTest, TheDesignsPlaceWhereItFitsElseMovedOntoTheScreen) {
    const TWindowPlace design{};
    const struct {
        QRect Available;
        QRect Expected;
    } cases[] = {
        {QRect(0, 0, 1024, 768), QRect(220, 351, 426, 315)},    // fits
        {QRect(0, 0, 853, 533), QRect(220, 218, 426, 315)},     // 1280x800 at 1.5: moved up
        {QRect(0, 24, 960, 516), QRect(220, 225, 426, 315)},    // 1920x1080 at 2, a top panel
        {QRect(1280, 0, 800, 600), QRect(1280, 285, 426, 315)}, // a screen to the right
        {QRect(0, 0, 400, 260), QRect(0, 0, 400, 260)},         // smaller: shrunk to it
        {QRect(0, 0, 100, 100), QRect(0, 0, 200, 150)},         // never below the minimum
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FitFirstPlace(design, Minimum, c.Available), c.Expected);
    }
}

TEST(FrameTest, KeeperCorrectsOnceWhenTheFrameAppears) {
    const QRect wanted(220, 351, 426, 315);
    TOuterGeometryKeeper keeper(wanted);
    // Shown, no frame yet: the window is the outer size with no frame.
    auto correction = keeper.FrameSeen(QMargins(), wanted);
    EXPECT_FALSE(correction.Move || correction.Resize);
    EXPECT_TRUE(keeper.Waiting());
    // The window manager framed it round the inner size: it grew.
    correction = keeper.FrameSeen(QMargins(1, 20, 1, 5), QRect(220, 351, 428, 340));
    EXPECT_FALSE(correction.Move);
    EXPECT_EQ(correction.Resize, QSize(424, 290));
    EXPECT_FALSE(keeper.Waiting());
    correction = keeper.FrameSeen(QMargins(1, 20, 1, 5), QRect(0, 0, 10, 10));
    EXPECT_FALSE(correction.Move || correction.Resize);
}

TEST(FrameTest, KeeperMovesAFrameThatLandedElsewhere) {
    TOuterGeometryKeeper keeper(QRect(220, 351, 426, 315));
    const auto correction = keeper.FrameSeen(QMargins(1, 20, 1, 5), QRect(219, 331, 426, 315));
    EXPECT_EQ(correction.Move, QPoint(220, 351));
    EXPECT_FALSE(correction.Resize);
}

} // namespace
} // namespace quillaby
