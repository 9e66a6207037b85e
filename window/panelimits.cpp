#include "window/panelimits.h"

#include <algorithm>

namespace quillaby {

TTextExtent ExtentOf(QStringView text) {
    TTextExtent extent{text.size(), 0, 0};
    qsizetype line = 0;
    qsizetype run = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c == u'\n' || c == u'\r' || c == u'\u2028' || c == u'\u2029') {
            extent.LongestLine = std::max(extent.LongestLine, i - line);
            extent.LongestRun = std::max(extent.LongestRun, i - run);
            line = run = i + 1;
        } else if (c == u' ' || c == u'\t') {
            extent.LongestRun = std::max(extent.LongestRun, i - run);
            run = i + 1;
        }
    }
    extent.LongestLine = std::max(extent.LongestLine, text.size() - line);
    extent.LongestRun = std::max(extent.LongestRun, text.size() - run);
    return extent;
}

QString PaneLimitsAdvice() {
    return QStringLiteral(". The window takes at most %1 characters, %2 on one line and %3 "
                          "without a space; convert such pages with quillaby-convert")
        .arg(kMostPaneLength)
        .arg(kMostLineLength)
        .arg(kMostUnbrokenRun);
}

QString TooLongForPane(const TTextExtent& extent, const QString& what) {
    if (extent.Length > kMostPaneLength) {
        return QStringLiteral("%1 is too long for the window: it has %2 characters")
                   .arg(what)
                   .arg(extent.Length) +
               PaneLimitsAdvice();
    }
    if (extent.LongestLine > kMostLineLength) {
        return QStringLiteral("%1 is too long for the window: it has a line of %2 characters")
                   .arg(what)
                   .arg(extent.LongestLine) +
               PaneLimitsAdvice();
    }
    if (extent.LongestRun > kMostUnbrokenRun) {
        return QStringLiteral("%1 is too long for the window: it has %2 characters without a "
                              "space or a line break")
                   .arg(what)
                   .arg(extent.LongestRun) +
               PaneLimitsAdvice();
    }
    return {};
}

} // namespace quillaby
