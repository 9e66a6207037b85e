// A top-level window's outer place and size: its frame included, as the
// settings file keeps them.
#pragma once

#include <QMargins>
#include <QRect>

class QWidget;

namespace quillaby {

// The window's frame as the window manager draws it; empty while unknown.
QMargins FrameMargins(const QWidget& window);

// The window's outer rectangle, frame included.
QRect OuterGeometryOf(const QWidget& window);

// False under Wayland, where a window is never told its place on the screen
// nor can set it: the place that Qt reports there is only the last one asked
// for, or the origin.
bool PlatformTellsWindowPlace();

// Puts the window's frame at outer: its top left corner there, and the inner
// size outer's less the frame. When the frame is not known yet (the window
// has not been shown under a window manager), the same is done again once it
// is, so that the outer size is the one given and does not grow by the frame.
void SetOuterGeometry(QWidget& window, const QRect& outer);

} // namespace quillaby
