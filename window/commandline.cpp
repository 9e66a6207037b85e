/*
 * Reads the argument list into a TCommandLine. Help, version and a parse error each carry the text
 * to print. Otherwise the positional arguments become the files. The checks run in that order, so
 * help wins over version, and both win over an error.
 */
#include "window/commandline.h"

#include <QCommandLineOption>
#include <QCommandLineParser>

namespace quillaby {

namespace {

constexpr char kProgramName[] = "quillaby";

// The parser's help with the program's name in its usage line, whatever path
// the program was started by (and also with no application object yet).
QString HelpText(const QCommandLineParser& parser) {
    QString text = parser.helpText();
    const qsizetype options = text.indexOf(QLatin1StringView(" [options]"));
    const qsizetype lineEnd = text.indexOf(u'\n');
    // Only a " [options]" on the first line counts. Everything before it becomes "Usage:
    // quillaby", and " [options] [FILE...]" stays after it.
    if (options >= 0 && (lineEnd < 0 || options < lineEnd)) {
        text.replace(0, options, QLatin1StringView("Usage: ") + QLatin1StringView(kProgramName));
    }
    return text;
}

} // namespace

QString ProgramVersion() {
    // QUILLABY_VERSION must be defined at build time as a string literal, because QStringLiteral
    // accepts only literals.
    return QStringLiteral(QUILLABY_VERSION);
}

TCommandLine ReadCommandLine(const QStringList& arguments) {
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Rewrites the e-mail addresses, numbers and some other characters of a web\n"
                       "page as HTML character references. Paste a page into the upper pane, or\n"
                       "name its file here, and click the bar."));
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")},
                                  QStringLiteral("Show this help and exit."));
    const QCommandLineOption version({QStringLiteral("V"), QStringLiteral("version")},
                                     QStringLiteral("Show the version and exit."));
    parser.addOption(help);
    parser.addOption(version);
    parser.addPositionalArgument(
        QStringLiteral("FILE"),
        QStringLiteral("Files whose text goes into the upper pane, one after another: UTF-8, or "
                       "Windows-1252 when a file is not valid UTF-8."),
        QStringLiteral("[FILE...]"));

    TCommandLine line;
    // parse, unlike process, returns false instead of exiting, which leaves the printing and the
    // exit to the caller.
    const bool understood = parser.parse(arguments);
    if (parser.isSet(help)) {
        line.Action = TCommandLine::TAction::Help;
        line.Text = HelpText(parser);
    } else if (parser.isSet(version)) {
        line.Action = TCommandLine::TAction::Version;
        line.Text = QLatin1StringView(kProgramName) + u' ' + ProgramVersion() + u'\n';
    } else if (!understood) {
        line.Action = TCommandLine::TAction::Wrong;
        line.Text = QLatin1StringView(kProgramName) + QLatin1StringView(": ") + parser.errorText() +
                    QLatin1StringView("\nTry '") + QLatin1StringView(kProgramName) +
                    QLatin1StringView(" --help'.\n");
    } else {
        // With no file named, Files stays empty and the action keeps its default.
        line.Files = parser.positionalArguments();
    }
    return line;
}

} // namespace quillaby
