#include "bench/pages.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <vector>

namespace quillaby::bench {

std::string DocumentationPages(std::size_t size) {
    std::vector<std::filesystem::path> files;
    for (const auto& dir : std::filesystem::directory_iterator("/usr/share/doc")) {
        const auto html = dir.path() / "html";
        if (dir.path().filename().string().rfind("python3", 0) == 0 &&
            std::filesystem::is_directory(html)) {
            for (const auto& f : std::filesystem::recursive_directory_iterator(html)) {
                if (f.path().extension() == ".html") {
                    files.push_back(f.path());
                }
            }
        }
    }
    if (files.empty()) {
        std::cerr << "no HTML pages under /usr/share/doc/python3*/html: install python3-doc\n";
        std::exit(1);
    }
    std::sort(files.begin(), files.end());
    std::string text;
    for (std::size_t i = 0; text.size() < size; i = (i + 1) % files.size()) {
        std::ifstream in(files[i], std::ios::binary);
        std::ostringstream s;
        s << in.rdbuf();
        text += s.str();
    }
    text.resize(size);
    return text;
}

} // namespace quillaby::bench
