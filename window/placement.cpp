/*
 * Decides where the window goes on the screens. FitOnScreens puts a stored place back on the
 * screen its title bar touches, else centres it within the primary screen, after clamping every
 * stored value. FitFirstPlace fits a first window into one screen's available area. PlaceOnScreens
 * and FirstPlaceOnScreen gather the screens from Qt and call those functions. TOuterGeometryKeeper
 * holds a wanted outer rectangle until the window's frame is known, then says once how to move or
 * resize to reach it.
 */
#include "window/placement.h"

#include <QCursor>
#include <QGuiApplication>
#include <QScreen>

#include <algorithm>
#include <utility>

namespace quillaby {

namespace {

// Brings one side of a window within the span of room pixels from low: a
// length beyond room is cut to it (never below least), and then the start
// moves so that the side lies within the span. A side that fits is kept.
void FitSide(int& start, int& length, int low, int room, int least) {
    if (length <= room) {
        return;
    }
    // Start 100, length 900, low 0, room 800, least 300: the length becomes 800 and the start
    // becomes max(0, min(100, 0)) = 0.
    length = std::max(room, least);
    start = std::max(low, std::min(start, low + room - length));
}

// outer brought within the available area (FitSide on each side).
QRect FitWithin(QRect outer, const QRect& available, QSize minimum) {
    int left = outer.left();
    int top = outer.top();
    int width = outer.width();
    int height = outer.height();
    FitSide(left, width, available.left(), available.width(), minimum.width());
    FitSide(top, height, available.top(), available.height(), minimum.height());
    return QRect(left, top, width, height);
}

} // namespace

QRect FitOnScreens(const TWindowPlace& place, QSize minimum, const QList<TScreenArea>& screens,
                   const QRect& primary, int titleBarHeight) {
    const int most = kMostPixels;
    // Each stored value is clamped to ±kMostPixels so the rectangle's arithmetic stays in range.
    // The size floor is the minimum size, unless the minimum itself is beyond kMostPixels.
    const int width = std::clamp(place.Width, std::min(minimum.width(), most), most);
    const int height = std::clamp(place.Height, std::min(minimum.height(), most), most);
    QRect outer(std::clamp(place.Left, -most, most), std::clamp(place.Top, -most, most), width,
                height);

    // Only the title-bar strip decides the screen, so a restored window keeps a title bar on a
    // screen. A height of at least 1 keeps the strip non-empty, so intersects can succeed.
    const QRect titleBar(outer.topLeft(), QSize(outer.width(), std::max(titleBarHeight, 1)));
    const auto reached =
        std::find_if(screens.begin(), screens.end(), [&](const TScreenArea& screen) {
            return screen.Geometry.intersects(titleBar);
        });
    // The first screen in the list that the title bar touches is chosen.
    if (reached != screens.end()) {
        return FitWithin(outer, reached->Available, minimum);
    }
    // With no primary screen, the clamped rectangle is returned as it is.
    if (!primary.isValid()) {
        return outer;
    }
    outer = FitWithin(outer, primary, minimum);
    // A window whose title bar touches no screen is fitted and centred on the primary screen. It
    // is then pushed right and down so its top-left lies inside that screen.
    outer.moveCenter(primary.center());
    outer.moveTopLeft(
        QPoint(std::max(outer.left(), primary.left()), std::max(outer.top(), primary.top())));
    return outer;
}

QRect PlaceOnScreens(const TWindowPlace& place, QSize minimum) {
    QList<TScreenArea> screens;
    for (const QScreen* screen : QGuiApplication::screens()) {
        screens.append({screen->geometry(), screen->availableGeometry()});
    }
    const QScreen* primary = QGuiApplication::primaryScreen();
    return FitOnScreens(place, minimum, screens, primary ? primary->availableGeometry() : QRect(),
                        kAssumedTitleBarHeight);
}

QRect FitFirstPlace(const TWindowPlace& place, QSize minimum, const QRect& available) {
    // Unlike FitSide, a side that already fits still has its start moved into the span. Left -50
    // and width 400 in an area from 0 that is 1000 wide gives a left of max(0, min(-50, 600)) = 0.
    const auto fit = [](int start, int length, int low, int room, int least) {
        length = std::min(length, std::max(room, least));
        return std::pair{std::max(low, std::min(start, low + room - length)), length};
    };
    const auto [left, width] = fit(place.Left, std::max(place.Width, minimum.width()),
                                   available.left(), available.width(), minimum.width());
    const auto [top, height] = fit(place.Top, std::max(place.Height, minimum.height()),
                                   available.top(), available.height(), minimum.height());
    return QRect(left, top, width, height);
}

QRect FirstPlaceOnScreen(const TWindowPlace& place, QSize minimum) {
    // The screen under the mouse pointer is used first, then the primary screen; with neither, the
    // stored place is returned unchanged.
    const QScreen* screen = QGuiApplication::screenAt(QCursor::pos());
    if (screen == nullptr) {
        screen = QGuiApplication::primaryScreen();
    }
    if (screen == nullptr) {
        return QRect(place.Left, place.Top, place.Width, place.Height);
    }
    return FitFirstPlace(place, minimum, screen->availableGeometry());
}

TOuterGeometryKeeper::TCorrection TOuterGeometryKeeper::FrameSeen(const QMargins& frame,
                                                                  const QRect& outerNow) {
    TCorrection correction;
    // With no wanted rectangle, or with a frame not yet known (all margins zero), there is nothing
    // to correct, and the wanted rectangle stays for a later call.
    if (!outer_ || frame.isNull()) {
        return correction;
    }
    if (outerNow.topLeft() != outer_->topLeft()) {
        correction.Move = outer_->topLeft();
    }
    if (outerNow.size() != outer_->size()) {
        // Resize is given as the client size: the wanted outer size less the frame margins.
        correction.Resize = outer_->size().shrunkBy(frame);
    }
    // The wanted rectangle is dropped here, so it is corrected at most once.
    outer_.reset();
    return correction;
}

} // namespace quillaby
