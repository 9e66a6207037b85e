#include "window/textpane.h"

#include "window/panelimits.h"
#include "window/texts.h"
#include "window/themechange.h"

#include <QApplication>
#include <QDropEvent>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QKeySequence>
#include <QMimeData>
#include <QMouseEvent>
#include <QPalette>
#include <QPlainTextDocumentLayout>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>
#include <QUrl>

#include <algorithm>
#include <optional>

namespace quillaby {

namespace {

// The document keeps its lines as blocks (U+2029 between them in raw text) and
// a line break typed with Shift+Enter as U+2028: both are a CR LF to us. One
// pass into a string of the final size: the panes hold megabytes.
bool IsBreak(QChar c) {
    return c == QChar::ParagraphSeparator || c == QChar::LineSeparator;
}

QString WithCrLf(const QString& raw) {
    const qsizetype breaks = std::count_if(raw.cbegin(), raw.cend(), IsBreak);
    if (breaks == 0) {
        return raw;
    }
    QString text(raw.size() + breaks, Qt::Uninitialized);
    QChar* out = text.data();
    for (const QChar c : raw) {
        if (IsBreak(c)) {
            *out++ = QLatin1Char('\r');
            *out++ = QLatin1Char('\n');
        } else {
            *out++ = c;
        }
    }
    return text;
}

} // namespace

TTextPane::TTextPane(QWidget* parent) : QPlainTextEdit(parent) {
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setTabChangesFocus(true); // Tab moves on, as in every other part
    UseColours();
    OnThemeChange(this, [this] { UseColours(); });
}

void TTextPane::UseColours() {
    QPalette own = QApplication::palette(this);
    for (const auto role : {QPalette::Highlight, QPalette::HighlightedText}) {
        own.setColor(QPalette::Inactive, role, own.color(QPalette::Active, role));
    }
    if (colour_ == TPaneColour::LimeGreen) {
        own.setColor(QPalette::Base, kLimeGreen);
        own.setColor(QPalette::Text, Qt::black);
    }
    setPalette(own);
}

QString TTextPane::WholeText() const {
    return WithCrLf(document()->toRawText());
}

bool TTextPane::IsEmpty() const {
    return document()->isEmpty();
}

void TTextPane::AppendLine(const QString& text) {
    // The result pane's appends are the program's, not the user's edits: they
    // do not go on the undo stack (which would double the memory they take).
    QTextDocument* doc = document();
    const bool undo = doc->isUndoRedoEnabled();
    doc->setUndoRedoEnabled(false);
    QTextCursor cursor(doc);
    cursor.movePosition(QTextCursor::End);
    cursor.beginEditBlock();
    cursor.insertText(text);
    cursor.insertText(QStringLiteral("\n"));
    cursor.endEditBlock();
    doc->setUndoRedoEnabled(undo);
}

QString TTextPane::SelectedText() const {
    const QTextCursor cursor = textCursor();
    if (cursor.selectionStart() == 0 && cursor.selectionEnd() == document()->characterCount() - 1) {
        return WholeText(); // the same text, read faster
    }
    return WithCrLf(cursor.selectedText());
}

void TTextPane::ReplaceSelection(const QString& text) {
    QTextCursor cursor = textCursor();
    cursor.insertText(text);
    cursor.clearSelection();
    setTextCursor(cursor);
}

void TTextPane::ReplaceFirstLine(const QString& text) {
    QTextDocument* doc = document();
    const QTextBlock first = doc->begin();
    int length = first.length() - 1; // without the block's line break
    if (auto* layout = qobject_cast<QPlainTextDocumentLayout*>(doc->documentLayout())) {
        layout->ensureBlockLayout(first);
    }
    if (const QTextLayout* lines = first.layout(); lines != nullptr && lines->lineCount() > 1) {
        length = lines->lineAt(0).textLength();
    }
    QTextCursor cursor(doc);
    cursor.setPosition(first.position());
    cursor.setPosition(first.position() + length, QTextCursor::KeepAnchor);
    cursor.insertText(text);
}

void TTextPane::SetColour(TPaneColour colour) {
    colour_ = colour;
    UseColours();
}

TPaneColour TTextPane::Colour() const {
    return colour_;
}

void TTextPane::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        presses_.Pressed(*event);
    }
    QPlainTextEdit::mousePressEvent(event);
}

void TTextPane::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && !presses_.Completes(*event)) {
        // The first press was on another part: this is a press of its own.
        QMouseEvent press(QEvent::MouseButtonPress, event->position(), event->scenePosition(),
                          event->globalPosition(), event->button(), event->buttons(),
                          event->modifiers(), event->pointingDevice());
        press.setTimestamp(event->timestamp());
        mousePressEvent(&press);
        return;
    }
    QPlainTextEdit::mouseDoubleClickEvent(event);
    if (event->button() == Qt::LeftButton) {
        emit DoubleClicked();
    }
}

QMimeData* TTextPane::createMimeDataFromSelection() const {
    auto* data = new QMimeData;
    data->setText(SelectedText());
    return data;
}

QString TTextPane::WhyNotInsert(const QString& text) const {
    const QTextCursor cursor = textCursor();
    return WhyNotReplace(cursor.selectionStart(), cursor.selectionEnd(), text);
}

