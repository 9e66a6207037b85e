/*
 * Compares each double-click's timestamp with the last press this part recorded, against the
 * platform's double-click interval.
 */
#include "window/doubleclick.h"

#include <QGuiApplication>
#include <QMouseEvent>
#include <QStyleHints>

namespace quillaby {

void TPressMemory::Pressed(const QMouseEvent& event) {
    lastPress_ = event.timestamp();
    any_ = true;
}

bool TPressMemory::Completes(const QMouseEvent& doubleClick) const {
    const auto interval =
        static_cast<unsigned long>(QGuiApplication::styleHints()->mouseDoubleClickInterval());
    // The >= check keeps the unsigned subtraction from wrapping.
    return any_ && doubleClick.timestamp() >= lastPress_ &&
           doubleClick.timestamp() - lastPress_ <= interval;
}

} // namespace quillaby
