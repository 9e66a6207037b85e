/*
 * Gives each TPanel that has an accessible role an accessibility interface of its own. The panel's
 * name falls back to its caption. Its actions are a press that emits Clicked, followed by the
 * panel's enabled QActions, which are named and found by their text. PanelAccessibleFactory builds
 * the interface and returns nullptr for every other object.
 */
#include "window/panelaccessible.h"

#include "window/panel.h"

#include <QAccessibleWidget>
#include <QAction>
#include <QKeySequence>

namespace quillaby {

namespace {

class TPanelAccessible : public QAccessibleWidget {
public:
    explicit TPanelAccessible(TPanel* panel) : QAccessibleWidget(panel, panel->AccessibleRole()) {}

    QString text(QAccessible::Text t) const override {
        // An accessible name set on the widget wins; the caption fills in only when that name is
        // empty.
        if (t == QAccessible::Name && Panel()->accessibleName().isEmpty()) {
            return Panel()->Caption();
        }
        return QAccessibleWidget::text(t);
    }

    // Press, then the commands the panel carries (QWidget::addAction), each
    // with the keys that run it from anywhere in the window; press has those
    // of the first command.
    QStringList actionNames() const override {
        QStringList names{pressAction()};
        for (const QAction* command : Commands()) {
            names << command->text();
        }
        // The base class's own actions follow the panel's.
        return names + QAccessibleWidget::actionNames();
    }

    void doAction(const QString& action) override {
        // Press is checked first, so a command whose text equals the press action's name is never
        // reached through this path.
        if (action == pressAction()) {
            Panel()->Click();
        } else if (QAction* command = Command(action)) {
            command->trigger();
        } else {
            QAccessibleWidget::doAction(action);
        }
    }

    QStringList keyBindingsForAction(const QString& action) const override {
        const QList<QAction*> commands = Commands();
        const QAction* command = action == pressAction()
                                     ? (commands.isEmpty() ? nullptr : commands.front())
                                     : Command(action);
        QStringList keys;
        if (command != nullptr) {
            for (const QKeySequence& shortcut : command->shortcuts()) {
                keys << shortcut.toString(QKeySequence::NativeText);
            }
        }
        return keys;
    }

private:
    TPanel* Panel() const { return static_cast<TPanel*>(widget()); }

    // Disabled commands are left out of both the list and the lookup, so they can be neither named
    // nor run.
    QList<QAction*> Commands() const {
        QList<QAction*> enabled;
        for (QAction* command : Panel()->actions()) {
            if (command->isEnabled()) {
                enabled << command;
            }
        }
        return enabled;
    }

    // When two enabled commands share a text, the first one in the panel's list is used.
    QAction* Command(const QString& name) const {
        for (QAction* command : Commands()) {
            if (command->text() == name) {
                return command;
            }
        }
        return nullptr;
    }
};

} // namespace

QAccessibleInterface* PanelAccessibleFactory(const QString& className, QObject* object) {
    // Only TPanel's own class name matches, and qobject_cast then confirms the object really is a
    // TPanel.
    if (className != QLatin1String(TPanel::staticMetaObject.className())) {
        return nullptr;
    }
    auto* panel = qobject_cast<TPanel*>(object);
    // A panel left at NoRole is described by Qt's default interface.
    if (panel == nullptr || panel->AccessibleRole() == QAccessible::NoRole) {
        return nullptr;
    }
    return new TPanelAccessible(panel);
}

} // namespace quillaby
