// The window program's command line: quillaby [--help] [--version] [FILE...]
#pragma once

#include <QString>
#include <QStringList>

namespace quillaby {

struct TCommandLine {
    enum class TAction {
        Run,     // open the window, with Files in the upper pane
        Help,    // print Text on standard output and exit with 0
        Version, // the same
        Wrong,   // print Text on standard error and exit with 2
    };
    TAction Action = TAction::Run;
    QStringList Files;
    QString Text;
};

// The program's version, as --version shows it after its name.
QString ProgramVersion();

// Reads arguments (the program's name first, as QCoreApplication::arguments()
// gives them). A help or version option wins over everything else, so that
// both answer without a display; an unknown option or a missing value is
// Wrong, with a message that names it and points at --help. "--" ends the
// options: what follows is a file whatever its name.
TCommandLine ReadCommandLine(const QStringList& arguments);

} // namespace quillaby
