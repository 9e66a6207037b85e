#include "window/placement.h"

#include <QGuiApplication>
#include <QScreen>

#include <algorithm>

namespace quillaby {

QRect FitOnScreens(const TWindowPlace& place, QSize minimum, const QList<QRect>& screens,
                   const QRect& primary, int titleBarHeight) {
    const int most = kMostPixels;
    const int width = std::clamp(place.Width, std::min(minimum.width(), most), most);
    const int height = std::clamp(place.Height, std::min(minimum.height(), most), most);
    QRect outer(std::clamp(place.Left, -most, most), std::clamp(place.Top, -most, most), width,
                height);

    const QRect titleBar(outer.topLeft(), QSize(outer.width(), std::max(titleBarHeight, 1)));
    const bool reachable = std::any_of(screens.begin(), screens.end(), [&](const QRect& screen) {
        return screen.intersects(titleBar);
    });
    if (reachable || !primary.isValid()) {
        return outer;
    }
    outer.moveCenter(primary.center());
    outer.moveTopLeft(
        QPoint(std::max(outer.left(), primary.left()), std::max(outer.top(), primary.top())));
    return outer;
}

QRect PlaceOnScreens(const TWindowPlace& place, QSize minimum) {
    QList<QRect> screens;
    for (const QScreen* screen : QGuiApplication::screens()) {
        screens << screen->geometry();
    }
    const QScreen* primary = QGuiApplication::primaryScreen();
    return FitOnScreens(place, minimum, screens, primary ? primary->availableGeometry() : QRect(),
                        kAssumedTitleBarHeight);
}

TOuterGeometryKeeper::TCorrection TOuterGeometryKeeper::FrameSeen(const QMargins& frame,
                                                                  const QRect& outerNow) {
    TCorrection correction;
    if (!outer_ || frame.isNull()) {
        return correction;
    }
    if (outerNow.topLeft() != outer_->topLeft()) {
        correction.Move = outer_->topLeft();
    }
    if (outerNow.size() != outer_->size()) {
        correction.Resize = outer_->size().shrunkBy(frame);
    }
    outer_.reset();
    return correction;
}

} // namespace quillaby
