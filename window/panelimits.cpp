/*
 * Measures text against the pane's bounds. ExtentOf makes one pass that records the length, the
 * longest line and the longest run without a blank. TooLongForPane checks those three in that
 * order and returns the sentence for the first bound exceeded.
 */
#include "window/panelimits.h"

#include "window/texts.h"

#include <algorithm>

namespace quillaby {

TTextExtent ExtentOf(QStringView text) {
    TTextExtent extent{text.size(), 0, 0};
    qsizetype line = 0;
    qsizetype run = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        // CR LF counts as two breaks, the second ending an empty line, so it needs no special
        // case. In "ab cd\nx" the space closes a run of 2, the LF closes a line of 5 and a run of
        // 2, and the tail adds 1 to both.
        if (c == u'\n' || c == u'\r' || c == u'\u2028' || c == u'\u2029') {
            extent.LongestLine = std::max(extent.LongestLine, i - line);
            extent.LongestRun = std::max(extent.LongestRun, i - run);
            line = run = i + 1;
        } else if (c == u' ' || c == u'\t') {
            extent.LongestRun = std::max(extent.LongestRun, i - run);
            run = i + 1;
        }
    }
    // The last line and the last run end at the end of the text, not at a break, so they are
    // measured here.
    extent.LongestLine = std::max(extent.LongestLine, text.size() - line);
    extent.LongestRun = std::max(extent.LongestRun, text.size() - run);
    return extent;
}

QString TooLongForPane(const TTextExtent& extent, const QString& what) {
    if (extent.Length > kMostPaneLength) {
        return TooLongText(TTooLong::Text, what, extent.Length);
    }
    if (extent.LongestLine > kMostLineLength) {
        return TooLongText(TTooLong::Line, what, extent.LongestLine);
    }
    if (extent.LongestRun > kMostUnbrokenRun) {
        return TooLongText(TTooLong::Run, what, extent.LongestRun);
    }
    return {};
}

} // namespace quillaby
