#include "window/programicon.h"

// The resources live in a static library: nothing else would pull them in.
static void InitIconResources() {
    Q_INIT_RESOURCE(quillaby);
}

namespace quillaby {

QIcon ProgramIcon() {
    InitIconResources();
    QIcon icon;
    icon.addFile(QStringLiteral(":/icons/quillaby-16.png"), QSize(16, 16));
    icon.addFile(QStringLiteral(":/icons/quillaby-32.png"), QSize(32, 32));
    return icon;
}

} // namespace quillaby
