/*
 * Implements the window's page-mode, paste and save aids on a TTextPane alone. Page mode is read
 * back from the pane's lime-green colour, which StartPage sets only on an empty pane.
 */
#include "window/commands.h"

#include "window/platformerror.h"
#include "window/savefile.h"
#include "window/textpane.h"

#include <QTextCursor>

namespace quillaby {

bool InPageMode(const TTextPane& input) {
    return input.Colour() == TPaneColour::LimeGreen;
}

void StartPage(TTextPane& input) {
    if (input.IsEmpty()) {
        input.SetColour(TPaneColour::LimeGreen);
    }
    input.ReplaceFirstLine(QString::fromLatin1(kPageSkeleton));
}

void InsertParagraphMark(TTextPane& input) {
    QTextCursor cursor = input.textCursor();
    // Collapses the selection to its end, so the mark goes after the double-clicked word rather
    // than replacing it.
    cursor.setPosition(cursor.selectionEnd());
    input.setTextCursor(cursor);
    input.ReplaceSelection(QString::fromLatin1(kParagraphMark));
}

void PasteText(TTextPane& input, const QString& clipboardText) {
    if (!clipboardText.isEmpty()) {
        // Checked before ReplaceSelection, so a refused paste leaves the pane untouched.
        if (const QString refused = input.WhyNotInsert(clipboardText); !refused.isEmpty()) {
            throw TPlatformError(refused.toStdString());
        }
        input.ReplaceSelection(clipboardText);
    }
}

void SavePaneText(const TTextPane& pane, const QString& countLine,
                  const std::function<QString()>& askFileName) {
    const QString path = askFileName();
    if (!path.isEmpty()) {
        SaveTextToFile(path, TextToSave(pane.WholeText(), countLine));
    }
}

} // namespace quillaby
