#include "window/savefile.h"

#include "convert/codepage.h"
#include "files/descriptor.h"
#include "files/overwrite.h"
#include "files/replacefile.h"
#include "window/pagecharset.h"
#include "window/platformerror.h"
#include "window/texts.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <optional>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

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

// Whether path names a file the user may write in a folder where they may
// not make a new one, so that it can only be written in place.
bool CanOnlyWriteInPlace(const QString& path) {
    const QByteArray file = QFile::encodeName(path);
    const QByteArray folder = QFile::encodeName(QFileInfo(path).absolutePath());
    struct stat info {};
    return ::stat(file.constData(), &info) == 0 && S_ISREG(info.st_mode) &&
           ::access(file.constData(), W_OK) == 0 && ::access(folder.constData(), W_OK) != 0 &&
           (errno == EACCES || errno == EPERM);
}

// Writes bytes over the file in place; it keeps its old content unless all of
// the new one is written, and a failure says which it holds, or what else.
void OverwriteInPlace(const std::string& name, const QString& shown, std::string_view bytes) {
    const files::TOverwriteResult result = files::OverwriteFile(name, bytes);
    if (result.Error == 0) {
        return;
    }
    const QString reason = SystemReason(result.Error);
    switch (result.Holds) {
    case files::THeld::OldContent:
        throw TPlatformError(StreamWriteKeptText(shown, reason).toStdString());
    case files::THeld::NewThenOld:
        throw TPlatformError(StreamWriteMixedText(shown, reason, result.NewBytes).toStdString());
    case files::THeld::Neither:
        throw TPlatformError(StreamWriteLostText(shown, reason).toStdString());
    }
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
    const std::string_view view(bytes.constData(), static_cast<std::size_t>(bytes.size()));
    const std::string name = QFile::encodeName(path).toStdString();
    bool writing = false;
    int writeError = 0;
    const files::TReplaceError replaced =
        files::ReplaceFile(name, files::TIfMissing::Create, [&](int fd) {
            writing = true;
            if (files::WriteAll(fd, view)) {
                return true;
            }
            writeError = errno;
            return false;
        });
    if (!replaced.Failed) {
        return;
    }
    const QString shown = QFileInfo(path).absoluteFilePath();
    if (!writing && CanOnlyWriteInPlace(path)) {
        OverwriteInPlace(name, shown, view);
        return;
    }
    const int error = replaced.Error != 0 ? replaced.Error : writeError;
    const QString reason = SystemReason(error);
    throw TPlatformError(
        (writing ? StreamWriteErrorText(shown, reason) : CannotCreateFileText(shown, reason))
            .toStdString());
}

} // namespace quillaby
