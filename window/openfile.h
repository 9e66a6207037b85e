// Files into the upper pane: named on the command line or dropped on it.
#pragma once

#include <QByteArrayView>
#include <QString>
#include <QStringList>

namespace quillaby {

class TTextPane;

// The text of a file's bytes: UTF-8 (a byte-order mark at the start left out);
// UTF-16 when it starts with a UTF-16 byte-order mark; Windows-1252 when the
// bytes are not valid UTF-8, every byte then standing for its character.
QString DecodeFileText(QByteArrayView bytes);

// DecodeFileText of the file at path. Throws TPlatformError
// "Cannot open file <full path>" when the file cannot be read (missing, a
// folder, no permission).
QString ReadTextFile(const QString& path);

// Replaces the pane's whole text with the files' texts, one after another in
// the order given, each from the start of a line, as one step that Undo takes
// back; the caret goes to the start. Every file is read before
// the pane changes: when one cannot be read, the pane keeps its text and the
// error (ReadTextFile's) goes on. No paths: nothing happens.
void LoadFiles(TTextPane& pane, const QStringList& paths);

} // namespace quillaby
