// The pages under a directory, for --recursive.
#pragma once

#include <string>
#include <vector>

namespace quillaby::cli {

struct TWalkError {
    std::string Path; // the directory that could not be read
    int Error;        // errno value
};

// True for a name that ends in .html, .htm or .xhtml, in any case.
bool IsPageName(std::string_view name);

// The regular files with a page's name under directory and all its
// subdirectories, in the sorted order of their paths (byte by byte). A symbolic
// link to a file counts as the file; a symbolic link to a directory is not
// followed, so that no directory is read twice and no walk runs in a circle.
// Directories that cannot be read are added to errors and the walk goes on.
std::vector<std::string> FindPages(const std::string& directory, std::vector<TWalkError>& errors);

} // namespace quillaby::cli
