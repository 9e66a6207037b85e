// Writing new content over a file in place, for when no new file can be made
// beside it to take its place (a folder the user may not write, though the
// file itself is writable). The file holds either its old content or the
// whole new one, never a part of each:
// - first the room for the new content is reserved (fallocate, keeping the
//   file's size) where the file system can: on a full disk or an exhausted
//   quota this refuses, and nothing has changed;
// - on a file system that writes new bytes over old ones elsewhere on the
//   disk (btrfs and other copy-on-write systems, network and FUSE file
//   systems: any but ext2/3/4, XFS, tmpfs and FAT), writing over the old
//   bytes takes room of its own, which no reservation holds: there the free
//   room is checked first, enough for the new bytes and for putting the old
//   ones back, and a disk without it refuses before anything changes (a
//   quota these systems keep apart from the free room is not seen), as does
//   one that tells no figures of its room;
// - the old bytes that the new ones will cover are kept in memory, and when
//   a write fails all the same (a file system that reserves nothing, a limit
//   on the file's size) they are written back and the file cut to its old
//   length;
// - the file is cut to the new length only after all of the new content is
//   written, and it is flushed to the disk before success is reported.
// When something fails after the first byte is written (a write, or a close
// or fsync that a network file system fails after the data went out), the
// file is read back through a new descriptor, and the result says what it
// holds: a close or fsync that failed although the file holds the whole new
// content is no failure.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace quillaby::files {

// What a file holds after a failed overwrite.
enum class THeld {
    OldContent, // its old content, whole: nothing has changed
    NewThenOld, // the first NewBytes bytes of the new content, then the old content
    Neither,    // neither whole, or it could not be read back
};

struct TOverwriteResult {
    int Error = 0; // 0 on success (the file holds the new content), else the errno value
    THeld Holds = THeld::OldContent; // on failure
    std::uint64_t NewBytes = 0;      // THeld::NewThenOld
};

// Puts bytes in place of the content of the regular file at path, as above.
// Errors: those of the system calls (ENOSPC, EDQUOT, EFBIG, EACCES, ...),
// EISDIR for a folder, EINVAL for anything else that is not a regular file,
// ENOTSUP for a file system whose room cannot be checked.
// A file that cannot be opened, or room refused, leaves the file untouched.
TOverwriteResult OverwriteFile(const std::string& path, std::string_view bytes);

} // namespace quillaby::files
