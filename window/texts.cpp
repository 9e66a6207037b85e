#include "window/texts.h"

#include <QStringList>

namespace quillaby {

QString OptionsHint(const QString& host) {
    return QStringLiteral("Click here to look for an update on %1.").arg(host);
}

QString HelpText() {
    // Several lines end in a space; keep them.
    static const char* const kLines[] = {
        "Web page in upper window will be converted so that junk ",
        "email robots and others cannot automatically plagiarize ",
        "your information.",
        "",
        "A. Notes:",
        "@ and . in email addresses and numbers will be",
        "converted.",
        "Text will be converted unless you uncheck Text.",
        "Tags will not be converted unless you check <tag>.",
        "",
        "B. Manual Conversion:",
        "1. Select and copy text from web editor.",
        "2. Left-click on upper window.",
        "3. Paste text into upper window.",
        "4. Click on Click Bar. Text will be converted and ",
        "copied.",
        "5. Paste converted text into web editor.",
        "",
        "C. Automatic Conversion:",
        "1.  Select and copy text from web editor.",
        "2.  Double-click in upper window.",
        "3.  Paste converted text into web editor.",
        "",
        "D. Automatic Saving",
        "To save the result via the save dialog box, double click ",
        "on the bottom text window.",
        "",
        "E. Basic Web Page Structure",
        "1.  In empty upper window, you can generate basic web ",
        "page structure by double-clicking on the button bar. It ",
        "will turn the window green.",
        "2.  After adding text, you can add <p> tags after a ",
        "paragraph by double clicking at its end. ",
        "",
        "F. Help",
        "This help text will automatically disappear.",
    };
    static_assert(std::size(kLines) == 36);
    QString text;
    for (const char* line : kLines) {
        text += QLatin1String(line);
        text += QLatin1String("\r\n");
    }
    return text;
}

QString CountLine(std::size_t consumed) {
    return QString::number(static_cast<qulonglong>(consumed)) + QLatin1String(" characters");
}

QString ErrorBoxText(const QString& message) {
    if (!message.isEmpty() && message.back() > QLatin1Char('.')) {
        return message + QLatin1Char('.');
    }
    return message;
}

} // namespace quillaby
