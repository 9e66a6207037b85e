#include "window/savefile.h"

#include "convert/codepage.h"
#include "window/platformerror.h"

#include <QFileInfo>
#include <QSaveFile>

#include <string>
#include <string_view>

namespace quillaby {

namespace {

QByteArray WithCrLf(const QByteArray& utf8) {
    QByteArray out;
    out.reserve(utf8.size() + utf8.size() / 32 + 2);
    for (qsizetype i = 0; i < utf8.size(); ++i) {
        const char c = utf8[i];
        if (c == '\r') {
            if (i + 1 < utf8.size() && utf8[i + 1] == '\n') {
                ++i;
            }
            out += "\r\n";
        } else if (c == '\n') {
            out += "\r\n";
        } else {
            out += c;
        }
    }
    return out;
}

} // namespace

QByteArray SavedBytes(const QString& text) {
    const QByteArray utf8 = WithCrLf(text.toUtf8());
    std::string narrow;
    narrow.reserve(static_cast<std::size_t>(utf8.size()));
    const std::string_view view(utf8.constData(), static_cast<std::size_t>(utf8.size()));
    if (AppendUtf8AsWindows1252(narrow, view) != std::string::npos) {
        return utf8;
    }
    return QByteArray(narrow.data(), static_cast<qsizetype>(narrow.size()));
}

void SaveTextToFile(const QString& path, const QString& text) {
    const QByteArray bytes = SavedBytes(text);
    QSaveFile file(path);
    // A file the user may write in a folder they may not is still saved,
    // written in place, as no new file can be made beside it.
    file.setDirectWriteFallback(true);
    if (!file.open(QIODevice::WriteOnly)) {
        throw TPlatformError(
            ("Cannot create file " + QFileInfo(path).absoluteFilePath()).toStdString());
    }
    if (file.write(bytes) != bytes.size() || !file.commit()) {
        file.cancelWriting();
        throw TPlatformError("Stream write error");
    }
}

} // namespace quillaby
