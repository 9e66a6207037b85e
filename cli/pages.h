// The pages under a directory, for --recursive.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace quillaby::cli {

// True for a name that ends in .html, .htm or .xhtml, in any case.
bool IsPageName(std::string_view name);

// Which files a walk takes: those with a page's name and those that an
// Include pattern names, apart from those that an Exclude pattern names; a
// directory that an Exclude pattern names is not entered.
struct TPageFilter {
    std::vector<std::string> Exclude;
    std::vector<std::string> Include;
};

// Whether a pattern names the entry at relative, its path from the directory
// walked ("blog/2024/index.html"), as rsync and git read patterns: "*" any
// characters but "/", "**" any characters, "?" one character but "/",
// "[...]" one of a set (a leading "!" or "^" negates it), "\" takes the next
// character as it is. A pattern that holds a "/" (a trailing one aside) or
// "**" is matched against the path, and, unless it begins with "/", against
// each tail of it that begins after a "/"; a leading "**/" also matches at
// the top ("**/drafts" names "drafts"); a trailing "/***" names a directory
// and all that is in it. Any other pattern is matched against the entry's own
// name. A pattern that ends with "/" names directories only.
bool MatchesPattern(std::string_view pattern, std::string_view relative, bool directory);

// A page the walk found: Name in the folder open at Folder, which stays open
// while the visitor looks at the page.
struct TFoundPage {
    int Folder;
    const std::string& Name;
    const std::string& Path;       // as the user names it: the directory given, then the names
    const std::string& FolderPath; // the folder's, for messages
};

// An entry the walk could not read, or refused: Path, what failed
// ("cannot open folder", "cannot list", "cannot read link", ...) and the
// system's reason (0 when What says it all).
struct TWalkError {
    std::string Path;
    std::string What;
    int Error;
};

class TPageVisitor {
public:
    virtual void Page(const TFoundPage& page) = 0;
    virtual void Error(const TWalkError& error) = 0;
    // A symbolic link with a page's name that the walk does not follow.
    virtual void LinkLeftAlone(const std::string& path) = 0;

protected:
    ~TPageVisitor() = default;
};

// The folder descriptors a walk holds open at most, however deep it goes.
constexpr std::size_t kMaxOpenFolders = 8;

// Walks the tree under directory and gives visitor each regular file that
// filter takes, as it finds it, in the sorted order of the paths (byte by
// byte: a folder's entries are sorted with a "/" after a folder's name).
//
// Each folder is opened relative to the one that holds it, without following
// a symbolic link (a folder swapped for a link meanwhile is an error, never a
// way out of the tree), listed whole, and its descriptor kept only while
// there is room among kMaxOpenFolders; one closed is opened again from the
// nearest ancestor still open, and must be the same folder. So the walk goes
// as deep as the tree does, however long its paths grow, with few files open.
//
// A symbolic link is followed only with followLinks, and only to a file: each
// folder on its way is opened beneath the directory given (openat2 with
// RESOLVE_BENEATH), so that a link that leads out of it, or an absolute one,
// is refused; a link to a directory is never followed, so that no folder is
// read twice and no walk runs in a circle. Every entry that could be a page or
// a directory and cannot be read is given to visitor.Error, and the walk goes
// on with the rest.
void WalkPages(const std::string& directory, const TPageFilter& filter, bool followLinks,
               TPageVisitor& visitor);

} // namespace quillaby::cli
