// How assistive technology sees a panel that works as a control (the convert
// bar, the options area): with the role the panel was given, named by its
// accessible name or else its caption, described by its accessible
// description, and with a press action that clicks it as the mouse does.
#pragma once

#include <QString>

class QAccessibleInterface;
class QObject;

namespace quillaby {

// A factory for QAccessible::installFactory: the interface of a TPanel that
// has an accessible role of its own; nullptr for everything else, which Qt
// then describes itself.
QAccessibleInterface* PanelAccessibleFactory(const QString& className, QObject* object);

} // namespace quillaby
