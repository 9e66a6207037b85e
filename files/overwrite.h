// Writing new content over a file in place, for when no new file can be made
// beside it to take its place (a folder the user may not write, though the
// file itself is writable). The file holds either its old content or the
// whole new one, never a part of each:
// - first the room for the new content is reserved (fallocate, keeping the
//   file's size) where the file system can: on a full disk or an exhausted
//   quota this refuses, and nothing has changed;
// - the old bytes that the new ones will cover are kept in memory, and when
//   a write fails all the same (a file system that reserves nothing, a limit
//   on the file's size) they are written back and the file cut to its old
//   length;
// - the file is cut to the new length only after all of the new content is
//   written, and it is flushed to the disk before success is reported.
#pragma once

#include <string>
#include <string_view>

namespace quillaby::files {

struct TOverwriteResult {
    int Error = 0;         // 0 on success, else the errno value of the failure
    bool Restored = false; // on failure: the old content is whole again
};

// Puts bytes in place of the content of the regular file at path, as above.
// Errors: those of the system calls (ENOSPC, EDQUOT, EFBIG, EACCES, ...),
// EISDIR for a folder, EINVAL for anything else that is not a regular file.
// A file that cannot be opened, or a reservation refused, leaves the file
// untouched (Restored is then true).
TOverwriteResult OverwriteFile(const std::string& path, std::string_view bytes);

} // namespace quillaby::files
