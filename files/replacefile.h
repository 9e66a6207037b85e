// Replacing a file in one step: the new content is written to a file beside
// it, flushed to the disk, and then takes the old file's place in one rename.
// A reader sees either the old file or the new one, never a half-written one,
// and on any failure the old file stays as it was and nothing is left behind.
//
// The file replaced is the one the path names after every symbolic link on
// the way has been followed (at most 40), so a link stays a link and the file
// it points to gets the new content; a link to a file that is not there yet
// names the file to make.
//
// An existing file is replaced only when it is a regular file that its
// permission bits let this process write (see PermitsWriting): a read-only
// file stays as it is, though its folder would let the rename replace it.
// The new file gets the old one's owner and group where the system allows
// (the owner first, since changing it may clear the set-user-ID and
// set-group-ID bits), then the old one's permission bits. A file made anew
// gets read and write for everyone, narrowed by the umask.
//
// The file beside it has a name of fixed length, so that a file whose name is
// near the system's limit can still be replaced.
#pragma once

#include <functional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace quillaby::files {

// Who a process is, as the permission bits of a file see it.
struct TIdentity {
    uid_t User = 0;            // the effective user
    std::vector<gid_t> Groups; // the effective group and the supplementary groups

    static TIdentity OfThisProcess();
};

// Whether the permission bits of a file with that owner, group and mode let
// who write it. A user falls in one class: the file's owner, else a member of
// its group, else the others; the write bit of that class decides. The
// superuser falls in every class: only a file without any write bit is
// read-only to it. Access control lists, read-only file systems and
// capabilities play no part; the replacement meets them when it writes.
bool PermitsWriting(uid_t owner, gid_t group, mode_t mode, const TIdentity& who);

enum class TIfMissing {
    Fail,   // a missing file is an error (ENOENT)
    Create, // a missing file is made
};

struct TReplaceError {
    bool Failed = false;
    int Error = 0; // errno value; 0 when write failed, which reports its own error
};

// Puts new content in place of the file at path, as described above. write
// gets the descriptor of the new file and writes the whole content to it; it
// returns false when it fails, and nothing is then replaced. The errors:
// those of the system calls, EISDIR for a folder, EINVAL for anything else
// that is not a regular file, EACCES for a read-only file, ELOOP for too many
// links.
TReplaceError ReplaceFile(const std::string& path, TIfMissing ifMissing,
                          const std::function<bool(int fd)>& write);

} // namespace quillaby::files
