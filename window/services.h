// What the window needs from the platform, each as one replaceable function:
// the real ones come from RealWindowServices(), tests put their own in.
#pragma once

#include <QString>

#include <functional>

namespace quillaby {

struct TWindowServices {
    // The error box (ShowErrorBox): the text of an error that ended a handler.
    std::function<void(const QString& message)> ShowError;
    // Puts plain text on the clipboard (on X11 the CLIPBOARD selection).
    std::function<void(const QString& text)> SetClipboardText;
    // The clipboard's plain text; empty when it holds none.
    std::function<QString()> ClipboardText;
};

// The services of the running desktop.
TWindowServices RealWindowServices();

} // namespace quillaby
