// Qt makes a double-click of any two presses close in time and place, even
// when the first one landed on a neighbouring part. Here a double-click counts
// only on the part that took the press before it, within the platform's
// double-click time; otherwise it is an ordinary press.
#pragma once

class QMouseEvent;

namespace quillaby {

class TPressMemory {
public:
    // Call for every press the part takes.
    void Pressed(const QMouseEvent& event);
    // Whether a double-click event completes a press this part took.
    bool Completes(const QMouseEvent& doubleClick) const;

private:
    unsigned long lastPress_ = 0;
    bool any_ = false;
};

} // namespace quillaby
