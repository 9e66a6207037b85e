// Replacing a file atomically: the new text is written to a file beside it,
// which then takes its place in one rename. A reader sees either the old file
// or the new one, never a half-written one, and on any error the old file
// stays as it was.
#pragma once

#include "cli/io.h"

#include <functional>
#include <string>

namespace quillaby::cli {

struct TReplaceError {
    bool Failed = false;
    std::string Path; // the file the error is about
    int Error = 0;    // errno value
};

// Writes the new content of path through write, which gets a sink into the
// file beside it and returns false when it fails (it then reports its own
// error, and nothing is replaced; the result then has Failed set and an
// empty Path). The new file keeps the old one's
// permissions and, where the system allows, its owner and group. A symbolic
// link is followed: the file it points to is replaced.
TReplaceError ReplaceFile(const std::string& path, const std::function<bool(TByteSink&)>& write);

} // namespace quillaby::cli
