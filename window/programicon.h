// The program's icon, a shaded red ball, at 16 and 32 pixels.
#pragma once

#include <QIcon>

namespace quillaby {

QIcon ProgramIcon();

} // namespace quillaby
