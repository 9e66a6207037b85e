#include "window/savefile.h"

#include "convert/codepage.h"
#include "window/pagecharset.h"
#include "window/platformerror.h"

#include <QFileInfo>
#include <QSaveFile>

#include <optional>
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

// The Windows-1252 bytes of UTF-8 text, or nothing when a character does not
// fit that code page.
std::optional<QByteArray> AsWindows1252(const QByteArray& utf8) {
    std::string narrow;
    narrow.reserve(static_cast<std::size_t>(utf8.size()));
    const std::string_view view(utf8.constData(), static_cast<std::size_t>(utf8.size()));
    if (AppendUtf8AsWindows1252(narrow, view) != std::string::npos) {
        return std::nullopt;
    }
    return QByteArray(narrow.data(), static_cast<qsizetype>(narrow.size()));
}

} // namespace

QString TextToSave(const QString& paneText, const QString& countLine) {
    if (countLine.isEmpty()) {
        return paneText;
    }
    QStringView kept(paneText);
    if (kept.endsWith(QLatin1StringView("\r\n"))) {
        kept.chop(2);
    }
    if (!kept.endsWith(countLine)) {
        return paneText;
    }
    kept.chop(countLine.size());
    if (!kept.isEmpty() && !kept.endsWith(u'\n')) {
        return paneText; // the count is the end of a longer line
    }
    return kept.toString();
}

QByteArray SavedBytes(const QString& text) {
    QByteArray utf8 = WithCrLf(text.toUtf8());
    if (DeclaresWindows1252(text)) {
        if (std::optional<QByteArray> narrow = AsWindows1252(utf8)) {
            return *std::move(narrow);
        }
    }
    return utf8;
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
