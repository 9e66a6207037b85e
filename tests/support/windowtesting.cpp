/*
 * Implements the helpers shared by the window tests. The fake desktop gives the window lambdas
 * that write into the desktop's own fields, and tests then read those fields. TShownForm declares
 * Desktop, Form and Parts in that order, and members are built in declaration order. So the
 * desktop exists before its services are handed to the new form, and the parts are looked up only
 * once the form is built. The mouse helpers map a widget's point into window coordinates and send
 * the events to the top-level window handle, so Qt routes them to whatever child lies under the
 * point. TTempFolder reads and writes files through QFile.
 */
#include "tests/support/windowtesting.h"

#include "window/panel.h"
#include "window/platformerror.h"
#include "window/splitter.h"
#include "window/textpane.h"

#include <QCheckBox>
#include <QFile>
#include <QPlainTextEdit>
#include <QTest>
#include <QTextCursor>
#include <QWidget>
#include <QWindow>

namespace quillaby::testing {

namespace {

// qFatal stops the whole test program, so a renamed part fails at once instead of later through a
// null pointer.
template <typename Part> Part* FindPart(const TForm1& form, const char* name) {
    auto* part = form.findChild<Part*>(QLatin1String(name));
    if (part == nullptr) {
        qFatal("the window has no part named %s", name);
    }
    return part;
}

void ShowAndWait(QWidget& window) {
    window.show();
    // Events sent before the window is exposed may not reach it, so every shown form waits here; a
    // window that never appears stops the program.
    if (!QTest::qWaitForWindowExposed(&window)) {
        qFatal("the window was not shown");
    }
}

QPoint InWindow(QWidget* widget, QPoint point) {
    return widget->mapTo(widget->window(), point);
}

} // namespace

TWindowServices TFakeDesktop::Services() {
    TWindowServices services;
    // Each lambda captures this, so the desktop must outlive the services and any form holding
    // them. TShownForm declares Desktop before Form, so Desktop is destroyed after Form.
    services.ShowError = [this](const QString& message) { Errors << message; };
    services.ShowNotice = [this](const QString& message) { Notices << message; };
    services.SetClipboardText = [this](const QString& text) {
        // The throw comes before any field changes, so after a failed write Clipboard and
        // ClipboardWrites still hold their earlier values.
        if (!ClipboardFailure.isEmpty()) {
            throw TPlatformError(ClipboardFailure.toStdString());
        }
        Clipboard = text;
        ++ClipboardWrites;
    };
    services.ClipboardText = [this] { return Clipboard; };
    services.SaveDialog = [this](QWidget* parent) {
        ++SaveDialogs;
        SaveDialogParent = parent;
        return SaveAnswer;
    };
    services.OpenUrl = [this](const QUrl& url) { Opened << url; };
    services.Settings = Settings;
    return services;
}

TFormParts::TFormParts(const TForm1& form)
    : Panel2(FindPart<TPanel>(form, "Panel2")), Input(FindPart<TTextPane>(form, "Input")),
      Panel3(FindPart<TPanel>(form, "Panel3")), Panel4(FindPart<TPanel>(form, "Panel4")),
      Text(FindPart<QCheckBox>(form, "Text")), HTML(FindPart<QCheckBox>(form, "HTML")),
      Panel1(FindPart<TPanel>(form, "Panel1")), Splitter1(FindPart<TSplitter>(form, "Splitter1")),
      Output(FindPart<TTextPane>(form, "Output")) {}

TShownForm::TShownForm() : Form(std::make_unique<TForm1>(Desktop.Services())), Parts(*Form) {
    ShowAndWait(*Form);
}

TShownForm::TShownForm(TWindowServices services)
    : Form(std::make_unique<TForm1>(std::move(services))), Parts(*Form) {
    ShowAndWait(*Form);
}

// The press and release go to the window rather than to the widget, so a child lying over the
// widget at that point receives them, as it would on screen.
void Click(QWidget* widget, QPoint point) {
    QTest::mouseClick(widget->window()->windowHandle(), Qt::LeftButton, {},
                      InWindow(widget, point));
}

void Click(QWidget* widget) {
    Click(widget, widget->rect().center());
}

void DoubleClick(QWidget* widget, QPoint point) {
    QTest::mouseDClick(widget->window()->windowHandle(), Qt::LeftButton, {},
                       InWindow(widget, point));
}

void DoubleClick(QWidget* widget) {
    DoubleClick(widget, widget->rect().center());
}

QPoint CharacterPoint(QPlainTextEdit* pane, int position) {
    QTextCursor cursor(pane->document());
    cursor.setPosition(position);
    const QRect before = pane->cursorRect(cursor);
    cursor.setPosition(position + 1);
    const QRect after = pane->cursorRect(cursor);
    // The x is the midpoint of the caret's left edge before and after the character, plus one
    // pixel, to land inside the glyph. For example, edges at 10 and 17 give (27 / 2) + 1 = 14. The
    // y is the middle of the character's line.
    return {(before.left() + after.left()) / 2 + 1, before.center().y()};
}

void DoubleClickAt(QPlainTextEdit* pane, int position) {
    DoubleClick(pane->viewport(), CharacterPoint(pane, position));
}

QByteArray TTempFolder::Read(const QString& path) {
    QFile file(path);
    // A missing file gives marker bytes rather than empty ones, so a failed comparison shows that
    // the file was never written.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(no file)");
}

bool TTempFolder::Write(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    // Truncate drops earlier content. A failed open or a short write both count as failure.
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
           file.write(bytes) == bytes.size();
}

} // namespace quillaby::testing
