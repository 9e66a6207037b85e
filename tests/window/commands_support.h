// A shown main window with the desktop replaced by fakes, and the mouse as a
// user works it: presses and releases sent to the window, so that the parts
// see the same clicks and double-clicks as on a real screen.
#pragma once

#include "window/form1.h"
#include "window/services.h"

#include <QList>
#include <QPlainTextEdit>
#include <QPoint>
#include <QString>
#include <QStringList>
#include <QTest>
#include <QTextCursor>
#include <QUrl>
#include <QWidget>
#include <QWindow>

#include <memory>

namespace quillaby::testing {

// What the window did to the desktop, and what the desktop will answer.
struct TFakeDesktop {
    QString Clipboard;
    QStringList Errors;
    QList<QUrl> Opened;
    QString SaveAnswer; // the file the save dialog returns; empty: cancelled
    int SaveDialogs = 0;
    QWidget* SaveDialogParent = nullptr;

    TWindowServices Services() {
        TWindowServices services;
        services.ShowError = [this](const QString& message) { Errors << message; };
        services.SetClipboardText = [this](const QString& text) { Clipboard = text; };
        services.ClipboardText = [this] { return Clipboard; };
        services.SaveDialog = [this](QWidget* parent) {
            ++SaveDialogs;
            SaveDialogParent = parent;
            return SaveAnswer;
        };
        services.OpenUrl = [this](const QUrl& url) { Opened << url; };
        return services;
    }
};

struct TShownForm {
    TFakeDesktop Desktop;
    std::unique_ptr<TForm1> Form;

    TShownForm() : Form(std::make_unique<TForm1>(Desktop.Services())) {
        Form->show();
        if (!QTest::qWaitForWindowExposed(Form.get())) {
            qFatal("the window was not shown");
        }
    }
};

inline QPoint InWindow(QWidget* widget, QPoint point) {
    return widget->mapTo(widget->window(), point);
}

inline void Click(QWidget* widget, QPoint point) {
    QTest::mouseClick(widget->window()->windowHandle(), Qt::LeftButton, {},
                      InWindow(widget, point));
}

inline void Click(QWidget* widget) {
    Click(widget, widget->rect().center());
}

// Press, release, double-click, release, as a real mouse sends them.
inline void DoubleClick(QWidget* widget, QPoint point) {
    QTest::mouseDClick(widget->window()->windowHandle(), Qt::LeftButton, {},
                       InWindow(widget, point));
}

inline void DoubleClick(QWidget* widget) {
    DoubleClick(widget, widget->rect().center());
}

// Where the character at position sits in a text pane, in its viewport.
inline QPoint CharacterPoint(QPlainTextEdit* pane, int position) {
    QTextCursor cursor(pane->document());
    cursor.setPosition(position);
    const QRect before = pane->cursorRect(cursor);
    cursor.setPosition(position + 1);
    const QRect after = pane->cursorRect(cursor);
    return {(before.left() + after.left()) / 2 + 1, before.center().y()};
}

// Double-clicks the character at position of a text pane.
inline void DoubleClickAt(QPlainTextEdit* pane, int position) {
    DoubleClick(pane->viewport(), CharacterPoint(pane, position));
}

} // namespace quillaby::testing
