// The contrast measure and the rule that chooses the captions' colour.
#include "window/contrast.h"

#include <QColor>

#include <gtest/gtest.h>

namespace {

using quillaby::CaptionColour;
using quillaby::ContrastRatio;
using quillaby::kNavy;
using quillaby::RelativeLuminance;

TEST(Contrast, RatiosOfKnownPairs) {
    struct TCase {
        const char* a;
        const char* b;
        double ratio;
    };
    const TCase cases[] = {
        {"#000000", "#ffffff", 21.0},  {"#777777", "#777777", 1.0},
        {"#000080", "#353535", 1.305}, // navy on a dark window
        {"#000080", "#efefef", 13.92}, // navy on the light default window
        {"#ffffff", "#00ff00", 1.372}, // white text on the page-mode pane
        {"#000000", "#00ff00", 15.30}, {"#767676", "#ffffff", 4.542},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(std::string(c.a) + " on " + c.b);
        EXPECT_NEAR(ContrastRatio(QColor(c.a), QColor(c.b)), c.ratio, 0.005);
        EXPECT_DOUBLE_EQ(ContrastRatio(QColor(c.a), QColor(c.b)),
                         ContrastRatio(QColor(c.b), QColor(c.a)));
    }
}

TEST(Contrast, LuminanceFollowsTheEye) {
    EXPECT_DOUBLE_EQ(RelativeLuminance(Qt::black), 0.0);
    EXPECT_DOUBLE_EQ(RelativeLuminance(Qt::white), 1.0);
    // Green weighs most, blue least; the dark end is linear.
    EXPECT_GT(RelativeLuminance(QColor(0, 255, 0)), RelativeLuminance(QColor(255, 0, 0)));
    EXPECT_GT(RelativeLuminance(QColor(255, 0, 0)), RelativeLuminance(QColor(0, 0, 255)));
    EXPECT_NEAR(RelativeLuminance(QColor(10, 10, 10)), 10 / 255.0 / 12.92, 1e-12);
    // Alpha does not count.
    EXPECT_DOUBLE_EQ(RelativeLuminance(QColor(20, 40, 60, 0)),
                     RelativeLuminance(QColor(20, 40, 60)));
}

TEST(Contrast, CaptionsAreNavyOnlyWhereNavyReads) {
    const QColor themeText(0xe0, 0xe0, 0xe0);
    struct TCase {
        const char* background;
        QColor caption;
    };
    const TCase cases[] = {
        {"#efefef", kNavy},     // the light default window
        {"#ffffff", kNavy},     //
        {"#888888", kNavy},     // navy at 4.52:1, the darkest grey it still reads on
        {"#878787", themeText}, // 4.46:1
        {"#353535", themeText}, // a dark window
        {"#000000", themeText}, //
        {"#000080", themeText}, // navy on navy
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.background);
        EXPECT_EQ(CaptionColour(QColor(c.background), themeText), c.caption);
    }
}

} // namespace
