/*
 * Holds the file's path, a lazily loaded TIniDocument and the writes not yet on disk. Reads go
 * through Loaded, which reads the file once and replays the queued writes so reads see them; each
 * later write is queued and, once loaded, applied too. UpdateFile applies the same queue to a
 * fresh read of the disk, replaces the file, then drops the queue and keeps the written text as
 * loaded.
 */
#include "settings/inifile.h"

#include "files/descriptor.h"
#include "files/replacefile.h"

#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace quillaby {

TIniWriteError::TIniWriteError(const std::string& path)
    : std::runtime_error("Unable to write to " + path), path_(path) {}

namespace {

enum class TReadOutcome { Read, Missing, Failed };

// Reads the whole regular file at path into text.
TReadOutcome ReadWholeFile(const std::string& path, std::string& text) {
    text.clear();
    // Non-blocking, so that a named pipe in the file's place cannot hold the
    // window up; it is then turned away as not a regular file.
    const files::TUniqueFd file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (!file) {
        // Only ENOENT counts as missing; any other failure, such as a denied open, is Failed,
        // which UpdateFile refuses to overwrite.
        return errno == ENOENT ? TReadOutcome::Missing : TReadOutcome::Failed;
    }
    struct stat info {};
    if (::fstat(file.Get(), &info) != 0 || !S_ISREG(info.st_mode)) {
        return TReadOutcome::Failed;
    }
    char buffer[65536];
    for (;;) {
        const ssize_t got = ::read(file.Get(), buffer, sizeof buffer);
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            return TReadOutcome::Failed;
        }
        if (got == 0) {
            return TReadOutcome::Read;
        }
        text.append(buffer, static_cast<std::size_t>(got));
    }
}

} // namespace

TIniFile::TIniFile(std::string_view path) {
    std::error_code error;
    std::filesystem::path absolute = std::filesystem::absolute(std::filesystem::path(path), error);
    // lexically_normal folds "." and ".." without touching the disk, so "/a/./b/../c.ini" becomes
    // "/a/c.ini" and links are not resolved; when absolute fails, the path stays as given.
    path_ = error ? std::string(path) : absolute.lexically_normal().string();
}

const TIniDocument& TIniFile::Loaded() {
    if (!loaded_) {
        std::string text;
        if (ReadWholeFile(path_, text) != TReadOutcome::Read) {
            text.clear();
        }
        loaded_.emplace(std::move(text));
        // Writes queued before the first read are applied here; they passed validation in
        // WriteString, so Write does not throw on them.
        for (const TPendingWrite& write : pending_) {
            loaded_->Write(write.Section, write.Key, write.Value);
        }
    }
    return *loaded_;
}

int TIniFile::ReadInteger(std::string_view section, std::string_view key, int fallback) {
    const std::optional<std::string> value = Loaded().Read(section, key);
    return value ? ParseIniInteger(*value, fallback) : fallback;
}

bool TIniFile::ReadBool(std::string_view section, std::string_view key, bool fallback) {
    // Any nonzero integer reads true, such as "2" or "-1"; text that is no integer, like "yes",
    // gives fallback.
    return ReadInteger(section, key, fallback ? 1 : 0) != 0;
}

void TIniFile::WriteString(std::string_view section, std::string_view key, std::string_view value) {
    // Checking before queuing keeps an invalid entry out of pending_, where its replay would throw
    // from Loaded or UpdateFile.
    if (!IsValidIniName(section) || !IsValidIniName(key) || !IsValidIniValue(value)) {
        throw std::invalid_argument("not a writable initialization-file key or value");
    }
    pending_.push_back({std::string(section), std::string(key), std::string(value)});
    if (loaded_) {
        loaded_->Write(section, key, value);
    }
}

void TIniFile::WriteInteger(std::string_view section, std::string_view key, int value) {
    WriteString(section, key, std::to_string(value));
}

void TIniFile::WriteBool(std::string_view section, std::string_view key, bool value) {
    WriteString(section, key, value ? "1" : "0");
}

void TIniFile::UpdateFile() {
    if (pending_.empty()) {
        return;
    }
    // Opening follows a link as the replacement does, so the text read is
    // the text of the file replaced.
    std::string text;
    if (ReadWholeFile(path_, text) == TReadOutcome::Failed) {
        throw TIniWriteError(path_); // replacing it would lose what it holds
    }
    TIniDocument document(std::move(text));
    // Applied to the text just read rather than to loaded_, so lines changed on disk since the
    // first load are kept and only the queued keys change; in queue order, a later write of a key
    // wins.
    for (const TPendingWrite& write : pending_) {
        document.Write(write.Section, write.Key, write.Value);
    }
    const files::TReplaceError replaced =
        files::ReplaceFile(path_, files::TIfMissing::Create,
                           [&](int fd) { return files::WriteAll(fd, document.Text()); });
    if (replaced.Failed) {
        throw TIniWriteError(path_);
    }
    // Reached only after success; a throw above keeps the queue for another try.
    pending_.clear();
    loaded_ = std::move(document);
}

} // namespace quillaby
