// Replacing a file in one step: the new content is written to a file beside
// it, flushed to the disk, and then takes the old file's place in one rename.
// A reader sees either the old file or the new one, never a half-written one,
// and on any failure the old file stays as it was and nothing is left behind.
//
// Where the system offers it, the file beside has no name until it is whole
// (O_TMPFILE), so that even a process killed outright leaves nothing; it gets
// its name just before the rename. Elsewhere it is named from the start, and
// a signal that ends the process removes it where the program installed
// RemoveTemporaryOnSignals (files/cleanup.h).
//
// The file replaced is the one the path names after every symbolic link on
// the way has been followed (at most 40), so a link stays a link and the file
// it points to gets the new content; a link to a file that is not there yet
// names the file to make.
//
// An existing file is replaced only when it is a regular file that its
// permission bits let this process write (see PermitsWriting): a read-only
// file stays as it is, though its folder would let the rename replace it.
// Once its content is written, the new file gets the old one's owner and
// group where the system allows (only the superuser may give a file away, so
// another user's file becomes this user's; the group stays where this user is
// in it), then the old one's permission bits and access control list, and
// its extended attributes (a SELinux label among them) as libattr copies
// them, leaving out what /etc/xattr.conf says to skip; any of these that
// fails otherwise fails the replacement. On a file system that keeps no
// owners, lists or attributes (FAT), the replacement goes on where the old
// file has none beyond its mode, and the new file then has the same owner
// and mode as it. A file that this
// process may not read keeps only its permission bits, owner and group. A
// file made anew gets read and write for everyone, narrowed by the umask,
// and what the folder's default access control list gives.
//
// Another hard link to the old file keeps the old content: the path names a
// new file afterwards.
//
// The file beside it has a name of fixed length, so that a file whose name is
// near the system's limit can still be replaced.
#pragma once

#include "files/descriptor.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <sys/stat.h>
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

// Whether an error says that a file system cannot hold what was to be set
// on a file (FAT, exFAT, some network and FUSE file systems keep no access
// control list, extended attribute or owner): ENOTSUP, EOPNOTSUPP, ENOSYS.
bool CannotHold(int error);

enum class TIfMissing {
    Fail,   // a missing file is an error (ENOENT)
    Create, // a missing file is made
};

struct TReplaceError {
    // What refused: the file (or the writer), the folder that is to hold the
    // new file, the old file's owner, group or permission bits, or its
    // access control list or extended attributes, which the new one could
    // not get (an error that CannotHold then means that the old file has
    // them and the file system cannot hold them), or the old file, which
    // changed while the new one was written (ReplaceFileAt).
    enum class TWhere { File, Folder, Owner, Attributes, Changed };

    bool Failed = false;
    int Error = 0; // errno value; 0 when write failed, which reports its own error,
                   // and for TWhere::Changed
    TWhere Where = TWhere::File;
    std::string Folder; // TWhere::Folder: the folder, as path names it ("." for none)
};

// How the file beside is made; Named is for tests of the other way.
enum class TTemporary {
    UnnamedWhereOffered,
    Named,
};

// Puts new content in place of the file at path, as described above. write
// gets the descriptor of the new file and writes the whole content to it; it
// returns false when it fails, and nothing is then replaced. The errors:
// those of the system calls, EISDIR for a folder, EINVAL for anything else
// that is not a regular file (a named pipe is not opened, so nothing waits
// for its other end), EACCES for a read-only file, ELOOP for too many links.
TReplaceError ReplaceFile(const std::string& path, TIfMissing ifMissing,
                          const std::function<bool(int fd)>& write,
                          TTemporary temporary = TTemporary::UnnamedWhereOffered);

// The file that path names once every symbolic link on the way is followed
// (at most 40), as ReplaceFile finds it: its folder, opened (O_PATH), and its
// name there. FolderName names the folder in messages: as path names it ("."
// for none), or where a link led.
struct TLocatedFile {
    TUniqueFd Folder;
    std::string Name;
    std::string FolderName;
    int Error = 0; // errno value when the folder cannot be opened
};
TLocatedFile LocateFile(const std::string& path);

// The file a replacement reads from: its descriptor, and its state (fstat)
// when reading began.
struct TReadFile {
    int Fd = -1;
    struct stat Start {};
};

// Puts new content in place of the file name in the folder open at folder
// (O_PATH is enough), the file that read reads, as ReplaceFile does, but
// through the folder's descriptor: nothing on the way is looked up again, so
// a folder renamed or swapped for a link meanwhile cannot lead the new file
// anywhere else, and name itself is not followed. Just before the new file
// takes its place, name must still lead to the file read, and that file must
// be as it was when reading began (the same device and inode, size,
// modification and change times, by its descriptor and by the folder's
// entry); otherwise nothing is replaced (TWhere::Changed). folderName names
// the folder in a TWhere::Folder error.
TReplaceError ReplaceFileAt(int folder, const std::string& name, const std::string& folderName,
                            const TReadFile& read, const std::function<bool(int fd)>& write,
                            TTemporary temporary = TTemporary::UnnamedWhereOffered);

// Replacements made durable together, for many files in a row. Each new file
// is written whole beside its old one, unnamed where the system offers it,
// and waits; Commit flushes them all to the disk at once (one syncfs for each
// file system they are on), puts each in its old one's place as
// ReplaceFileAt does, and then flushes their folders the same way. A crash at
// any moment leaves each file whole, old or new, and after Commit each new
// one is on the disk. A file beside that has a name (no O_TMPFILE) is
// committed at once, so that a signal finds at most one to remove; the files
// still waiting when the batch ends are dropped, and their old files stay.
// Each waiting file holds three descriptors: the capacity is lowered to what
// the limit on open files leaves room for.
class TReplaceBatch {
public:
    // The outcome of one replacement, told at Commit in the order of Add,
    // even when the new file could not be written.
    using TDone = std::function<void(const TReplaceError& error)>;

    explicit TReplaceBatch(std::size_t capacity);
    ~TReplaceBatch();
    TReplaceBatch(const TReplaceBatch&) = delete;
    TReplaceBatch& operator=(const TReplaceBatch&) = delete;

    // As ReplaceFileAt, but the new file takes its place at Commit, which
    // runs when the batch is full.
    void Add(int folder, const std::string& name, const std::string& folderName,
             const TReadFile& read, const std::function<bool(int fd)>& write, const TDone& done,
             TTemporary temporary = TTemporary::UnnamedWhereOffered);

    // As ReplaceFile, for a file that exists (old, open for reading at oldFd
    // or -1) or is made (old null), checked again before the rename when read
    // is open.
    void Add(int folder, const std::string& name, const std::string& folderName,
             const struct stat* old, int oldFd, TUniqueFd read,
             const std::function<bool(int fd)>& write, const TDone& done, TTemporary temporary);

    // Whether a new file waits to replace the file that info describes.
    bool Waits(const struct stat& info) const;

    // Runs then at Commit after the outcomes of the replacements added
    // before it, or now when none waits.
    void Then(const std::function<void()>& then);

    void Commit();

private:
    struct TPending;
    // Notes an outcome known before the new file waits.
    void Failed(const TDone& done, const TReplaceError& error);
    std::vector<std::unique_ptr<TPending>> pending_;
    std::size_t capacity_;
};

} // namespace quillaby::files
