// What the window needs from the platform, each as one replaceable function:
// the real ones come from RealWindowServices(), tests put their own in.
#pragma once

#include "settings/location.h"

#include <QString>
#include <QUrl>

#include <functional>

class QWidget;

namespace quillaby {

struct TWindowServices {
    // The error box (ShowErrorBox): the text of an error that ended a handler.
    std::function<void(const QString& message)> ShowError;
    // An information box over the window: something the user should know
    // about what just happened, such as bytes of a file that were not valid
    // UTF-8 (ShowNoticeBox).
    std::function<void(const QString& message)> ShowNotice;
    // Puts plain text on the clipboard (on X11 the CLIPBOARD selection).
    std::function<void(const QString& text)> SetClipboardText;
    // The clipboard's plain text; empty when it holds none.
    std::function<QString()> ClipboardText;
    // The save dialog over parent (RunSaveDialog): the chosen file's path, or
    // an empty string when the user cancelled.
    std::function<QString(QWidget* parent)> SaveDialog;
    // Hands a web address to the user's browser (OpenUrlInBrowser).
    std::function<void(const QUrl& url)> OpenUrl;
    // The settings file (RunningSettingsPaths). Empty: no settings are read
    // or written.
    TSettingsPaths Settings;
    // False where the display system keeps a window's place on the screen
    // from it (PlatformTellsWindowPlace): closing then stores the size only.
    bool KnowsWindowPlace = true;
};

// The services of the running desktop.
TWindowServices RealWindowServices();

} // namespace quillaby
