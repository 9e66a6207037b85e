// The character set a web page declares for itself, for the window's text.
#pragma once

#include <QStringView>

namespace quillaby {

// True when the page's own declaration, found as FindPageCharset
// (convert/charset.h) finds it in the whole text (its <meta>, else its XML
// declaration), names Windows-1252 or one of the names browsers read as it
// ("iso-8859-1", "us-ascii", "latin1" and the rest).
bool DeclaresWindows1252(QStringView text);

} // namespace quillaby
