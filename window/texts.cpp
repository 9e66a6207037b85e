/*
 * Builds every text the window shows from translatable English source strings in the context
 * "Quillaby": the marked constants are translated when used, through Tr, and the functions fill
 * one whole translated sentence with paths, reasons and counts. Counts pass through PluralCount
 * before they reach Qt's plural forms. Error numbers are mapped to translatable wordings, with
 * strerror used for any other number. Every too-long message ends with the pane bounds sentence.
 */
#include "window/texts.h"

#include "window/panelimits.h"

#include <QStringList>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <iterator>
#include <utility>

namespace quillaby {

namespace {

constexpr char kContext[] = "Quillaby";

// A count as Qt's plural forms take it.
int PluralCount(long long count) {
    // Qt's %n takes an int, so a count outside its range is pinned to the nearer end:
    // 3,000,000,000 becomes 2,147,483,647.
    return static_cast<int>(std::clamp<long long>(count, INT_MIN, INT_MAX));
}
int PluralCount(std::size_t count) {
    // An unsigned count can only overflow upward, so it is capped at INT_MAX alone.
    return static_cast<int>(std::min<std::size_t>(count, INT_MAX));
}

// The system's own words for the errors that reading and writing a file
// meet, marked for translation; other errors keep the system's words.
constexpr std::pair<int, const char*> kSystemReasons[] = {
    {ENOENT, QT_TRANSLATE_NOOP("Quillaby", "No such file or directory")},
    {EACCES, QT_TRANSLATE_NOOP("Quillaby", "Permission denied")},
    {EPERM, QT_TRANSLATE_NOOP("Quillaby", "Operation not permitted")},
    {EISDIR, QT_TRANSLATE_NOOP("Quillaby", "Is a directory")},
    {ENOTDIR, QT_TRANSLATE_NOOP("Quillaby", "Not a directory")},
    {ELOOP, QT_TRANSLATE_NOOP("Quillaby", "Too many levels of symbolic links")},
    {ENAMETOOLONG, QT_TRANSLATE_NOOP("Quillaby", "File name too long")},
    {ENOSPC, QT_TRANSLATE_NOOP("Quillaby", "No space left on device")},
    {EDQUOT, QT_TRANSLATE_NOOP("Quillaby", "Disk quota exceeded")},
    {EROFS, QT_TRANSLATE_NOOP("Quillaby", "Read-only file system")},
    {EIO, QT_TRANSLATE_NOOP("Quillaby", "Input/output error")},
    {EFBIG, QT_TRANSLATE_NOOP("Quillaby", "File too large")},
    {ETXTBSY, QT_TRANSLATE_NOOP("Quillaby", "Text file busy")},
    {EBUSY, QT_TRANSLATE_NOOP("Quillaby", "Device or resource busy")},
};

} // namespace

// QT_TRANSLATE_NOOP only marks a string for extraction and leaves it as it is; this looks it up at
// run time in the same context, so a text marked elsewhere under another context would find no
// translation here.
QString Tr(const char* source) {
    return QCoreApplication::translate("Quillaby", source);
}

// The three limits from window/panelimits.h fill %1, %2 and %3 in that order.
QString PaneBoundsText() {
    return QCoreApplication::translate(
               "Quillaby", "The window takes at most %1 characters, %2 on one line and %3 without "
                           "a space; convert such pages with quillaby-convert")
        .arg(kMostPaneLength)
        .arg(kMostLineLength)
        .arg(kMostUnbrokenRun);
}

QString OptionsHint(const QString& host) {
    return QCoreApplication::translate("Quillaby", "Click here to look for an update on %1.")
        .arg(host);
}

QString HelpText() {
    // Several lines end in a space; keep them.
    const QString text = QCoreApplication::translate(
        "Quillaby", "Web page in upper window will be converted so that junk \n"
                    "email robots and others cannot automatically plagiarize \n"
                    "your information.\n"
                    "\n"
                    "A. Notes:\n"
                    "@ and . in email addresses and numbers will be\n"
                    "converted.\n"
                    "Text will be converted unless you uncheck Text.\n"
                    "Tags will not be converted unless you check <tag>.\n"
                    "\n"
                    "B. Manual Conversion:\n"
                    "1. Select and copy text from web editor.\n"
                    "2. Left-click on upper window.\n"
                    "3. Paste text into upper window.\n"
                    "4. Click on Click Bar. Text will be converted and \n"
                    "copied.\n"
                    "5. Paste converted text into web editor.\n"
                    "\n"
                    "C. Automatic Conversion:\n"
                    "1.  Select and copy text from web editor.\n"
                    "2.  Double-click in upper window.\n"
                    "3.  Paste converted text into web editor.\n"
                    "\n"
                    "D. Automatic Saving\n"
                    "To save the result via the save dialog box, double click \n"
                    "on the bottom text window.\n"
                    "\n"
                    "E. Basic Web Page Structure\n"
                    "1.  In empty upper window, you can generate basic web \n"
                    "page structure by double-clicking on the button bar. It \n"
                    "will turn the window green.\n"
                    "2.  After adding text, you can add <p> tags after a \n"
                    "paragraph by double clicking at its end. \n"
                    "\n"
                    "F. Help\n"
                    "This help text will automatically disappear.");
    // Rebuilds the text with CR LF after each piece, the last one included: "a", line feed, "b"
    // becomes "a" CR LF "b" CR LF. Splitting keeps the trailing spaces, and a translation with
    // another number of lines is handled the same way.
    QString lines;
    for (const QStringView line : QStringView(text).split(u'\n')) {
        lines += line;
        lines += QLatin1String("\r\n");
    }
    return lines;
}

QString CountLine(std::size_t consumed) {
    return QCoreApplication::translate("Quillaby", "%n characters", nullptr, PluralCount(consumed));
}

QString ConvertedAnnouncement(std::size_t consumed) {
    return QCoreApplication::translate("Quillaby",
                                       "%n characters converted; the result is on the clipboard",
                                       nullptr, PluralCount(consumed));
}

QString ErrorBoxText(const QString& message) {
    // Compares UTF-16 code units: a message ending in 'd' (after '.') gets a full stop, and one
    // ending in ')' or '.' (at or before '.') does not. An empty message is returned unchanged.
    if (!message.isEmpty() && message.back() > QLatin1Char('.')) {
        return message + QLatin1Char('.');
    }
    return message;
}

QString SystemReason(int error) {
    // Linear search of the short table; the first entry with this number is used.
    const auto known = std::find_if(std::begin(kSystemReasons), std::end(kSystemReasons),
                                    [&](const auto& reason) { return reason.first == error; });
    if (known != std::end(kSystemReasons)) {
        return Tr(known->second);
    }
    // Any number not in the table keeps the C library's message, decoded from the local 8-bit
    // encoding.
    return QString::fromLocal8Bit(std::strerror(error));
}

QString CannotOpenFileText(const QString& path, const QString& reason) {
    // The two-string arg fills %1 and %2 in one pass, so a path that itself holds "%2" is not
    // filled again by the reason.
    return QCoreApplication::translate("Quillaby", "Cannot open file %1: %2").arg(path, reason);
}

QString NotRegularFileText() {
    return QCoreApplication::translate("Quillaby", "not a regular file");
}

QString FileTooLongText(const QString& path, long long bytes) {
    return QCoreApplication::translate("Quillaby",
                                       "File %1 is too long for the window: it has %2 bytes. %3")
        .arg(path)
        .arg(bytes)
        .arg(PaneBoundsText());
}

QString FileNamed(const QString& path) {
    return QCoreApplication::translate("Quillaby", "File %1").arg(path);
}

QString InvalidBytesText(const QString& path, long long count) {
    // Exactly one byte gets its own sentence with a written 1; every other count, zero included,
    // goes through the plural forms.
    if (count == 1) {
        return QCoreApplication::translate(
                   "Quillaby", "%1: 1 byte was not valid UTF-8 and was read as Windows-1252")
            .arg(path);
    }
    return QCoreApplication::translate(
               "Quillaby", "%1: %n bytes were not valid UTF-8 and were read as Windows-1252",
               nullptr, PluralCount(count))
        .arg(path);
}

QString UnreadFilesText(const QStringList& reasons) {
    // A single reason needs no heading; any other count, an empty list included, gets the heading
    // and then the reasons one per line.
    if (reasons.size() == 1) {
        return reasons.front();
    }
    return QCoreApplication::translate("Quillaby", "These files could not be read:\n%1")
        .arg(reasons.join(u'\n'));
}

QString TooLongText(TTooLong kind, const QString& what, long long count) {
    // Only the untranslated source is picked in the switch; it is translated once below, so all
    // three sentences take the same %1 name, %2 count and %3 bounds.
    const char* sentence = nullptr;
    switch (kind) {
    case TTooLong::Text:
        sentence = QT_TRANSLATE_NOOP("Quillaby",
                                     "%1 is too long for the window: it has %2 characters. %3");
        break;
    case TTooLong::Line:
        sentence = QT_TRANSLATE_NOOP(
            "Quillaby", "%1 is too long for the window: it has a line of %2 characters. %3");
        break;
    case TTooLong::Run:
        sentence =
            QT_TRANSLATE_NOOP("Quillaby", "%1 is too long for the window: it has %2 characters "
                                          "without a space or a line break. %3");
        break;
    }
    return Tr(sentence).arg(what).arg(count).arg(PaneBoundsText());
}

QString ResultOnClipboardText(const QString& reason) {
    return QCoreApplication::translate("Quillaby", "%1. It is on the clipboard.").arg(reason);
}

QString CannotCreateFileText(const QString& path, const QString& reason) {
    return QCoreApplication::translate("Quillaby", "Cannot create file %1: %2").arg(path, reason);
}

QString StreamWriteErrorText(const QString& path, const QString& reason) {
    return QCoreApplication::translate("Quillaby", "Stream write error: %1: %2").arg(path, reason);
}

QString StreamWriteKeptText(const QString& path, const QString& reason) {
    return QCoreApplication::translate("Quillaby",
                                       "Stream write error: %1: %2; the file is as it was")
        .arg(path, reason);
}

QString StreamWriteMixedText(const QString& path, const QString& reason, std::uint64_t newBytes) {
    // QString::number turns the 64-bit count into a string so that all three values go through the
    // one-pass, multi-string form of arg.
    return QCoreApplication::translate(
               "Quillaby", "Stream write error: %1: %2; the file now holds the first %3 "
                           "bytes of the new text, then the old text from there")
        .arg(path, reason, QString::number(newBytes));
}

QString StreamWriteLostText(const QString& path, const QString& reason) {
    return QCoreApplication::translate("Quillaby", "Stream write error: %1: %2; the file now holds "
                                                   "neither its old text nor the new one")
        .arg(path, reason);
}

QString UnableToWriteText(const QString& path) {
    return QCoreApplication::translate("Quillaby", "Unable to write to %1").arg(path);
}

QString UnexpectedErrorText() {
    return QCoreApplication::translate("Quillaby", "Unexpected error");
}

} // namespace quillaby
