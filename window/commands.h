// The window's aids besides the conversion itself: page mode with its skeleton
// and paragraph marks, paste-and-convert, saving the result. Each works on the
// window's parts alone, so that tests drive it without a screen.
#pragma once

#include <QString>

#include <functional>

namespace quillaby {

class TTextPane;

// The start of a small page, three lines: the upper pane's text in page mode.
inline constexpr char kPageSkeleton[] =
    "<html><body><font face=\"verdana\" size=-1>\r\n\r\n</font></body></html>";

// What a double-click adds at the end of a paragraph in page mode.
inline constexpr char kParagraphMark[] = "<p>";

bool InPageMode(const TTextPane& input);

// After a double-click on the convert bar (whose click has just converted):
// an empty pane turns lime green and gets the skeleton as its text; a pane
// with text gets the skeleton in place of its first row and keeps its colour.
void StartPage(TTextPane& input);

// After a double-click in the pane in page mode: the paragraph mark right
// after the text that the double-click selected, the caret after the mark.
void InsertParagraphMark(TTextPane& input);

// Puts the clipboard's text in place of the pane's selection (at the caret
// when nothing is selected). An empty clipboard pastes nothing and leaves the
// selection as it was. Text that is more than the pane takes
// (TTextPane::WhyNotInsert) is refused with a TPlatformError that says why,
// and the pane stays as it was.
void PasteText(TTextPane& input, const QString& clipboardText);

// Asks for a file name and writes the pane's text there (SaveTextToFile): its
// whole text less countLine, the count line that the last conversion appended,
// while that is still the last line, unchanged (TextToSave). A cancelled
// dialog (an empty name) writes nothing.
void SavePaneText(const TTextPane& pane, const QString& countLine,
                  const std::function<QString()>& askFileName);

} // namespace quillaby
