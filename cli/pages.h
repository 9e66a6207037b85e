// The pages under a directory, for --recursive.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace quillaby::cli {

struct TWalkError {
    std::string Path; // the entry that could not be read
    int Error;        // errno value
};

// True for a name that ends in .html, .htm or .xhtml, in any case.
bool IsPageName(std::string_view name);

// Which files a walk takes: those with a page's name and those that an
// Include pattern names, apart from those that an Exclude pattern names; a
// directory that an Exclude pattern names is not entered.
struct TPageFilter {
    std::vector<std::string> Exclude;
    std::vector<std::string> Include;
};

// Whether a shell pattern names the entry at relative, its path from the
// directory walked ("blog/2024/index.html"), as rsync and ripgrep read
// patterns: "*", "?" and "[...]" as in the shell; a pattern is matched
// against the path, where "*" stays within one name unless the pattern holds
// "**", and against the entry's own name; a pattern that begins with "/" only
// against the path, and one that ends with "/" only against directories.
bool MatchesPattern(std::string_view pattern, std::string_view relative, bool directory);

// The regular files that filter takes under directory and all its
// subdirectories, in the sorted order of their paths (byte by byte). A symbolic
// link to a file counts as the file; a symbolic link to a directory is not
// followed, so that no directory is read twice and no walk runs in a circle.
//
// Each directory is opened relative to the one that holds it, so the walk
// goes as deep as the tree does, however long the paths grow. Every entry
// that could be a page or a directory and cannot be read (a directory that
// cannot be opened or listed, an entry whose kind cannot be found out, a link
// with a page's name that leads nowhere) is added to errors, and the walk goes
// on with the rest.
std::vector<std::string> FindPages(const std::string& directory, const TPageFilter& filter,
                                   std::vector<TWalkError>& errors);

} // namespace quillaby::cli
