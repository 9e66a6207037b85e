#include "window/errorbox.h"

#include "window/texts.h"

#include <QGuiApplication>
#include <QMessageBox>

namespace quillaby {

void ShowErrorBox(QWidget* parent, const QString& message) {
    QString caption = QGuiApplication::applicationDisplayName();
    if (caption.isEmpty()) {
        caption = QLatin1String(kApplicationTitle);
    }
    QMessageBox box(QMessageBox::Critical, caption, ErrorBoxText(message), QMessageBox::Ok, parent);
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

} // namespace quillaby
