// Quillaby's window: paste a piece of a web page, click the bar, and its
// addresses and numbers come back as HTML character references.
#include "window/commandline.h"
#include "window/form1.h"
#include "window/language.h"
#include "window/programicon.h"
#include "window/services.h"
#include "window/signalclose.h"
#include "window/texts.h"

#include <QApplication>
#include <QStringList>

#include <csignal>
#include <cstdio>

namespace {

QStringList ArgumentsOf(int argc, char* argv[]) {
    QStringList arguments;
    for (int i = 0; i < argc; ++i) {
        arguments << QString::fromLocal8Bit(argv[i]);
    }
    return arguments;
}

// Prints the answer of a command line that asks for no window: 0 for help and
// version, 2 for a wrong one.
int Answer(const quillaby::TCommandLine& line) {
    const bool wrong = line.Action == quillaby::TCommandLine::TAction::Wrong;
    std::fputs(line.Text.toLocal8Bit().constData(), wrong ? stderr : stdout);
    return wrong ? 2 : 0;
}

} // namespace

int main(int argc, char* argv[]) {
    using TAction = quillaby::TCommandLine::TAction;
    // Help and version first: they need no display. Anything else waits until
    // the application has taken its own options (-platform, -style, ...) out.
    if (const auto early = quillaby::ReadCommandLine(ArgumentsOf(argc, argv));
        early.Action == TAction::Help || early.Action == TAction::Version) {
        return Answer(early);
    }

    QApplication application(argc, argv);
    quillaby::InstallSystemTranslations(application);
    QApplication::setApplicationName(QStringLiteral("quillaby"));
    QApplication::setApplicationVersion(quillaby::ProgramVersion());
    QApplication::setApplicationDisplayName(QLatin1String(quillaby::kApplicationTitle));
    QApplication::setDesktopFileName(QStringLiteral("quillaby"));
    QApplication::setWindowIcon(quillaby::ProgramIcon());

    const quillaby::TCommandLine line = quillaby::ReadCommandLine(QApplication::arguments());
    if (line.Action != TAction::Run) {
        return Answer(line);
    }

    quillaby::TForm1 Form1(quillaby::RealWindowServices());
    // A logout, Ctrl+C in the terminal or a closed terminal closes the window
    // as the user's close does (its settings stored), an open box first.
    const quillaby::TSignalCloser closer({SIGTERM, SIGINT, SIGHUP},
                                         [](int) { QApplication::closeAllWindows(); });
    Form1.show();
    Form1.OpenFiles(line.Files);
    if (!Form1.isVisible()) {
        return 0; // a signal closed it while a box about the files was open
    }
    return QApplication::exec();
}
