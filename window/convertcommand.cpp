#include "window/convertcommand.h"

#include <QByteArray>

#include <string_view>

namespace quillaby {

TPaneConversion ConvertPaneText(const QString& text, const TConvertOptions& options) {
    const QByteArray utf8 = text.toUtf8();
    const TConvertResult result = ConvertToReferences(
        std::string_view(utf8.constData(), static_cast<std::size_t>(utf8.size())), options);
    return {
        QString::fromUtf8(result.Converted.data(), static_cast<qsizetype>(result.Converted.size())),
        result.Consumed};
}

} // namespace quillaby
