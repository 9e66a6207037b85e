/*
 * Places a top-level window by its outer rectangle, frame included. The frame is measured as the
 * gap between Qt's frame geometry and its client geometry, and the inner size is set to the outer
 * size less that gap. While the frame is still unknown, a one-shot watcher on the window waits for
 * it and asks the outer geometry keeper for a correction.
 */
#include "window/windowframe.h"

#include "window/placement.h"

#include <QEvent>
#include <QGuiApplication>
#include <QPointer>
#include <QWidget>

namespace quillaby {

namespace {

// Watches a window until its frame is known, then sets its outer geometry
// again, once; then goes.
class TFrameWatcher : public QObject {
public:
    TFrameWatcher(QWidget& window, const QRect& outer)
        : QObject(&window), window_(&window), keeper_(outer) {
        window.installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == window_ && window_->isVisible() &&
            (event->type() == QEvent::Move || event->type() == QEvent::Resize ||
             event->type() == QEvent::Show)) {
            const auto correction =
                keeper_.FrameSeen(FrameMargins(*window_), OuterGeometryOf(*window_));
            // Once the keeper stops waiting, the filter is removed before the correction is
            // applied, so the move and resize made below do not come back to this watcher.
            if (!keeper_.Waiting()) {
                window_->removeEventFilter(this);
                deleteLater();
            }
            if (correction.Move) {
                window_->move(*correction.Move);
            }
            if (correction.Resize) {
                window_->resize(*correction.Resize);
            }
        }
        return false;
    }

private:
    QPointer<QWidget> window_;
    TOuterGeometryKeeper keeper_;
};

} // namespace

bool PlatformTellsWindowPlace() {
    return !QGuiApplication::platformName().startsWith(QLatin1StringView("wayland"));
}

QMargins FrameMargins(const QWidget& window) {
    const QRect outer = window.frameGeometry();
    const QRect inner = window.geometry();
    // With a frame geometry of 810 by 630 at (0, 0) and an inner geometry of 800 by 600 at (5,
    // 25), the margins are 5 left, 25 top, 5 right and 5 bottom.
    return QMargins(inner.left() - outer.left(), inner.top() - outer.top(),
                    outer.right() - inner.right(), outer.bottom() - inner.bottom());
}

QRect OuterGeometryOf(const QWidget& window) {
    return window.frameGeometry();
}

void SetOuterGeometry(QWidget& window, const QRect& outer) {
    const QMargins frame = FrameMargins(window);
    window.move(outer.topLeft());
    window.resize(outer.size().shrunkBy(frame));
    if (frame.isNull()) {
        new TFrameWatcher(window, outer);
    }
}

} // namespace quillaby
