/*
 * Reads the files the user names into the upper pane. ReadFileBytes opens a file without blocking,
 * refuses anything but a regular file and reads at most one byte past a pane's worth.
 * DecodeFileText picks the encoding from the page's own byte-order mark or declaration, else reads
 * lenient UTF-8, and ReadTextFile then checks the decoded text against the pane's limits.
 * LoadFiles reads and decodes every path before it touches the pane, joins the texts, and replaces
 * the pane's contents in a single edit. Every refusal travels as a TPlatformError that carries the
 * sentence shown to the user.
 */
#include "window/openfile.h"

#include "convert/codepage.h"
#include "convert/transcode.h"
#include "convert/utf8.h"
#include "files/descriptor.h"
#include "window/panelimits.h"
#include "window/platformerror.h"
#include "window/textpane.h"
#include "window/texts.h"

#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <QTextCursor>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

namespace quillaby {

namespace {

QString FromUtf8(const std::string& utf8) {
    return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

// UTF-8, each byte that is not valid UTF-8 taken as a Windows-1252 character.
TFileText DecodeUtf8Leniently(std::string_view bytes) {
    TFileText decoded;
    std::string utf8;
    utf8.reserve(bytes.size() + 16);
    while (!bytes.empty()) {
        // Each invalid byte is replaced on its own, and the scan resumes right after it. For
        // "a\xE9b", where FindInvalidUtf8 reports position 1, "a" is copied, 0xE9 becomes "é",
        // InvalidBytes becomes 1, and "b" goes through on the next pass.
        const std::size_t bad = FindInvalidUtf8(bytes);
        if (bad == std::string_view::npos) {
            utf8 += bytes;
            break;
        }
        utf8 += bytes.substr(0, bad);
        AppendWindows1252AsUtf8(utf8, bytes.substr(bad, 1));
        ++decoded.InvalidBytes;
        bytes.remove_prefix(bad + 1);
    }
    decoded.Text = FromUtf8(utf8); // leaves out a byte-order mark
    return decoded;
}

[[noreturn]] void CannotOpen(const QString& path, const QString& reason) {
    throw TPlatformError(
        CannotOpenFileText(QFileInfo(path).absoluteFilePath(), reason).toStdString());
}

[[noreturn]] void CannotOpen(const QString& path, int error) {
    CannotOpen(path, SystemReason(error));
}

// The bytes of the regular file at path, at most kMostPaneLength of them.
QByteArray ReadFileBytes(const QString& path) {
    // Not blocking: a named pipe without a writer would hold the window up
    // before it is found not to be a regular file.
    const files::TUniqueFd fd(
        ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    // fstat runs on the opened descriptor rather than the path, so the checks describe the very
    // file that is read below.
    struct stat info {};
    if (!fd || ::fstat(fd.Get(), &info) != 0) {
        CannotOpen(path, errno);
    }
    // A folder is reported with the system's EISDIR reason; any other non-regular file (a device,
    // a pipe, a socket) gets a sentence of its own.
    if (S_ISDIR(info.st_mode)) {
        CannotOpen(path, EISDIR);
    }
    if (!S_ISREG(info.st_mode)) {
        CannotOpen(path, NotRegularFileText());
    }
    const auto tooLarge = [&](qsizetype size) {
        throw TPlatformError(
            FileTooLongText(QFileInfo(path).absoluteFilePath(), size).toStdString());
    };
    // The size fstat reports refuses a large file before the buffer is allocated. The read below
    // still catches a file that grew after this check.
    if (info.st_size > kMostPaneLength) {
        tooLarge(static_cast<qsizetype>(info.st_size));
    }
    // One byte more than a pane takes, to learn whether the file has grown.
    QByteArray bytes(kMostPaneLength + 1, Qt::Uninitialized);
    qsizetype got = 0;
    // Reads until end of file or until the buffer is full. A short read only means more may
    // follow, and an interrupted read is retried.
    while (got < bytes.size()) {
        const ssize_t read =
            ::read(fd.Get(), bytes.data() + got, static_cast<std::size_t>(bytes.size() - got));
        if (read < 0 && errno == EINTR) {
            continue;
        }
        if (read < 0) {
            CannotOpen(path, errno);
        }
        if (read == 0) {
            break;
        }
        got += read;
    }
    // Getting kMostPaneLength + 1 bytes means the file held more than a pane takes, whatever fstat
    // said.
    if (got > kMostPaneLength) {
        tooLarge(got);
    }
    bytes.truncate(got);
    return bytes;
}

} // namespace

TFileText DecodeFileText(QByteArrayView bytes, TMarkup markup) {
    const std::string_view view(bytes.data(), static_cast<std::size_t>(bytes.size()));
    // Only the first kPrescanLength bytes are searched for a declaration; the flag tells
    // FindPageCharset whether that prefix is the whole file.
    const TPageCharset page =
        FindPageCharset(view.substr(0, kPrescanLength), view.size() <= kPrescanLength, markup);
    // When no charset is found, the file is read as UTF-8.
    const TCharsetKind kind = page.Charset != nullptr ? page.Charset->Kind : TCharsetKind::Utf8;
    switch (kind) {
    case TCharsetKind::Utf16Le:
    case TCharsetKind::Utf16Be: {
        QStringDecoder decoder(kind == TCharsetKind::Utf16Le ? QStringDecoder::Utf16LE
                                                             : QStringDecoder::Utf16BE);
        // Skipping MarkLength bytes keeps the byte-order mark out of the text.
        return {decoder.decode(bytes.sliced(static_cast<qsizetype>(page.MarkLength))), 0};
    }
    case TCharsetKind::Windows1252: {
        std::string utf8;
        utf8.reserve(view.size() + view.size() / 4);
        // Each byte maps to a Windows-1252 character, so nothing here counts as invalid.
        AppendWindows1252AsUtf8(utf8, view);
        return {FromUtf8(utf8), 0};
    }
    case TCharsetKind::Other:
        // A charset iconv lacks, or bytes it fails to decode, fall through to the lenient UTF-8
        // reading at the end.
        if (IconvHas(page.Charset->IconvName)) {
            std::string utf8;
            TIconvDecoder decoder(page.Charset->IconvName);
            if (decoder.Decode(view, true, utf8).Status == TDecodeStatus::Ok) {
                return {FromUtf8(utf8), 0};
            }
        }
        break;
    case TCharsetKind::Utf8:
    case TCharsetKind::Replacement:
    case TCharsetKind::UserDefined:
        break;
    }
    return DecodeUtf8Leniently(view);
}

TFileText ReadTextFile(const QString& path) {
    // The byte cap in ReadFileBytes does not bound line or run lengths, so the decoded text is
    // measured again here.
    TFileText text =
        DecodeFileText(ReadFileBytes(path), MarkupOfName(QFile::encodeName(path).toStdString()));
    const QString refused =
        TooLongForPane(ExtentOf(text.Text), FileNamed(QFileInfo(path).absoluteFilePath()));
    if (!refused.isEmpty()) {
        throw TPlatformError(refused.toStdString());
    }
    return text;
}

TLoadedFiles LoadFiles(TTextPane& pane, const QStringList& paths) {
    TLoadedFiles loaded;
    QString text;
    bool any = false;
    for (const QString& path : paths) {
        TFileText file;
        try {
            file = ReadTextFile(path);
        } catch (const TPlatformError& error) {
            loaded.Unread << QString::fromUtf8(error.what());
            continue;
        }
        // A file that does not end in a line break gets CR LF before the next one, so each file
        // starts a line. "a" then "b" gives "a\r\nb"; "a\n" then "b" gives "a\nb".
        if (any && !text.endsWith(u'\n') && !text.endsWith(u'\r')) {
            text += QLatin1StringView("\r\n");
        }
        any = true;
        text += file.Text;
        if (file.InvalidBytes > 0) {
            loaded.Invalid << InvalidBytesText(QFileInfo(path).absoluteFilePath(),
                                               file.InvalidBytes);
        }
    }
    // When no file could be read, the pane keeps its text and Unread names every path.
    if (!any) {
        return loaded;
    }
    // Files that are each within the limits can exceed them together, so the joined text is
    // checked once more.
    const QString refused = TooLongForPane(ExtentOf(text), Tr(kTheFilesText));
    if (!refused.isEmpty()) {
        throw TPlatformError(refused.toStdString());
    }
    // A single insertText over a whole-document selection makes the replacement one undo step.
    QTextCursor cursor(pane.document());
    cursor.select(QTextCursor::Document);
    cursor.insertText(text);
    cursor.movePosition(QTextCursor::Start);
    pane.setTextCursor(cursor);
    return loaded;
}

} // namespace quillaby
