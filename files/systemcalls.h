// The system calls whose failures the file code must survive, behind one
// table that tests fill with failing stand-ins: a close or fsync that fails
// on a network file system after the data is written, a write cut short, an
// owner the file system refuses. Outside tests the table holds the system's
// own calls.
#pragma once

#include <sys/types.h>

namespace quillaby::files {

struct TSystemCalls {
    ssize_t (*Pwrite)(int fd, const void* data, size_t size, off_t offset);
    int (*Fsync)(int fd);
    int (*Close)(int fd);
    int (*Fchown)(int fd, uid_t user, gid_t group);
    int (*Fchmod)(int fd, mode_t mode);
};

// The table in use; a test that changes it puts it back as it was.
TSystemCalls& SystemCalls();

} // namespace quillaby::files
