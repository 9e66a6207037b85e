// The character set a web page declares for itself.
#pragma once

#include <QStringView>

namespace quillaby {

// True when the first character-set declaration in text names Windows-1252.
// A declaration is a <meta charset=...>, or a <meta http-equiv="Content-Type"
// content="...; charset=...">, outside comments; names, attributes and the
// word "charset" in any case. Every name that browsers read as Windows-1252
// counts: "windows-1252", "iso-8859-1", "us-ascii", "latin1", "cp1252" and
// the rest, with blanks around it. Numeric character references in the
// attribute's value ("windows-&#49;&#50;&#53;&#50;", as a conversion of the
// tags writes it) count as the characters they stand for, as they do for a
// browser's parser.
bool DeclaresWindows1252(QStringView text);

} // namespace quillaby
