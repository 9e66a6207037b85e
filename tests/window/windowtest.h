// Shared by the window's tests: a form whose platform services are fakes that
// record what they were asked, and real mouse input on its parts.
#pragma once

#include "window/form1.h"
#include "window/services.h"

#include <QPoint>
#include <QString>
#include <QStringList>
#include <QTest>
#include <QWidget>
#include <QWindow>

#include <memory>

namespace quillaby::test {

// Fake platform: the error box and the clipboard.
struct TFakePlatform {
    QStringList Errors;
    QString Clipboard;
    int ClipboardWrites = 0;

    TWindowServices Services() {
        TWindowServices services;
        services.ShowError = [this](const QString& message) { Errors << message; };
        services.SetClipboardText = [this](const QString& text) {
            Clipboard = text;
            ++ClipboardWrites;
        };
        services.ClipboardText = [this] { return Clipboard; };
        return services;
    }
};

// A shown form over a fake platform, ready for input.
struct TShownForm {
    TFakePlatform Platform;
    std::unique_ptr<TForm1> Form;

    TShownForm() : Form(std::make_unique<TForm1>(Platform.Services())) {
        Form->show();
        QVERIFY(QTest::qWaitForWindowExposed(Form.get()));
    }
};

inline QPoint InWindow(QWidget* widget, QPoint at) {
    return widget->mapTo(widget->window(), at);
}

inline QPoint CentreOf(QWidget* widget) {
    return widget->rect().center();
}

// Through the window, as the platform delivers them: press and release; for a
// double-click press, release, double-click, release.
inline void Click(QWidget* widget, QPoint at) {
    QTest::mouseClick(widget->window()->windowHandle(), Qt::LeftButton, {}, InWindow(widget, at));
}
inline void Click(QWidget* widget) {
    Click(widget, CentreOf(widget));
}
inline void DoubleClick(QWidget* widget, QPoint at) {
    QTest::mouseDClick(widget->window()->windowHandle(), Qt::LeftButton, {}, InWindow(widget, at));
}
inline void DoubleClick(QWidget* widget) {
    DoubleClick(widget, CentreOf(widget));
}

} // namespace quillaby::test
