// Saving the result pane to a file the user chose.
#pragma once

#include <QByteArray>
#include <QString>

namespace quillaby {

// The bytes a text is saved as: every line break (CR LF, LF or a lone CR)
// written as CR LF, nothing added at the end. Windows-1252 when every character
// fits that code page, so that pages keep the encoding they always had; UTF-8
// when some character does not, so that nothing is lost.
QByteArray SavedBytes(const QString& text);

// Writes SavedBytes(text) to path, creating or replacing the file. The file is
// replaced in one step: if anything goes wrong the old file stays as it was.
// Throws TPlatformError "Cannot create file <full path>" when the file cannot be
// created, and "Stream write error" when writing it fails part way.
void SaveTextToFile(const QString& path, const QString& text);

} // namespace quillaby
