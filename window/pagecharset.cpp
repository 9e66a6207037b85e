/*
 * Reports whether the declaration that FindPageCharset finds in the window's text, read as HTML
 * and as the whole text, is of the Windows-1252 kind.
 */
#include "window/pagecharset.h"

#include "convert/charset.h"

#include <QByteArray>

#include <string_view>

namespace quillaby {

bool DeclaresWindows1252(QStringView text) {
    const QByteArray utf8 = text.toUtf8();
    const TPageCharset declared =
        FindPageCharset(std::string_view(utf8.constData(), static_cast<std::size_t>(utf8.size())),
                        true, TMarkup::Html);
    return declared.Charset != nullptr && declared.Charset->Kind == TCharsetKind::Windows1252;
}

} // namespace quillaby
