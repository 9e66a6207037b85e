/*
 * Shows modal message boxes captioned with the application's display name, or kApplicationTitle
 * when none is set.
 */
#include "window/errorbox.h"

#include "window/texts.h"

#include <QGuiApplication>
#include <QMessageBox>

namespace quillaby {

namespace {

void ShowBox(QMessageBox::Icon icon, QWidget* parent, const QString& message) {
    QString caption = QGuiApplication::applicationDisplayName();
    if (caption.isEmpty()) {
        caption = QLatin1String(kApplicationTitle);
    }
    QMessageBox box(icon, caption, ErrorBoxText(message), QMessageBox::Ok, parent);
    // Plain text format keeps markup-like characters in a message from being read as rich text.
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

} // namespace

void ShowErrorBox(QWidget* parent, const QString& message) {
    ShowBox(QMessageBox::Critical, parent, message);
}

void ShowNoticeBox(QWidget* parent, const QString& message) {
    ShowBox(QMessageBox::Information, parent, message);
}

} // namespace quillaby
