// The error box, and the guard that every handler of the window runs in.
#pragma once

#include "window/texts.h"

#include <QString>

#include <exception>
#include <functional>
#include <utility>

class QWidget;

namespace quillaby {

// Shows the error box over parent: the error icon, the application's title as
// the caption and ErrorBoxText(message). Waits until the user closes it.
void ShowErrorBox(QWidget* parent, const QString& message);

// Shows an information box over parent: the information icon, the
// application's title as the caption and ErrorBoxText(message). Waits until
// the user closes it.
void ShowNoticeBox(QWidget* parent, const QString& message);

// Runs a handler's body. An error that escapes it ends the handler and goes to
// showError; the window stays as the body left it. Nothing escapes into the
// event loop.
template <typename Body>
void RunGuarded(const std::function<void(const QString&)>& showError, Body&& body) {
    QString message;
    try {
        std::forward<Body>(body)();
        return;
    } catch (const std::exception& error) {
        message = QString::fromUtf8(error.what());
    } catch (...) {
        message = UnexpectedErrorText();
    }
    if (showError) {
        showError(message);
    }
}

} // namespace quillaby
