// A panel with bevels and an optional centred caption, that clicks as a
// button of the desktop does: a click on the release of the left button over
// it; a double-click delivers the click (on the first release), then the
// double-click, and its second release clicks no more.
#pragma once

#include "window/doubleclick.h"

#include <QAccessible>
#include <QString>
#include <QWidget>

namespace quillaby {

enum class TBevel { None, Raised, Lowered };

class TPanel : public QWidget {
    Q_OBJECT

public:
    explicit TPanel(QWidget* parent = nullptr);

    void SetCaption(const QString& caption);
    QString Caption() const { return caption_; }

    void SetBevels(TBevel outer, TBevel inner);
    TBevel BevelOuter() const { return outer_; }
    TBevel BevelInner() const { return inner_; }
    // Pixels the bevels take at each edge.
    int BevelWidth() const;

    // A panel with a caption is never narrower than the caption and its bevels.
    QSize minimumSizeHint() const override;

    // A panel that works as a control (a button, a link) says so to assistive
    // technology, which can then press it; set before the panel is shown.
    // NoRole (the default): a plain grouping of its parts.
    void SetAccessibleRole(QAccessible::Role role) { role_ = role; }
    QAccessible::Role AccessibleRole() const { return role_; }

    // Clicks the panel as a click of the mouse does.
    void Click() { emit Clicked(); }

signals:
    void Clicked();
    void DoubleClicked();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    QString caption_;
    TBevel outer_ = TBevel::Raised;
    TBevel inner_ = TBevel::None;
    bool pressed_ = false;
    QAccessible::Role role_ = QAccessible::NoRole;
    TPressMemory presses_;
};

} // namespace quillaby
