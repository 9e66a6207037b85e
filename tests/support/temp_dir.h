// A fresh directory for one test, removed with everything in it afterwards.
#pragma once

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>

namespace quillaby::support {

// Copying is deleted so that only one object removes the directory.
class TTempDir {
public:
    TTempDir() {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "quillaby-test-XXXXXX").string();
        // mkdtemp replaces the trailing XXXXXX in place and creates the directory, which is why it
        // is given the string's own writable buffer.
        Path = ::mkdtemp(pattern.data());
    }
    ~TTempDir() {
        // The error_code overload keeps a failed removal from throwing out of the destructor.
        std::error_code ignored;
        std::filesystem::remove_all(Path, ignored);
    }
    TTempDir(const TTempDir&) = delete;
    TTempDir& operator=(const TTempDir&) = delete;

    std::string File(std::string_view name, std::string_view content) const {
        const std::string path = (Path / name).string();
        // The temporary stream is flushed and closed at the end of this statement, so the file is
        // complete before its path is returned; an existing file is replaced.
        std::ofstream(path, std::ios::binary) << content;
        return path;
    }

    std::filesystem::path Path;
};

inline std::string ReadAll(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    // A file that cannot be opened gives an empty string.
    return std::string(std::istreambuf_iterator<char>(in), {});
}

} // namespace quillaby::support
