// A change of the application's palette while the program runs (the user
// picks another theme): Qt tells the application object, and the parts that
// keep colours of their own pick them afresh here.
#pragma once

#include <functional>

class QObject;

namespace quillaby {

// Runs run after every change of the application's palette, for as long as
// owner lives.
void OnThemeChange(QObject* owner, std::function<void()> run);

} // namespace quillaby
