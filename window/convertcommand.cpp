#include "window/convertcommand.h"

#include <QByteArray>
#include <QStringDecoder>
#include <QStringView>

#include <algorithm>
#include <string>
#include <string_view>

namespace quillaby {

namespace {

// Characters per piece: small enough that each piece's UTF-8 and converted
// bytes stay in the processor's cache, which for a page of megabytes is
// several times faster than converting the whole text at each step.
constexpr qsizetype kPieceLength = 16 * 1024;

} // namespace

TPaneConversion ConvertPaneText(const QString& text, const TConvertOptions& options) {
    TReferenceEncoder encoder(options);
    QStringDecoder decoder(QStringDecoder::Utf8);
    TPaneConversion result;
    result.Converted.reserve(text.size() + text.size() / 8);
    std::string converted;
    converted.reserve(static_cast<std::size_t>(kPieceLength) * 3);
    const auto take = [&](QStringView piece) {
        const QByteArray utf8 = piece.toUtf8();
        converted.clear();
        encoder.Feed(std::string_view(utf8.constData(), static_cast<std::size_t>(utf8.size())),
                     converted);
        result.Converted += decoder.decode(
            QByteArrayView(converted.data(), static_cast<qsizetype>(converted.size())));
    };
    for (qsizetype at = 0; at < text.size();) {
        qsizetype length = std::min(kPieceLength, text.size() - at);
        if (at + length < text.size() && text.at(at + length - 1).isHighSurrogate()) {
            --length; // a surrogate pair stays whole
        }
        take(QStringView(text).mid(at, length));
        at += length;
    }
    converted.clear();
    encoder.Finish(converted);
    result.Converted +=
        decoder.decode(QByteArrayView(converted.data(), static_cast<qsizetype>(converted.size())));
    result.Consumed = encoder.Consumed();
    return result;
}

} // namespace quillaby
