#include "cli/pages.h"

#include "convert/ascii.h"
#include "files/descriptor.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <dirent.h>
#include <fcntl.h>
#include <linux/openat2.h>
#include <memory>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace quillaby::cli {

namespace {

using files::TUniqueFd;

bool EndsWithIgnoringCase(std::string_view name, std::string_view suffix) {
    return name.size() > suffix.size() &&
           std::equal(suffix.begin(), suffix.end(),
                      name.end() - static_cast<std::ptrdiff_t>(suffix.size()),
                      [](char a, char b) { return a == ascii::ToLower(b); });
}

// Whether c is in the set that pattern begins with, just after its "[";
// consumed gets the length of the set and its "]". False with consumed 0
// when the set is not closed, and the "[" is then an ordinary character.
bool InSet(std::string_view pattern, char c, std::size_t& consumed) {
    std::size_t i = 0;
    const bool negated = i < pattern.size() && (pattern[i] == '!' || pattern[i] == '^');
    if (negated) {
        ++i;
    }
    bool found = false;
    for (bool first = true; i < pattern.size(); first = false) {
        if (pattern[i] == ']' && !first) {
            consumed = i + 1;
            return found != negated && c != '/';
        }
        if (pattern[i] == '\\' && i + 1 < pattern.size()) {
            ++i;
        }
        char low = pattern[i++];
        char high = low;
        if (i + 1 < pattern.size() && pattern[i] == '-' && pattern[i + 1] != ']') {
            high =
                pattern[i + 1] == '\\' && i + 2 < pattern.size() ? pattern[i + 2] : pattern[i + 1];
            i += pattern[i + 1] == '\\' ? 3 : 2;
        }
        found = found || (low <= c && c <= high);
    }
    consumed = 0;
    return false;
}

// Whether text matches pattern whole, with the wildcards of MatchesPattern.
bool Wild(std::string_view pattern, std::string_view text) {
    while (!pattern.empty()) {
        if (pattern[0] == '*') {
            const bool anything = pattern.size() > 1 && pattern[1] == '*';
            while (!pattern.empty() && pattern[0] == '*') {
                pattern.remove_prefix(1);
            }
            for (std::size_t i = 0;; ++i) {
                if (Wild(pattern, text.substr(i))) {
                    return true;
                }
                if (i == text.size() || (!anything && text[i] == '/')) {
                    return false;
                }
            }
        }
        if (text.empty()) {
            return false;
        }
        std::size_t consumed = 1;
        if (pattern[0] == '?') {
            if (text[0] == '/') {
                return false;
            }
        } else if (pattern[0] == '[' && InSet(pattern.substr(1), text[0], consumed)) {
            ++consumed;
        } else if (pattern[0] == '[' && consumed != 0) {
            return false;
        } else {
            if (pattern[0] == '\\' && pattern.size() > 1) {
                pattern.remove_prefix(1);
            }
            consumed = 1;
            if (pattern[0] != text[0]) {
                return false;
            }
        }
        pattern.remove_prefix(consumed);
        text.remove_prefix(1);
    }
    return text.empty();
}

struct TCloseDir {
    void operator()(DIR* dir) const { ::closedir(dir); }
};

// The folders from the directory walked down to the one being read, each
// with its identity and, while there is room, its descriptor.
class TFolderChain {
public:
    // Opens the directory given (following a link: the user named it).
    bool Start(const std::string& directory) {
        return Push("", TUniqueFd(::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)));
    }

    // Opens the folder name in the deepest one and makes it the deepest.
    bool Enter(const std::string& name) {
        const int parent = Fd(levels_.size() - 1);
        return parent >= 0 && Push(name, OpenIn(parent, name));
    }

    void Leave() { levels_.pop_back(); }

    int Root() const { return levels_.front().Fd.Get(); }

