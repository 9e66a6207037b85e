/*
 * Resizes the part above the bar by dragging. A press records the pointer's screen y and the
 * target's height, and each move sets that height from the pointer's travel, clamped.
 */
#include "window/splitter.h"

#include <QMouseEvent>

#include <algorithm>

namespace quillaby {

TSplitter::TSplitter(QWidget* target, QWidget* parent) : QWidget(parent), target_(target) {
    setFixedHeight(3);
    setCursor(Qt::SizeVerCursor);
    setFocusPolicy(Qt::NoFocus);
}

void TSplitter::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        dragging_ = true;
        startY_ = qRound(event->globalPosition().y());
        startHeight_ = target_->height();
    }
    event->accept();
}

void TSplitter::mouseMoveEvent(QMouseEvent* event) {
    event->accept();
    if (!dragging_ || parentWidget() == nullptr) {
        return;
    }
    // Screen positions are used because the bar itself moves with the target. Started at 200 high,
    // a pointer 50 pixels lower asks for 250.
    const int wanted = startHeight_ + qRound(event->globalPosition().y()) - startY_;
    const int least = std::max(kMinSize, target_->minimumSizeHint().height());
    // The part below the bar keeps at least kMinSize.
    const int most = parentWidget()->height() - target_->y() - height() - kMinSize;
    // least is applied last, so in a parent too short for both limits the target keeps its
    // minimum.
    target_->setFixedHeight(std::max(least, std::min(wanted, most)));
}

void TSplitter::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        dragging_ = false;
    }
    event->accept();
}

} // namespace quillaby
