#include "window/panelaccessible.h"

#include "window/panel.h"

#include <QAccessibleWidget>

namespace quillaby {

namespace {

class TPanelAccessible : public QAccessibleWidget {
public:
    explicit TPanelAccessible(TPanel* panel) : QAccessibleWidget(panel, panel->AccessibleRole()) {}

    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Name && Panel()->accessibleName().isEmpty()) {
            return Panel()->Caption();
        }
        return QAccessibleWidget::text(t);
    }

    QStringList actionNames() const override {
        return QStringList{pressAction()} + QAccessibleWidget::actionNames();
    }

    void doAction(const QString& action) override {
        if (action == pressAction()) {
            Panel()->Click();
        } else {
            QAccessibleWidget::doAction(action);
        }
    }

private:
    TPanel* Panel() const { return static_cast<TPanel*>(widget()); }
};

} // namespace

QAccessibleInterface* PanelAccessibleFactory(const QString& className, QObject* object) {
    if (className != QLatin1String(TPanel::staticMetaObject.className())) {
        return nullptr;
    }
    auto* panel = qobject_cast<TPanel*>(object);
    if (panel == nullptr || panel->AccessibleRole() == QAccessible::NoRole) {
        return nullptr;
    }
    return new TPanelAccessible(panel);
}

} // namespace quillaby