    // The descriptor of the folder at depth, opened again from the nearest
    // ancestor still open where it was closed; -1 with errno set when that
    // fails, and ESTALE when another folder stands there now.
    int Fd(std::size_t depth) {
        std::size_t open = depth;
        while (!levels_[open].Fd) {
            --open; // the directory given always stays open
        }
        for (std::size_t k = open + 1; k <= depth; ++k) {
            TLevel& level = levels_[k];
            TUniqueFd fd = OpenIn(levels_[k - 1].Fd.Get(), level.Name);
            struct stat info {};
            if (!fd || ::fstat(fd.Get(), &info) != 0) {
                return -1;
            }
            if (info.st_dev != level.Device || info.st_ino != level.Inode) {
                errno = ESTALE;
                return -1;
            }
            level.Fd = std::move(fd);
            Trim(k);
        }
        return levels_[depth].Fd.Get();
    }

private:
    struct TLevel {
        std::string Name;
        dev_t Device;
        ino_t Inode;
        TUniqueFd Fd;
    };

    static TUniqueFd OpenIn(int parent, const std::string& name) {
        return TUniqueFd(
            ::openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    }

    bool Push(const std::string& name, TUniqueFd fd) {
        struct stat info {};
        if (!fd || ::fstat(fd.Get(), &info) != 0) {
            return false;
        }
        levels_.push_back({name, info.st_dev, info.st_ino, std::move(fd)});
        Trim(levels_.size() - 1);
        return true;
    }

    // Closes the folders above depth that leave no room, the directory given
    // aside.
    void Trim(std::size_t depth) {
        for (std::size_t k = 1; k + kMaxOpenFolders - 1 <= depth; ++k) {
            levels_[k].Fd.Close();
        }
    }

    std::vector<TLevel> levels_;
};

// Opens path beneath the folder at root: no ".." past it, no absolute link,
// no link that leads out of it; EXDEV when the path would.
TUniqueFd OpenBeneath(int root, const std::string& path, int flags) {
    open_how how{};
    how.flags = static_cast<std::uint64_t>(flags);
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;
    return TUniqueFd(static_cast<int>(
        ::syscall(SYS_openat2, root, path.empty() ? "." : path.c_str(), &how, sizeof how)));
}

class TWalk {
public:
    TWalk(const std::string& root, const TPageFilter& filter, bool followLinks,
          TPageVisitor& visitor)
        : root_(root), filter_(filter), followLinks_(followLinks), visitor_(visitor) {}

    void Run() {
        if (!chain_.Start(root_)) {
            CannotOpen(root_);
            return;
        }
        Folder(root_, 0);
    }

private:
    struct TEntry {
        std::string Name;
        unsigned char Type;
        std::string Key; // the name, and a "/" after a folder's
    };

    // Reads the folder at depth, the deepest of the chain, whose path is
    // path, then takes its entries in order.
    void Folder(const std::string& path, std::size_t depth) {
        std::vector<TEntry> entries;
        if (!List(path, depth, entries)) {
            return;
        }
        const std::string prefix = path.ends_with('/') ? path : path + '/';
        for (const TEntry& entry : entries) {
            if (!Entry(path, depth, entry, prefix + entry.Name)) {
                return; // the folder is no longer there
            }
        }
    }

    // The path under the directory given, "" for the directory itself.
    std::string_view Relative(std::string_view path) const {
        if (path.size() <= root_.size()) {
            return {};
        }
        return path.substr(root_.ends_with('/') ? root_.size() : root_.size() + 1);
    }

