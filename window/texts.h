// The texts the window shows: captions, hints, the help text and the messages.
//
// Every text is marked for translation, in the one context "Quillaby", with
// the window's English as its source text: where no translation of the
// user's language is loaded (window/language.h), the English shows as it is.
// A message is one whole sentence with its numbers and names as %1, %2 (and
// %n where its wording follows a number).
#pragma once

#include <cstdint>

#include <QCoreApplication>
#include <QString>
#include <QStringList>

#include <cstddef>

namespace quillaby {

// The translation of a text marked below.
QString Tr(const char* source);

inline constexpr char kApplicationTitle[] = "Quillaby";
inline constexpr char kConvertBarCaption[] =
    QT_TRANSLATE_NOOP("Quillaby", "Click to Convert from Text to HTML");
inline constexpr char kTextCaption[] = QT_TRANSLATE_NOOP("Quillaby", " &Text");
inline constexpr char kHtmlCaption[] = QT_TRANSLATE_NOOP("Quillaby", "<t&ag>");
inline constexpr char kNoTextMessage[] = QT_TRANSLATE_NOOP("Quillaby", "No Text to Convert");

// What assistive technology calls the parts that have no caption of their own.
inline constexpr char kInputName[] = QT_TRANSLATE_NOOP("Quillaby", "Web text to convert");
inline constexpr char kOutputName[] = QT_TRANSLATE_NOOP("Quillaby", "Result");
inline constexpr char kOptionsAreaName[] = QT_TRANSLATE_NOOP("Quillaby", "Look for an update");
inline constexpr char kSplitterName[] =
    QT_TRANSLATE_NOOP("Quillaby", "Divider between the text and the result");

inline constexpr char kInputHint[] = QT_TRANSLATE_NOOP(
    "Quillaby", "Paste web text or double click for automatic conversion. If window is green, "
                "double-click will enter <p> tag.");
inline constexpr char kOutputHint[] = QT_TRANSLATE_NOOP(
    "Quillaby",
    "Result window is automatically saved in clipboard. Double click to save result to file.");
inline constexpr char kConvertBarHint[] = QT_TRANSLATE_NOOP(
    "Quillaby", "Click once to convert text in upper window. Result is saved in clipboard. "
                "Double-click to add basic web page tags in blank window.");
inline constexpr char kTextHint[] = QT_TRANSLATE_NOOP(
    "Quillaby", "If checked, alpha characters will be converted in addition to numbers.");
inline constexpr char kHtmlHint[] =
    QT_TRANSLATE_NOOP("Quillaby", "If checked, information inside tags will be converted.");

// The commands' names, as menus and assistive technology show them.
inline constexpr char kConvertCommand[] = QT_TRANSLATE_NOOP("Quillaby", "Convert");
inline constexpr char kSaveCommand[] = QT_TRANSLATE_NOOP("Quillaby", "Save Result");
inline constexpr char kSkeletonCommand[] = QT_TRANSLATE_NOOP("Quillaby", "Page Skeleton");
inline constexpr char kParagraphCommand[] = QT_TRANSLATE_NOOP("Quillaby", "Paragraph Mark");

// The save dialog's two filters.
inline constexpr char kHtmlFilter[] = QT_TRANSLATE_NOOP("Quillaby", "HTML (*.html *.htm)");
inline constexpr char kTextFilter[] = QT_TRANSLATE_NOOP("Quillaby", "Text (*.txt)");

// What a text that is too long for a pane is called in TooLongText.
inline constexpr char kTheText[] = QT_TRANSLATE_NOOP("Quillaby", "The text");
inline constexpr char kTheResult[] = QT_TRANSLATE_NOOP("Quillaby", "The result");
inline constexpr char kTheFilesText[] = QT_TRANSLATE_NOOP("Quillaby", "The files' text");

// The options area's hint: an invitation to look for an update on host.
QString OptionsHint(const QString& host);

// The 36 lines that the result pane shows until the first conversion, each
// followed by CR LF.
QString HelpText();

// The line that follows a conversion: "14 characters" (plural for every number).
QString CountLine(std::size_t consumed);

// The sentence a screen reader says when a conversion has put its result on
// the clipboard: "145 characters converted; the result is on the clipboard".
QString ConvertedAnnouncement(std::size_t consumed);

// What the error box says for an error's text: the text with a full stop added
// unless its last character already sorts at or before ".".
QString ErrorBoxText(const QString& message);

// The reason the system gives for an error number, in the window's language:
// the window's own translation of it where it has one, else the system's
// words (in English while the window speaks English).
QString SystemReason(int error);

// "Cannot open file <path>: <reason>".
QString CannotOpenFileText(const QString& path, const QString& reason);
// The reason for a file that is neither a folder nor a regular file.
QString NotRegularFileText();
// The pane's bounds (window/panelimits.h), and where to turn with more.
QString PaneBoundsText();
// "File <path> is too long for the window: it has <n> bytes", and the bounds.
QString FileTooLongText(const QString& path, long long bytes);
// The name of a file's text in TooLongText: "File <path>".
QString FileNamed(const QString& path);
// The line for a file that held bytes that are not valid UTF-8.
QString InvalidBytesText(const QString& path, long long count);
// The box for the files that could not be read (the others were loaded): the
// reason alone for one file, else a sentence over the reasons, one a line.
QString UnreadFilesText(const QStringList& reasons);

// Why a pane cannot take a text, named as what (kTheText, FileNamed, ...):
// too long, a line too long or a run without a space too long (count
// characters), each followed by PaneBoundsText().
enum class TTooLong { Text, Line, Run };
QString TooLongText(TTooLong kind, const QString& what, long long count);

// The conversion's result is too long for the pane: the reason, then that it
// is on the clipboard all the same.
QString ResultOnClipboardText(const QString& reason);

// Saving failed: the file could not be made ("Cannot create file <path>:
// <reason>"), or writing it failed part way ("Stream write error: ...").
// Writing over a file in place that failed says what the file then holds:
// its old text, the first newBytes bytes of the new text and then the old
// text, or neither.
QString CannotCreateFileText(const QString& path, const QString& reason);
QString StreamWriteErrorText(const QString& path, const QString& reason);
QString StreamWriteKeptText(const QString& path, const QString& reason);
QString StreamWriteMixedText(const QString& path, const QString& reason, std::uint64_t newBytes);
QString StreamWriteLostText(const QString& path, const QString& reason);

// Writing a settings file failed: "Unable to write to <path>".
QString UnableToWriteText(const QString& path);

// An error that says nothing of itself.
QString UnexpectedErrorText();

} // namespace quillaby
