#include "cli/pages.h"

#include "convert/ascii.h"
#include "files/descriptor.h"

#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <memory>
#include <sys/stat.h>

namespace quillaby::cli {

namespace {

bool EndsWithIgnoringCase(std::string_view name, std::string_view suffix) {
    return name.size() > suffix.size() &&
           std::equal(suffix.begin(), suffix.end(),
                      name.end() - static_cast<std::ptrdiff_t>(suffix.size()),
                      [](char a, char b) { return a == ascii::ToLower(b); });
}

struct TCloseDir {
    void operator()(DIR* dir) const { ::closedir(dir); }
};

class TWalk {
public:
    TWalk(const std::string& root, const TPageFilter& filter, std::vector<std::string>& pages,
          std::vector<TWalkError>& errors)
        : root_(root.ends_with('/') ? root.size() : root.size() + 1), filter_(filter),
          pages_(pages), errors_(errors) {}

    // Reads the directory name in parent, whose path is path. The directory
    // stays open while its subdirectories are read, so that they are opened
    // relative to it.
    void Directory(int parent, const char* name, const std::string& path, bool followLink) {
        files::TUniqueFd fd(::openat(
            parent, name, O_RDONLY | O_DIRECTORY | O_CLOEXEC | (followLink ? 0 : O_NOFOLLOW)));
        if (!fd) {
            Failed(path, errno);
            return;
        }
        const std::unique_ptr<DIR, TCloseDir> dir(::fdopendir(fd.Get()));
        if (!dir) {
            Failed(path, errno);
            return;
        }
        fd.Release(); // the stream closes it
        const std::string prefix = path.ends_with('/') ? path : path + '/';
        for (;;) {
            errno = 0;
            const dirent* entry = ::readdir(dir.get());
            if (entry == nullptr) {
                if (errno != 0) {
                    Failed(path, errno);
                }
                return;
            }
            const std::string_view entryName = entry->d_name;
            if (entryName != "." && entryName != "..") {
                Entry(::dirfd(dir.get()), entry->d_name, entry->d_type, prefix + entry->d_name);
            }
        }
    }

private:
    void Entry(int parent, const char* name, unsigned char type, const std::string& path) {
        struct stat info {};
        if (type == DT_UNKNOWN) {
            if (::fstatat(parent, name, &info, AT_SYMLINK_NOFOLLOW) != 0) {
                Failed(path, errno);
                return;
            }
            type = IFTODT(info.st_mode);
        }
        const std::string_view relative = std::string_view(path).substr(root_);
        if (Excluded(relative, type == DT_DIR)) {
            return;
        }
        if (type == DT_DIR) {
            Directory(parent, name, path, false);
        } else if (!IsPageName(name) && !Included(relative)) {
            return;
        } else if (type == DT_REG) {
            pages_.push_back(path);
        } else if (type == DT_LNK) {
            if (::fstatat(parent, name, &info, 0) != 0) {
                Failed(path, errno);
            } else if (S_ISREG(info.st_mode)) {
                pages_.push_back(path);
            }
        }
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

    void Failed(const std::string& path, int error) { errors_.push_back({path, error}); }

    std::size_t root_; // the length of the walked directory's path and its '/'
    const TPageFilter& filter_;
    std::vector<std::string>& pages_;
    std::vector<TWalkError>& errors_;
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
    const std::string wanted(pattern);
    const std::string path(relative);
    const int flags = wanted.find("**") == std::string::npos ? FNM_PATHNAME : 0;
    if (::fnmatch(wanted.c_str(), path.c_str(), flags) == 0) {
        return true;
    }
    const std::size_t slash = path.rfind('/');
    return !anchored && slash != std::string::npos &&
           ::fnmatch(wanted.c_str(), path.c_str() + slash + 1, 0) == 0;
}

std::vector<std::string> FindPages(const std::string& directory, const TPageFilter& filter,
                                   std::vector<TWalkError>& errors) {
    std::vector<std::string> pages;
    TWalk(directory, filter, pages, errors).Directory(AT_FDCWD, directory.c_str(), directory, true);
    std::sort(pages.begin(), pages.end());
    return pages;
}

} // namespace quillaby::cli