    bool List(const std::string& path, std::size_t depth, std::vector<TEntry>& entries) {
        const int fd = chain_.Fd(depth);
        if (fd < 0) {
            CannotOpen(path);
            return false;
        }
        // A copy of the descriptor, which the stream closes; the folder needs
        // no search permission to be listed.
        TUniqueFd listed(::fcntl(fd, F_DUPFD_CLOEXEC, 0));
        const std::unique_ptr<DIR, TCloseDir> dir(listed && ::lseek(listed.Get(), 0, SEEK_SET) == 0
                                                      ? ::fdopendir(listed.Get())
                                                      : nullptr);
        if (!dir) {
            visitor_.Error({path, "cannot list", errno});
            return false;
        }
        listed.Release(); // the stream closes it
        for (;;) {
            errno = 0;
            const dirent* entry = ::readdir(dir.get());
            if (entry == nullptr) {
                if (errno != 0) {
                    visitor_.Error({path, "cannot list", errno});
                    return false;
                }
                break;
            }
            const std::string_view name = entry->d_name;
            if (name == "." || name == "..") {
                continue;
            }
            unsigned char type = entry->d_type;
            if (type == DT_UNKNOWN) {
                struct stat info {};
                if (::fstatat(fd, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0) {
                    const std::string prefix = path.ends_with('/') ? path : path + '/';
                    visitor_.Error({prefix + entry->d_name, "cannot look at", errno});
                    continue;
                }
                type = IFTODT(info.st_mode);
            }
            std::string key(name);
            if (type == DT_DIR) {
                key += '/';
            }
            entries.push_back({std::string(name), type, std::move(key)});
        }
        std::sort(entries.begin(), entries.end(),
                  [](const TEntry& a, const TEntry& b) { return a.Key < b.Key; });
        return true;
    }

    // Takes one entry of the folder at depth; false when that folder cannot
    // be opened again.
    bool Entry(const std::string& folder, std::size_t depth, const TEntry& entry,
               const std::string& path) {
        const std::string_view relative = Relative(path);
        if (Excluded(relative, entry.Type == DT_DIR)) {
            return true;
        }
        if (entry.Type == DT_DIR) {
            if (!chain_.Enter(entry.Name)) {
                return CannotOpen(path);
            }
            Folder(path, depth + 1);
            chain_.Leave();
            return true;
        }
        if (!IsPageName(entry.Name) && !Included(relative)) {
            return true;
        }
        if (entry.Type == DT_REG) {
            const int fd = chain_.Fd(depth);
            if (fd < 0) {
                CannotOpen(folder);
                return false;
            }
            visitor_.Page({fd, entry.Name, path, folder});
        } else if (entry.Type == DT_LNK) {
            if (followLinks_) {
                return Follow(folder, depth, entry.Name, path);
            }
            visitor_.LinkLeftAlone(path);
        }
        return true;
    }

    // Follows the link name in the folder at depth to the file it leads to,
    // every folder on the way opened beneath the directory given; false when
    // the folder at depth cannot be opened again.
    bool Follow(const std::string& folder, std::size_t depth, const std::string& link,
                const std::string& path) {
        int fd = chain_.Fd(depth);
        if (fd < 0) {
            CannotOpen(folder);
            return false;
        }
        std::string under(Relative(folder)); // the folder of name, under the directory given
        std::string name = link;
        TUniqueFd opened;
        for (int hops = 0;; ++hops) {
            struct stat info {};
            if (::fstatat(fd, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
                visitor_.Error({path, "cannot follow link", errno});
                return true;
            }
            if (S_ISDIR(info.st_mode) || (!S_ISREG(info.st_mode) && !S_ISLNK(info.st_mode))) {
                return true; // a link to a folder is not followed
            }
            if (S_ISREG(info.st_mode)) {
                break;
            }
            if (hops == 40) {
                visitor_.Error({path, "cannot follow link", ELOOP});
                return true;
            }
            std::string target(4096, '\0');
            const ssize_t length = ::readlinkat(fd, name.c_str(), target.data(), target.size());
            if (length < 0 || static_cast<std::size_t>(length) == target.size()) {
                visitor_.Error({path, "cannot read link", length < 0 ? errno : ENAMETOOLONG});
                return true;
            }
            target.resize(static_cast<std::size_t>(length));
            if (target.starts_with('/')) {
                LeadsOut(path);
                return true;
            }
            const std::string joined = under.empty() ? target : under + '/' + target;
            const std::size_t slash = joined.rfind('/');
            name = slash == std::string::npos ? joined : joined.substr(slash + 1);
            under = slash == std::string::npos ? "" : joined.substr(0, slash);
            if (name.empty() || name == "." || name == "..") {
                return true; // a folder
            }
            opened = OpenBeneath(chain_.Root(), under, O_PATH | O_DIRECTORY | O_CLOEXEC);
            if (!opened) {
                if (errno == EXDEV) {
                    LeadsOut(path);
                } else {
                    visitor_.Error({path, "cannot follow link", errno});
                }
                return true;
            }
            fd = opened.Get();
        }
        const std::string targetFolder = under.empty() ? root_ : Join(root_, under);
        visitor_.Page({fd, name, path, targetFolder});
        return true;
    }

    // Reports a folder that cannot be opened, by errno; one that is no
    // longer the folder the walk listed (ESTALE) is named so. False then.
    bool CannotOpen(const std::string& path) {
        const int error = errno;
        if (error == ESTALE) {
            visitor_.Error({path, "cannot open folder again: another one has taken its place", 0});
        } else {
            visitor_.Error({path, "cannot open folder", error});
        }
        return error != ESTALE;
    }

    void LeadsOut(const std::string& path) {
        visitor_.Error({path, "leads out of " + root_ + "; not followed", 0});
    }

    static std::string Join(const std::string& folder, const std::string& name) {
        return folder.ends_with('/') ? folder + name : folder + '/' + name;
    }

    bool Excluded(std::string_view relative, bool directory) const {
        return std::any_of(filter_.Exclude.begin(), filter_.Exclude.end(),
                           [&](const std::string& pattern) {
                               return MatchesPattern(pattern, relative, directory);
                           });
    }

    bool Included(std::string_view relative) const {
        return std::any_of(
            filter_.Include.begin(), filter_.Include.end(),
            [&](const std::string& pattern) { return MatchesPattern(pattern, relative, false); });
    }

    const std::string& root_;
    const TPageFilter& filter_;
    const bool followLinks_;
    TPageVisitor& visitor_;
    TFolderChain chain_;
};

} // namespace

bool IsPageName(std::string_view name) {
    return EndsWithIgnoringCase(name, ".html") || EndsWithIgnoringCase(name, ".htm") ||
           EndsWithIgnoringCase(name, ".xhtml");
}

bool MatchesPattern(std::string_view pattern, std::string_view relative, bool directory) {
    if (pattern.ends_with('/')) {
        if (!directory) {
            return false;
        }
        pattern.remove_suffix(1);
    }
    const bool anchored = pattern.starts_with('/');
    if (anchored) {
        pattern.remove_prefix(1);
    }
    if (pattern.ends_with("/***")) {
        // The directory and everything in it.
        const std::string base(pattern.substr(0, pattern.size() - 4));
        const std::string from = anchored ? "/" : "";
        return MatchesPattern(from + base + "/", relative, directory) ||
               MatchesPattern(from + base + "/**", relative, directory);
    }
    if (pattern.find('/') == std::string_view::npos &&
        pattern.find("**") == std::string_view::npos) {
        const std::size_t slash = relative.rfind('/');
        return Wild(pattern, anchored || slash == std::string_view::npos
                                 ? relative
                                 : relative.substr(slash + 1));
    }
    if (Wild(pattern, relative) ||
        (pattern.starts_with("**/") && Wild(pattern.substr(3), relative))) {
        return true;
    }
    for (std::size_t slash = relative.find('/'); !anchored && slash != std::string_view::npos;
         slash = relative.find('/', slash + 1)) {
        if (Wild(pattern, relative.substr(slash + 1))) {
            return true;
        }
    }
    return false;
}

void WalkPages(const std::string& directory, const TPageFilter& filter, bool followLinks,
               TPageVisitor& visitor) {
    TWalk(directory, filter, followLinks, visitor).Run();
}

} // namespace quillaby::cli
