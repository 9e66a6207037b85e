// Saving the result pane to a file the user chose.
#pragma once

#include <QByteArray>
#include <QString>

namespace quillaby {

// What saving the result pane writes: its whole text, less the count line
// that the last conversion appended (countLine, without its line break) as
// long as that is still the pane's last line, unchanged. An empty countLine
// (no conversion, or one of an empty pane) leaves the text whole.
QString TextToSave(const QString& paneText, const QString& countLine);

// The bytes a text is saved as: every line break (CR LF, LF or a lone CR)
// written as CR LF, nothing added at the end. In Windows-1252 when the text
// declares that code page for itself (DeclaresWindows1252) and every character
// fits it, so that the page and its declaration agree; otherwise in UTF-8,
// without a byte-order mark, which holds every character.
QByteArray SavedBytes(const QString& text);

// Writes SavedBytes(text) to path, creating or replacing the file. The file is
// replaced in one step (files::ReplaceFile): if anything goes wrong the old
// file stays as it was.
// A file the user may write in a folder where they may not make a new one is
// written in place (files::OverwriteFile), so that it too holds either its
// old content or the whole new one; where that cannot be made sure of (a
// copy-on-write file system without the room), nothing is written. Throws
// TPlatformError "Cannot create file <full path>: <reason>" when the file
// cannot be created, and "Stream write error: <full path>: <reason>" when
// writing it fails, the reason being the system's ("No space left on
// device"); for a file written in place, the message goes on to say what it
// holds: "the file is as it was", or, where the old text could not be put
// back, how much of each.
// A failure that leaves the whole new text in the file (a close that a
// network file system fails) is no failure.
void SaveTextToFile(const QString& path, const QString& text);

} // namespace quillaby
