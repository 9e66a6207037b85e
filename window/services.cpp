/*
 * Fills TWindowServices with the running desktop's functions: boxes, the system clipboard, the
 * save dialog, the browser, the settings paths and whether the window's place can be stored.
 */
#include "window/services.h"

#include "window/errorbox.h"
#include "window/savedialog.h"
#include "window/updatesite.h"
#include "window/windowframe.h"

#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>

namespace quillaby {

TWindowServices RealWindowServices() {
    TWindowServices services;
    // The active window is looked up each time a box is shown, not when the services are made, so
    // the box opens over whichever window is active then.
    services.ShowError = [](const QString& message) {
        ShowErrorBox(QApplication::activeWindow(), message);
    };
    services.ShowNotice = [](const QString& message) {
        ShowNoticeBox(QApplication::activeWindow(), message);
    };
    services.SetClipboardText = [](const QString& text) {
        QGuiApplication::clipboard()->setText(text, QClipboard::Clipboard);
    };
    services.ClipboardText = [] {
        return QGuiApplication::clipboard()->text(QClipboard::Clipboard);
    };
    services.SaveDialog = RunSaveDialog;
    services.OpenUrl = OpenUrlInBrowser;
    services.Settings = RunningSettingsPaths();
    services.KnowsWindowPlace = PlatformTellsWindowPlace();
    return services;
}

} // namespace quillaby
