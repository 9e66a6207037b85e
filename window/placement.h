// The window's stored place and size, made usable on the screens there are,
// and kept as outer (frame included) numbers without drift between runs.
#pragma once

#include "settings/windowsettings.h"

#include <QList>
#include <QMargins>
#include <QPoint>
#include <QRect>
#include <QSize>

#include <optional>

namespace quillaby {

// How tall a title bar is taken to be while the window manager has not yet
// told the window's frame.
inline constexpr int kAssumedTitleBarHeight = 20;

// The largest size a window can have, in pixels (Qt's QWIDGETSIZE_MAX).
inline constexpr int kMostPixels = (1 << 24) - 1;

// A screen: all of it, and the part that windows may take (without the
// desktop's panels).
struct TScreenArea {
    QRect Geometry;
    QRect Available;
};

// The outer rectangle to give a window stored at place, frame included:
// - numbers beyond what a window can have are brought within kMostPixels (a
//   size), or as far from the origin (a place);
// - a size below minimum (outer) is raised to it;
// - when part of the title bar (the top titleBarHeight pixels of the outer
//   rectangle) lies on one of screens (the first such, by its Geometry), the
//   place is kept as stored, partly on screen or not; but a width or height
//   beyond that screen's Available area is cut to it (never below minimum),
//   and the window moved along that side to lie within the area;
// - otherwise the window is brought within primary (the primary screen's
//   available area) in the same way and centred on it, its top left corner
//   kept within it; with no primary screen it stays where it is.
QRect FitOnScreens(const TWindowPlace& place, QSize minimum, const QList<TScreenArea>& screens,
                   const QRect& primary, int titleBarHeight);

// FitOnScreens over the screens of the running desktop, with the title bar
// taken to be kAssumedTitleBarHeight high.
QRect PlaceOnScreens(const TWindowPlace& place, QSize minimum);

// The outer rectangle for a window that has no stored place yet: place where
// it lies within available; otherwise the same size moved to lie within it,
// and where a side is longer than available, that side cut to it first
// (never below minimum, the window's top left corner then kept within it).
QRect FitFirstPlace(const TWindowPlace& place, QSize minimum, const QRect& available);

// FitFirstPlace on the available area of the screen under the pointer (the
// primary screen where none is known); the place unchanged without screens.
QRect FirstPlaceOnScreen(const TWindowPlace& place, QSize minimum);

// The outer place and size a window was given, kept until its frame is known.
// A window is sized by its inner size, but the window manager draws its frame
// after the window is first shown: the size set before then is the outer size
// less a frame taken to be empty, and the window would grow by its frame at
// every run. Once the frame is known, place and size are set again from it.
class TOuterGeometryKeeper {
public:
    struct TCorrection {
        std::optional<QPoint> Move;  // the outer top left corner to move to
        std::optional<QSize> Resize; // the inner size to set
    };

    TOuterGeometryKeeper() = default;
    explicit TOuterGeometryKeeper(const QRect& outer) : outer_(outer) {}

    // The window, shown, now has this frame and outer rectangle. While the
    // frame is still unknown (empty) nothing happens. The first time it is
    // known, gives what differs from the outer rectangle wanted; after that,
    // never anything again.
    TCorrection FrameSeen(const QMargins& frame, const QRect& outerNow);

    bool Waiting() const { return outer_.has_value(); }

private:
    std::optional<QRect> outer_;
};

} // namespace quillaby
