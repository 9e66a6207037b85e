// Files into the upper pane: named on the command line or dropped on it.
#pragma once

#include "convert/charset.h"

#include <QByteArrayView>
#include <QString>
#include <QStringList>

namespace quillaby {

class TTextPane;

// A file's text, and how many of its bytes were not valid UTF-8.
struct TFileText {
    QString Text;
    qsizetype InvalidBytes = 0; // read as Windows-1252 characters
};

// The text of a file's bytes, read as quillaby-convert reads them: in the
// encoding the page names for itself (FindPageCharset, convert/charset.h: a
// byte-order mark, else the declaration in its first 1024 bytes that markup
// reads), else UTF-8; a byte-order mark at the start left out. Bytes that are
// not valid in that encoding (or one the system cannot read) are read as
// UTF-8 after all, each byte that is not valid UTF-8 taken as the
// Windows-1252 character it stands for and counted in InvalidBytes.
TFileText DecodeFileText(QByteArrayView bytes, TMarkup markup = TMarkup::Html);

// DecodeFileText of the regular file at path, as its name says it is parsed
// (MarkupOfName), opened so that it cannot block.
// Throws TPlatformError "Cannot open file <full path>: <reason>" when it
// cannot be read (missing, a folder, no permission, a device or a named pipe),
// and one that says why (TooLongForPane) when it is more than a pane takes.
TFileText ReadTextFile(const QString& path);

// What LoadFiles did not load, and what it loaded with a notice.
struct TLoadedFiles {
    // For each file that cannot be read, why (ReadTextFile's error).
    QStringList Unread;
    // For each file that held bytes that are not valid UTF-8, a line that says
    // how many ("<full path>: 3 bytes were not valid UTF-8 and were read as
    // Windows-1252").
    QStringList Invalid;
};

// Replaces the pane's whole text with the texts of the files that can be
// read, one after another in the order given, each from the start of a line,
// as one step that Undo takes back; the caret goes to the start. A file that
// cannot be read is left out and named in Unread. Every file is read before
// the pane changes: when none can be read, the pane keeps its text; when
// those read are together more than the pane takes, the pane keeps its text
// and the error (TooLongForPane's) goes on.
TLoadedFiles LoadFiles(TTextPane& pane, const QStringList& paths);

} // namespace quillaby
