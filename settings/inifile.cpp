#include "settings/inifile.h"

#include <cerrno>
#include <charconv>
#include <climits>
#include <cstdint>
#include <fcntl.h>
#include <filesystem>
#include <random>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace quillaby {

namespace {

constexpr std::string_view Utf8Bom = "\xEF\xBB\xBF";

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

std::string_view TrimBlanks(std::string_view text) {
    while (!text.empty() && IsBlank(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && IsBlank(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

char LowerAscii(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool SameName(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (LowerAscii(a[i]) != LowerAscii(b[i])) {
            return false;
        }
    }
    return true;
}

bool IsQuote(char c) {
    return c == '"' || c == '\'';
}

bool IsQuoted(std::string_view value) {
    return value.size() >= 2 && IsQuote(value.front()) && value.front() == value.back();
}

// One line of the file, as offsets into the text.
struct TLine {
    enum class TKind { Other, Section, Key };
    TKind Kind = TKind::Other;
    std::size_t Begin = 0;      // first byte of the line
    std::size_t ContentEnd = 0; // before the line end (CR LF or LF)
    std::size_t End = 0;        // after the line end
    std::string_view Name;      // section or key name, trimmed
    std::size_t ValueBegin = 0; // the value as written, quotes included
    std::size_t ValueEnd = 0;
};

TLine ClassifyLine(std::string_view text, std::size_t begin, std::size_t contentEnd,
                   std::size_t end) {
    TLine line;
    line.Begin = begin;
    line.ContentEnd = contentEnd;
    line.End = end;
    const std::string_view content = text.substr(begin, contentEnd - begin);
    const std::string_view trimmed = TrimBlanks(content);
    if (trimmed.empty() || trimmed.front() == ';' || trimmed.front() == '#') {
        return line;
    }
    if (trimmed.front() == '[') {
        std::string_view name = trimmed.substr(1);
        name = name.substr(0, name.find(']'));
        line.Kind = TLine::TKind::Section;
        line.Name = TrimBlanks(name);
        return line;
    }
    const std::size_t equals = content.find('=');
    if (equals == std::string_view::npos) {
        return line;
    }
    line.Name = TrimBlanks(content.substr(0, equals));
    if (line.Name.empty()) {
        return line;
    }
    line.Kind = TLine::TKind::Key;
    std::string_view rest = content.substr(equals + 1);
    std::size_t lead = 0;
    while (lead < rest.size() && IsBlank(rest[lead])) {
        ++lead;
    }
    const std::string_view value = TrimBlanks(rest);
    if (value.empty()) {
        // An empty value: the blanks after "=" are replaced along with it.
        line.ValueBegin = begin + equals + 1;
        line.ValueEnd = contentEnd;
    } else {
        line.ValueBegin = begin + equals + 1 + lead;
        line.ValueEnd = line.ValueBegin + value.size();
    }
    return line;
}

// Calls visit(line) for every line of text, in order, until visit returns false.
template <typename TVisit> void ForEachLine(std::string_view text, TVisit&& visit) {
    std::size_t at = text.starts_with(Utf8Bom) ? Utf8Bom.size() : 0;
    while (at < text.size()) {
        const std::size_t newline = text.find('\n', at);
        std::size_t contentEnd;
        std::size_t end;
        if (newline == std::string_view::npos) {
            contentEnd = text.size();
            end = text.size();
        } else {
            contentEnd = (newline > at && text[newline - 1] == '\r') ? newline - 1 : newline;
            end = newline + 1;
        }
        if (!visit(ClassifyLine(text, at, contentEnd, end))) {
            return;
        }
        at = end;
    }
}

// Where a key stands in the text, or would go.
struct TKeyPlace {
    bool SectionFound = false;
    bool KeyFound = false;
    TLine Key;              // when KeyFound
    std::size_t InsertAt{}; // when SectionFound and not KeyFound
    bool InsertNeedsBreak{};
};

TKeyPlace FindKey(std::string_view text, std::string_view section, std::string_view key) {
    TKeyPlace place;
    bool inSection = false;
    ForEachLine(text, [&](const TLine& line) {
        if (line.Kind == TLine::TKind::Section) {
            if (inSection) {
                return false; // the end of the first section of that name
            }
            if (SameName(line.Name, section)) {
                inSection = true;
                place.SectionFound = true;
                place.InsertAt = line.End;
                place.InsertNeedsBreak = line.End == line.ContentEnd;
            }
            return true;
        }
        if (inSection && line.Kind == TLine::TKind::Key) {
            if (SameName(line.Name, key)) {
                place.KeyFound = true;
                place.Key = line;
                return false;
            }
            place.InsertAt = line.End;
            place.InsertNeedsBreak = line.End == line.ContentEnd;
        }
        return true;
    });
    return place;
}

// The line end for lines added to text: LF when the first line ends in LF
// alone, else CR LF.
std::string_view LineEndFor(std::string_view text) {
    const std::size_t newline = text.find('\n');
    if (newline != std::string_view::npos && (newline == 0 || text[newline - 1] != '\r')) {
        return "\n";
    }
    return "\r\n";
}

std::string EncodeValue(std::string_view value) {
    if (!value.empty() && (IsBlank(value.front()) || IsBlank(value.back()) || IsQuoted(value))) {
        std::string quoted;
        quoted.reserve(value.size() + 2);
        quoted += '"';
        quoted += value;
        quoted += '"';
        return quoted;
    }
    return std::string(value);
}

} // namespace

bool IsValidIniName(std::string_view name) {
    if (name.empty() || IsBlank(name.front()) || IsBlank(name.back())) {
        return false;
    }
    if (name.front() == '[' || name.front() == ';' || name.front() == '#') {
        return false;
    }
    return name.find_first_of("\r\n=]") == std::string_view::npos;
}

bool IsValidIniValue(std::string_view value) {
    return value.find_first_of("\r\n") == std::string_view::npos;
}

std::optional<std::string> TIniDocument::Read(std::string_view section,
                                              std::string_view key) const {
    const TKeyPlace place = FindKey(text_, section, key);
    if (!place.KeyFound) {
        return std::nullopt;
    }
    std::string_view value(text_.data() + place.Key.ValueBegin,
                           place.Key.ValueEnd - place.Key.ValueBegin);
    value = TrimBlanks(value);
    if (IsQuoted(value)) {
        value = value.substr(1, value.size() - 2);
    }
    return std::string(value.substr(0, MaxIniValueLength));
}

void TIniDocument::Write(std::string_view section, std::string_view key, std::string_view value) {
    if (!IsValidIniName(section) || !IsValidIniName(key) || !IsValidIniValue(value)) {
        throw std::invalid_argument("not a writable initialization-file key or value");
    }
    const std::string encoded = EncodeValue(value);
    const TKeyPlace place = FindKey(text_, section, key);
    if (place.KeyFound) {
        text_.replace(place.Key.ValueBegin, place.Key.ValueEnd - place.Key.ValueBegin, encoded);
        return;
    }
    const std::string lineEnd(LineEndFor(text_));
    std::string added;
    // A break added to a last line that ends in a lone CR is CR LF, so that
    // the CR stays part of the line.
    const auto breakAfter = [&](std::size_t at) {
        return at > 0 && text_[at - 1] == '\r' ? std::string("\r\n") : lineEnd;
    };
    if (place.SectionFound) {
        if (place.InsertNeedsBreak) {
            added += breakAfter(place.InsertAt);
        }
        added.append(key).append("=").append(encoded).append(lineEnd);
        text_.insert(place.InsertAt, added);
        return;
    }
    if (!text_.empty() && text_.back() != '\n' && text_ != Utf8Bom) {
        added += breakAfter(text_.size());
    }
    added.append("[").append(section).append("]").append(lineEnd);
    added.append(key).append("=").append(encoded).append(lineEnd);
    text_ += added;
}

int ParseIniInteger(std::string_view text, int fallback) {
    const auto parse = [&](std::string_view digits, int base, bool allowMinus) -> int {
        if (digits.empty() || digits.front() == '+' || (!allowMinus && digits.front() == '-')) {
            return fallback;
        }
        std::int64_t value = 0;
        const char* end = digits.data() + digits.size();
        const auto result = std::from_chars(digits.data(), end, value, base);
        if (result.ec != std::errc() || result.ptr != end || value < INT_MIN || value > INT_MAX) {
            return fallback;
        }
        return static_cast<int>(value);
    };
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        return parse(text.substr(2), 16, false);
    }
    if (!text.empty() && text.front() == '$') {
        return parse(text.substr(1), 16, false);
    }
    if (!text.empty() && text.front() == '+') {
        return parse(text.substr(1), 10, false);
    }
    return parse(text, 10, true);
}

TIniWriteError::TIniWriteError(const std::string& path)
    : std::runtime_error("Unable to write to " + path), path_(path) {}

namespace {

// An open file descriptor, closed when it goes.
class TFileHandle {
public:
    explicit TFileHandle(int fd) : fd_(fd) {}
    TFileHandle(const TFileHandle&) = delete;
    TFileHandle& operator=(const TFileHandle&) = delete;
    ~TFileHandle() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    int Get() const { return fd_; }
    // Closes now; false when closing reports an error.
    bool Close() {
        const int fd = fd_;
        fd_ = -1;
        return ::close(fd) == 0;
    }

private:
    int fd_;
};

enum class TReadOutcome { Read, Missing, Failed };

// Reads the whole regular file at path into text.
TReadOutcome ReadWholeFile(const std::string& path, std::string& text, struct stat& info) {
    text.clear();
    // Non-blocking, so that a named pipe in the file's place cannot hold the
    // window up; it is then turned away as not a regular file.
    TFileHandle file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (file.Get() < 0) {
        return errno == ENOENT ? TReadOutcome::Missing : TReadOutcome::Failed;
    }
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

bool WriteAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t put = ::write(fd, bytes.data(), bytes.size());
        if (put < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(put));
    }
    return true;
}

// Creates a new file beside target, with a name no other file has. The
// permissions given are narrowed by the umask, as for any new file.
int CreateFileBeside(const std::string& target, mode_t permissions, std::string& created) {
    static std::mt19937_64 generator{std::random_device{}()};
    for (int attempt = 0; attempt < 100; ++attempt) {
        created = target + "." + std::to_string(generator() % 100000000) + ".tmp";
        const int fd =
            ::open(created.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, permissions);
        if (fd >= 0 || errno != EEXIST) {
            return fd;
        }
    }
    return -1;
}

// Puts text in place of the file at target in one step. False on any failure,
// with target unchanged and nothing left behind.
bool ReplaceFile(const std::string& target, std::string_view text, const struct stat* old) {
    std::string temporary;
    TFileHandle file(CreateFileBeside(target, old ? 0600 : 0666, temporary));
    if (file.Get() < 0) {
        return false;
    }
    bool ok = true;
    if (old) {
        ok = ::fchmod(file.Get(), old->st_mode & 07777) == 0;
        if (ok && (old->st_uid != ::geteuid() || old->st_gid != ::getegid())) {
            // Keeps the owner where this user may; a failure changes nothing else.
            [[maybe_unused]] const int ignored = ::fchown(file.Get(), old->st_uid, old->st_gid);
        }
    }
    ok = ok && WriteAll(file.Get(), text) && ::fsync(file.Get()) == 0;
    ok = file.Close() && ok;
    ok = ok && ::rename(temporary.c_str(), target.c_str()) == 0;
    if (!ok) {
        ::unlink(temporary.c_str());
        return false;
    }
    // Makes the rename itself last; the file is in place whatever this gives.
    const std::string folder = std::filesystem::path(target).parent_path().string();
    TFileHandle directory(::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_CLOEXEC));
    if (directory.Get() >= 0) {
        ::fsync(directory.Get());
    }
    return true;
}

} // namespace

TIniFile::TIniFile(std::string_view path) {
    std::error_code error;
    std::filesystem::path absolute = std::filesystem::absolute(std::filesystem::path(path), error);
    path_ = error ? std::string(path) : absolute.lexically_normal().string();
}

const TIniDocument& TIniFile::Loaded() {
    if (!loaded_) {
        std::string text;
        struct stat info {};
        if (ReadWholeFile(path_, text, info) != TReadOutcome::Read) {
            text.clear();
        }
        loaded_.emplace(std::move(text));
        for (const TPendingWrite& write : pending_) {
            loaded_->Write(write.Section, write.Key, write.Value);
        }
    }
    return *loaded_;
}

std::string TIniFile::ReadString(std::string_view section, std::string_view key,
                                 std::string_view fallback) {
    std::optional<std::string> value = Loaded().Read(section, key);
    return value ? std::move(*value) : std::string(fallback);
}

int TIniFile::ReadInteger(std::string_view section, std::string_view key, int fallback) {
    const std::optional<std::string> value = Loaded().Read(section, key);
    return value ? ParseIniInteger(*value, fallback) : fallback;
}

bool TIniFile::ReadBool(std::string_view section, std::string_view key, bool fallback) {
    return ReadInteger(section, key, fallback ? 1 : 0) != 0;
}

void TIniFile::WriteString(std::string_view section, std::string_view key, std::string_view value) {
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
    // A link is followed, so that the file it names is replaced (or made, for
    // a link to a file not there yet), not the link.
    std::filesystem::path linked = path_;
    std::error_code error;
    for (int hops = 0; hops < 40 && std::filesystem::is_symlink(linked, error); ++hops) {
        const std::filesystem::path to = std::filesystem::read_symlink(linked, error);
        if (error) {
            break;
        }
        linked = to.is_absolute() ? to : linked.parent_path() / to;
    }
    std::string target = std::filesystem::weakly_canonical(linked, error).string();
    if (error || target.empty()) {
        target = path_;
    }

    std::string text;
    struct stat old {};
    const TReadOutcome outcome = ReadWholeFile(target, text, old);
    if (outcome == TReadOutcome::Failed) {
        throw TIniWriteError(path_); // replacing it would lose what it holds
    }
    const bool exists = outcome == TReadOutcome::Read;
    if (exists && ::access(target.c_str(), W_OK) != 0) {
        throw TIniWriteError(path_); // a read-only file stays as it is
    }
    TIniDocument document(std::move(text));
    for (const TPendingWrite& write : pending_) {
        document.Write(write.Section, write.Key, write.Value);
    }
    if (!ReplaceFile(target, document.Text(), exists ? &old : nullptr)) {
        throw TIniWriteError(path_);
    }
    pending_.clear();
    loaded_ = std::move(document);
}

} // namespace quillaby