QString TTextPane::WhyNotReplace(int start, int end, const QString& text) const {
    const QTextDocument* doc = document();
    const QTextBlock first = doc->findBlock(start);
    const QTextBlock last = doc->findBlock(end);
    // The text with what it joins of the lines at either end of the
    // replaced characters: the lines and runs it would make.
    const QString joined =
        first.text().left(start - first.position()) + text + last.text().mid(end - last.position());
    TTextExtent extent = ExtentOf(joined);
    extent.Length = doc->characterCount() - 1 - (end - start) + text.size();
    return TooLongForPane(extent, Tr(kTheText));
}

// The characters a key would replace, and with what; nothing for a key that
// changes no text or only splits lines.
std::optional<TTextPane::TKeyEdit> TTextPane::EditOfKey(const QKeyEvent& event) const {
    if (isReadOnly()) {
        return std::nullopt;
    }
    QTextCursor cursor = textCursor();
    const auto extended = [&](QTextCursor::MoveOperation move) -> std::optional<TKeyEdit> {
        if (!cursor.hasSelection()) {
            cursor.movePosition(move, QTextCursor::KeepAnchor);
        }
        return TKeyEdit{cursor.selectionStart(), cursor.selectionEnd(), QString()};
    };
    if (event.matches(QKeySequence::Delete)) {
        return extended(QTextCursor::NextCharacter);
    }
    if (event.key() == Qt::Key_Backspace && !(event.modifiers() & ~Qt::ShiftModifier)) {
        return extended(QTextCursor::PreviousCharacter);
    }
    if (event.matches(QKeySequence::DeleteEndOfWord)) {
        return extended(QTextCursor::NextWord);
    }
    if (event.matches(QKeySequence::DeleteStartOfWord)) {
        return extended(QTextCursor::PreviousWord);
    }
    if (event.matches(QKeySequence::Cut)) {
        return TKeyEdit{cursor.selectionStart(), cursor.selectionEnd(), QString()};
    }
    const QString typed = event.text();
    if (!typed.isEmpty() && typed.front().isPrint() &&
        !(event.modifiers() & (Qt::ControlModifier | Qt::MetaModifier))) {
        return TKeyEdit{cursor.selectionStart(), cursor.selectionEnd(), typed};
    }
    return std::nullopt;
}

// Typing, deleting and joining lines keep within the pane's bounds: a key
// that would go beyond them changes nothing, and TextRefused says why.
void TTextPane::keyPressEvent(QKeyEvent* event) {
    if (const std::optional<TKeyEdit> edit = EditOfKey(*event)) {
        if (const QString refused = WhyNotReplace(edit->Start, edit->End, edit->Text);
            !refused.isEmpty()) {
            event->accept();
            emit TextRefused(refused);
            return;
        }
    }
    QPlainTextEdit::keyPressEvent(event);
}

void TTextPane::inputMethodEvent(QInputMethodEvent* event) {
    if (!event->commitString().isEmpty() && !isReadOnly()) {
        const QTextCursor cursor = textCursor();
        if (const QString refused = WhyNotReplace(cursor.selectionStart(), cursor.selectionEnd(),
                                                  event->commitString());
            !refused.isEmpty()) {
            event->accept();
            emit TextRefused(refused);
            return;
        }
    }
    QPlainTextEdit::inputMethodEvent(event);
}

void TTextPane::insertFromMimeData(const QMimeData* source) {
    if (source != nullptr && source->hasText()) {
        const QString refused = WhyNotInsert(source->text());
        if (!refused.isEmpty()) {
            emit TextRefused(refused);
            return;
        }
    }
    QPlainTextEdit::insertFromMimeData(source);
}

void TTextPane::SetTakesFiles(bool takes) {
    takesFiles_ = takes;
}

QStringList TTextPane::DroppedFiles(const QMimeData* data) const {
    QStringList paths;
    if (takesFiles_ && data != nullptr && data->hasUrls()) {
        for (const QUrl& url : data->urls()) {
            if (url.isLocalFile()) {
                paths << url.toLocalFile();
            }
        }
    }
    return paths;
}

// A drop of files is always a copy: a move would have the file manager delete
// the files once they are read.
void TTextPane::dragEnterEvent(QDragEnterEvent* event) {
    if (DroppedFiles(event->mimeData()).isEmpty()) {
        QPlainTextEdit::dragEnterEvent(event);
        return;
    }
    event->setDropAction(Qt::CopyAction);
    event->accept();
}

void TTextPane::dragMoveEvent(QDragMoveEvent* event) {
    if (DroppedFiles(event->mimeData()).isEmpty()) {
        QPlainTextEdit::dragMoveEvent(event);
        return;
    }
    event->setDropAction(Qt::CopyAction);
    event->accept();
}

void TTextPane::dropEvent(QDropEvent* event) {
    const QStringList paths = DroppedFiles(event->mimeData());
    if (paths.isEmpty()) {
        QPlainTextEdit::dropEvent(event);
        return;
    }
    event->setDropAction(Qt::CopyAction);
    event->accept();
    emit FilesDropped(paths);
}

} // namespace quillaby
