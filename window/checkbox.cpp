/*
 * Makes a press anywhere in the box toggle it, and gives the box an arrow pointer.
 */
#include "window/checkbox.h"

namespace quillaby {

TCheckBox::TCheckBox(const QString& caption, QWidget* parent) : QCheckBox(caption, parent) {
    setCursor(Qt::ArrowCursor);
}

bool TCheckBox::hitButton(const QPoint& pos) const {
    return rect().contains(pos);
}

} // namespace quillaby
