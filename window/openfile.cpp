#include "window/openfile.h"

#include "convert/codepage.h"
#include "convert/utf8.h"
#include "window/platformerror.h"
#include "window/textpane.h"

#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <QTextCursor>

#include <string>
#include <string_view>

namespace quillaby {

QString DecodeFileText(QByteArrayView bytes) {
    const std::string_view view(bytes.data(), static_cast<std::size_t>(bytes.size()));
    if (bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF")) {
        QStringDecoder decoder(bytes.startsWith("\xFF\xFE") ? QStringDecoder::Utf16LE
                                                            : QStringDecoder::Utf16BE);
        return decoder.decode(bytes.sliced(2));
    }
    if (FindInvalidUtf8(view) == std::string_view::npos) {
        return QString::fromUtf8(bytes); // leaves out a byte-order mark
    }
    std::string utf8;
    utf8.reserve(view.size() + view.size() / 4);
    AppendWindows1252AsUtf8(utf8, view);
    return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

QString ReadTextFile(const QString& path) {
    QFile file(path);
    if (QFileInfo(path).isDir() || !file.open(QIODevice::ReadOnly)) {
        throw TPlatformError(
            ("Cannot open file " + QFileInfo(path).absoluteFilePath()).toStdString());
    }
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        throw TPlatformError(
            ("Cannot open file " + QFileInfo(path).absoluteFilePath()).toStdString());
    }
    return DecodeFileText(bytes);
}

void LoadFiles(TTextPane& pane, const QStringList& paths) {
    if (paths.isEmpty()) {
        return;
    }
    QString text;
    for (const QString& path : paths) {
        if (!text.isEmpty() && !text.endsWith(u'\n') && !text.endsWith(u'\r')) {
            text += QLatin1StringView("\r\n");
        }
        text += ReadTextFile(path);
    }
    QTextCursor cursor(pane.document());
    cursor.select(QTextCursor::Document);
    cursor.insertText(text);
    cursor.movePosition(QTextCursor::Start);
    pane.setTextCursor(cursor);
}

} // namespace quillaby
