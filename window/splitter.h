// A bar under a part docked at the top: dragging it changes that part's
// height, and so shares the height between it and what fills the rest.
#pragma once

#include <QWidget>

namespace quillaby {

class TSplitter : public QWidget {
    Q_OBJECT

public:
    // target is the part above the bar; its height is set with setFixedHeight.
    TSplitter(QWidget* target, QWidget* parent = nullptr);

    // Neither the part above nor the one below gets smaller than this.
    static constexpr int kMinSize = 30;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QWidget* target_;
    bool dragging_ = false;
    int startY_ = 0;
    int startHeight_ = 0;
};

} // namespace quillaby
