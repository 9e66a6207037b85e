// The text pane: a plain-text edit area with a vertical scroll bar and word
// wrap, whose text is read and written with CR LF line breaks.
#pragma once

#include "window/doubleclick.h"

#include <QColor>
#include <QPlainTextEdit>
#include <QString>
#include <QStringList>

#include <optional>

class QDragEnterEvent;
class QDragMoveEvent;
class QDropEvent;
class QMimeData;
class QMouseEvent;

namespace quillaby {

// Page mode shows as a lime-green pane with black text, whatever the theme.
enum class TPaneColour { Normal, LimeGreen };

inline const QColor kLimeGreen{0, 255, 0};

class TTextPane : public QPlainTextEdit {
    Q_OBJECT

public:
    explicit TTextPane(QWidget* parent = nullptr);

    // The characters exactly as held (no-break spaces included), lines
    // separated by CR LF, no line break after the last line.
    QString WholeText() const;

    // True when the pane shows no line: it holds no character (a pane whose
    // only character is a line break shows one empty line). Counting the lines
    // as shown would lay out the whole text, which for a pasted page of a
    // megabyte takes ten times as long as converting it; this needs no layout.
    bool IsEmpty() const;

    // Adds text and a CR LF at the very end of the pane.
    void AppendLine(const QString& text);

    // The selected characters, line breaks as CR LF.
    QString SelectedText() const;

    // Puts text in place of the selection (at the caret when nothing is
    // selected) and leaves the caret after it, nothing selected.
    void ReplaceSelection(const QString& text);

    // Replaces the characters of the first row as shown (without its line
    // break) by text.
    void ReplaceFirstLine(const QString& text);

    void SetColour(TPaneColour colour);
    TPaneColour Colour() const;

    // Why the text cannot go in place of the selection: the pane would hold
    // more, a longer line or a longer run without a space than it takes
    // (TooLongForPane), counting what the text joins of the lines at either
    // end of the selection; empty when it can.
    QString WhyNotInsert(const QString& text) const;
    // The same for text in place of the characters from start to end.
    QString WhyNotReplace(int start, int end, const QString& text) const;

    // With true, files dropped on the pane are announced by FilesDropped and
    // not inserted as text; other drops go on as before. Off at first.
    void SetTakesFiles(bool takes);

signals:
    // After the pane's own double-click handling (a word is selected).
    void DoubleClicked();

    // Local files were dropped on the pane (SetTakesFiles): their paths, in
    // the order the drop gives them. The drop is a copy: the files stay.
    void FilesDropped(const QStringList& paths);

    // A paste, a drop, a typed key or a deletion was refused, as
    // WhyNotReplace says; the pane is unchanged.
    void TextRefused(const QString& reason);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    // Copy and drag give the text with CR LF and keep no-break spaces.
    QMimeData* createMimeDataFromSelection() const override;
    // A paste or a drop of text: refused (TextRefused) when it is more than
    // the pane takes.
    void insertFromMimeData(const QMimeData* source) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    // Typing, deleting and joining lines: refused (TextRefused) where the
    // pane would hold more than it takes.
    void keyPressEvent(QKeyEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;

private:
    struct TKeyEdit {
        int Start = 0;
        int End = 0;
        QString Text;
    };
    std::optional<TKeyEdit> EditOfKey(const QKeyEvent& event) const;

    // The local files that a drop carries; empty when the pane takes no files.
    QStringList DroppedFiles(const QMimeData* data) const;

    // The theme's colours, but the selection as visible without the focus as
    // with it, and page mode black on lime; again after a change of theme.
    void UseColours();

    TPaneColour colour_ = TPaneColour::Normal;
    TPressMemory presses_;
    bool takesFiles_ = false;
};

} // namespace quillaby
