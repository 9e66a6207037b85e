/*
 * Paints TPanel and turns mouse input into its signals. paintEvent draws up to two one-pixel
 * bevels inward from the edge, then centres the caption in the rectangle that is left. The mouse
 * handlers turn left-button presses and releases into Clicked and DoubleClicked. pressed_ ties a
 * release to a press on this panel, and presses_ tells whether a double-click completes a press
 * made here. Constructing the first panel installs the accessibility factory.
 */
#include "window/panel.h"

#include "window/panelaccessible.h"

#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>

namespace quillaby {

namespace {

// One pixel of bevel around r: light above and left, dark below and right
// when raised, the other way round when lowered.
void DrawBevel(QPainter& painter, const QRect& r, TBevel bevel, const QPalette& palette) {
    if (bevel == TBevel::None) {
        return;
    }
    const QColor light = palette.color(QPalette::Light);
    const QColor dark = palette.color(QPalette::Dark);
    const QColor& topLeft = bevel == TBevel::Raised ? light : dark;
    const QColor& bottomRight = bevel == TBevel::Raised ? dark : light;
    painter.setPen(topLeft);
    painter.drawLine(r.topLeft(), r.topRight());
    painter.drawLine(r.topLeft(), r.bottomLeft());
    painter.setPen(bottomRight);
    painter.drawLine(r.bottomLeft(), r.bottomRight());
    painter.drawLine(r.topRight(), r.bottomRight());
}

} // namespace

TPanel::TPanel(QWidget* parent) : QWidget(parent) {
    // The first panel tells Qt's accessibility how to describe panels.
    static const bool accessible = (QAccessible::installFactory(PanelAccessibleFactory), true);
    Q_UNUSED(accessible);
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Window);
    setFocusPolicy(Qt::NoFocus);
}

void TPanel::SetCaption(const QString& caption) {
    caption_ = caption;
    updateGeometry();
    update();
}

void TPanel::SetBevels(TBevel outer, TBevel inner) {
    outer_ = outer;
    inner_ = inner;
    update();
}

int TPanel::BevelWidth() const {
    return (outer_ != TBevel::None ? 1 : 0) + (inner_ != TBevel::None ? 1 : 0);
}

QSize TPanel::minimumSizeHint() const {
    if (caption_.isEmpty()) {
        return QWidget::minimumSizeHint();
    }
    const QFontMetrics metrics(font());
    // Each side gets two pixels of margin plus the bevels. With a raised outer bevel alone, 2 × (1
    // + 2) = 6 pixels are added to the caption's width and height.
    const int edges = 2 * (BevelWidth() + 2);
    return {metrics.horizontalAdvance(caption_) + edges, metrics.height() + edges};
}

void TPanel::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    QRect r = rect();
    DrawBevel(painter, r, outer_, palette());
    // Each bevel drawn shrinks the rectangle by a pixel on every side, so the inner bevel and the
    // caption sit inside the outer bevel.
    if (outer_ != TBevel::None) {
        r.adjust(1, 1, -1, -1);
    }
    DrawBevel(painter, r, inner_, palette());
    if (inner_ != TBevel::None) {
        r.adjust(1, 1, -1, -1);
    }
    if (!caption_.isEmpty()) {
        painter.setPen(palette().color(QPalette::WindowText));
        painter.setFont(font());
        painter.drawText(r, Qt::AlignCenter | Qt::TextSingleLine, caption_);
    }
}

void TPanel::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        pressed_ = true;
        presses_.Pressed(*event);
    }
    event->accept();
}

void TPanel::mouseReleaseEvent(QMouseEvent* event) {
    event->accept();
    // A release with no matching press on this panel, such as a press that began elsewhere, clicks
    // nothing.
    if (event->button() != Qt::LeftButton || !pressed_) {
        return;
    }
    pressed_ = false;
    // Releasing the button outside the panel drops the click.
    if (rect().contains(event->position().toPoint())) {
        emit Clicked();
    }
}

// Qt delivers a double-click in place of the second press, so that press's release reaches
// mouseReleaseEvent afterwards.
void TPanel::mouseDoubleClickEvent(QMouseEvent* event) {
    event->accept();
    if (event->button() != Qt::LeftButton) {
        return;
    }
    if (!presses_.Completes(*event)) {
        mousePressEvent(event); // the first press was on another part
        return;
    }
    pressed_ = false; // the release that follows is not a click
    emit DoubleClicked();
}

} // namespace quillaby
