// How much text the panes take. Qt lays out each line of a pane as one piece,
// in a time that grows with its length (about half a second a million
// characters), and fails beyond about a hundred million (the glyph store of
// one line outgrows a 32-bit size: past it a line shows blank or crashes the
// program). A run of characters with no blank to wrap at takes time that grows
// with the square of its length (ten seconds for 250,000 characters, two and
// a half minutes for a million). The bounds keep every pane's layout within
// about a second (bench/window: PaneAtBounds), far from that failure, also
// while the user types, deletes and joins lines (TTextPane refuses what would
// go beyond them); bigger files are for quillaby-convert.
#pragma once

#include <QString>
#include <QStringView>

namespace quillaby {

// The longest line a pane takes, in UTF-16 code units.
inline constexpr qsizetype kMostLineLength = qsizetype{2} << 20;
// The longest run of characters without a space, a tab or a line break that a
// pane takes.
inline constexpr qsizetype kMostUnbrokenRun = qsizetype{128} << 10;
// The most text a pane takes, in UTF-16 code units; and so the largest file
// the window opens, in bytes (no encoding gives more code units than bytes).
inline constexpr qsizetype kMostPaneLength = qsizetype{5} << 20;

struct TTextExtent {
    qsizetype Length = 0;      // code units
    qsizetype LongestLine = 0; // code units, without the line break
    qsizetype LongestRun = 0;  // code units without a space, tab or line break
};

// The extent of text. A line ends at LF, CR, CR LF, U+2028 or U+2029.
TTextExtent ExtentOf(QStringView text);

// Why a pane cannot take text of that extent, naming it as what (kTheText,
// FileNamed(path), ...) in TooLongText's sentence; empty when it can.
QString TooLongForPane(const TTextExtent& extent, const QString& what);

} // namespace quillaby
