// Quillaby's window: paste a piece of a web page, click the bar, and its
// addresses and numbers come back as HTML character references.
#include "window/form1.h"
#include "window/programicon.h"
#include "window/services.h"
#include "window/texts.h"

#include <QApplication>

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("quillaby"));
    QApplication::setApplicationDisplayName(QLatin1String(quillaby::kApplicationTitle));
    QApplication::setDesktopFileName(QStringLiteral("quillaby"));
    QApplication::setWindowIcon(quillaby::ProgramIcon());

    quillaby::TForm1 Form1(quillaby::RealWindowServices());
    Form1.show();
    return QApplication::exec();
}
