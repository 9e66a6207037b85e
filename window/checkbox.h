// The option boxes: a check box that takes a press anywhere in its rectangle,
// not only on its indicator and caption, so that no press inside it reaches
// the part beneath; the pointer over it is the normal arrow, whatever the
// pointer of that part.
#pragma once

#include <QCheckBox>
#include <QString>

namespace quillaby {

class TCheckBox : public QCheckBox {
    Q_OBJECT

public:
    explicit TCheckBox(const QString& caption, QWidget* parent = nullptr);

protected:
    bool hitButton(const QPoint& pos) const override;
};

} // namespace quillaby
