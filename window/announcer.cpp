/*
 * Installs, once per process, an accessibility factory that shows any TAnnouncer to assistive
 * technology as a status bar. Announce stores each sentence for Last(), then sends it as an
 * announcement event from the window on Qt 6.8 and later, or as the part's accessible name before
 * that. The part takes no focus, lets mouse presses through and has no size.
 */
#include "window/announcer.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QtGlobal>

namespace quillaby {

namespace {

// The status object as assistive technology sees it.
QAccessibleInterface* AnnouncerAccessibleFactory(const QString& className, QObject* object) {
    // The factory is asked about every object, so returning null for anything else leaves those
    // objects to Qt's other factories.
    if (className != QLatin1String(TAnnouncer::staticMetaObject.className()) ||
        !object->isWidgetType()) {
        return nullptr;
    }
    return new QAccessibleWidget(static_cast<QWidget*>(object), QAccessible::StatusBar);
}

} // namespace

TAnnouncer::TAnnouncer(QWidget* parent) : QWidget(parent) {
    // A function-local static runs its initialiser on the first construction only, so later
    // announcers do not install the factory again.
    static const bool accessible = (QAccessible::installFactory(AnnouncerAccessibleFactory), true);
    Q_UNUSED(accessible);
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setGeometry(0, 0, 0, 0);
}

void TAnnouncer::Announce(const QString& sentence) {
    last_ = sentence;
#if QT_VERSION >= QT_VERSION_CHECK(6, 8, 0)
    QAccessibleAnnouncementEvent event(window(), sentence);
    QAccessible::updateAccessibility(&event);
#else
    // setAccessibleName tells assistive technology of the change.
    setAccessibleName(sentence);
#endif
}

} // namespace quillaby
