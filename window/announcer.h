// What the window says to screen readers of its own accord: a sentence after
// each conversion, since the focus stays where it was and nothing else tells
// that the result is ready.
#pragma once

#include <QString>
#include <QWidget>

namespace quillaby {

// A part without area that announces sentences for its window. Where Qt has
// announcements (6.8 on), each goes out as one from the window; before that
// the part is a status object whose name becomes the sentence, the change of
// which assistive technology is told of, as of a live region.
class TAnnouncer : public QWidget {
    Q_OBJECT

public:
    explicit TAnnouncer(QWidget* parent);

    void Announce(const QString& sentence);

    // The last sentence announced: what tests look at.
    const QString& Last() const { return last_; }

private:
    QString last_;
};

} // namespace quillaby
