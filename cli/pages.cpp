#include "cli/pages.h"

#include "convert/ascii.h"

#include <algorithm>
#include <filesystem>
#include <string_view>
#include <system_error>

namespace quillaby::cli {

namespace fs = std::filesystem;

namespace {

bool EndsWithIgnoringCase(std::string_view name, std::string_view suffix) {
    return name.size() > suffix.size() &&
           std::equal(suffix.begin(), suffix.end(),
                      name.end() - static_cast<std::ptrdiff_t>(suffix.size()),
                      [](char a, char b) { return a == ascii::ToLower(b); });
}

void Walk(const fs::path& directory, std::vector<std::string>& pages,
          std::vector<TWalkError>& errors) {
    std::error_code error;
    for (fs::directory_iterator it(directory, error), end; !error && it != end;
         it.increment(error)) {
        std::error_code ignored;
        const fs::file_status own = it->symlink_status(ignored);
        if (fs::is_directory(own)) {
            Walk(it->path(), pages, errors);
        } else if ((fs::is_regular_file(own) ||
                    (fs::is_symlink(own) && fs::is_regular_file(it->status(ignored)))) &&
                   IsPageName(it->path().filename().native())) {
            pages.push_back(it->path().native());
        }
    }
    if (error) {
        errors.push_back({directory.native(), error.value()});
    }
}

} // namespace

bool IsPageName(std::string_view name) {
    return EndsWithIgnoringCase(name, ".html") || EndsWithIgnoringCase(name, ".htm") ||
           EndsWithIgnoringCase(name, ".xhtml");
}

std::vector<std::string> FindPages(const std::string& directory, std::vector<TWalkError>& errors) {
    std::vector<std::string> pages;
    Walk(directory, pages, errors);
    std::sort(pages.begin(), pages.end());
    return pages;
}

} // namespace quillaby::cli
