// An initialization file on disk (see settings/inidocument.h for the format),
// read once and written in one step.
#pragma once

#include "settings/inidocument.h"

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace quillaby {

// Raised when the file cannot be written. what() is "Unable to write to "
// followed by the file's full path.
class TIniWriteError : public std::runtime_error {
public:
    explicit TIniWriteError(const std::string& path);
    const std::string& Path() const { return path_; }

private:
    std::string path_;
};

// One use of an initialization file on disk, by name.
//
// Nothing happens on construction: a missing file is not an error. The first
// read loads the file once; a file that is missing or cannot be read reads as
// empty, so every read gives its default. Reading never waits: a named pipe
// in the file's place reads as empty too. Writes are collected and reach the
// disk together in UpdateFile(), which reads the file afresh, applies them in
// order and puts the result in place in one step (files/replacefile.h): a
// link is followed, also to a file that is not there yet, which is then made;
// the file keeps its permissions. A failure at any point leaves the file as
// it was.
class TIniFile {
public:
    // path is made absolute against the current folder.
    explicit TIniFile(std::string_view path);

    const std::string& FileName() const { return path_; }

    int ReadInteger(std::string_view section, std::string_view key, int fallback);
    bool ReadBool(std::string_view section, std::string_view key, bool fallback);

    // Throws std::invalid_argument for a name or value that cannot be written.
    void WriteString(std::string_view section, std::string_view key, std::string_view value);
    void WriteInteger(std::string_view section, std::string_view key, int value);
    void WriteBool(std::string_view section, std::string_view key, bool value);

    // Writes the collected keys, if any. Throws TIniWriteError when the file
    // exists but cannot be read or is not a regular file, when its permission
    // bits make it read-only (whoever runs the program, the superuser
    // included: see files::PermitsWriting), or when it cannot be replaced; the
    // file then stays as it was and the collected keys are kept.
    void UpdateFile();

private:
    struct TPendingWrite {
        std::string Section;
        std::string Key;
        std::string Value;
    };

    const TIniDocument& Loaded();

    std::string path_;
    std::optional<TIniDocument> loaded_;
    std::vector<TPendingWrite> pending_;
};

} // namespace quillaby
