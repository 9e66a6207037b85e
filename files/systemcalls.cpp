/*
 * Returns one table, made on first use with the system's calls; changes to it persist.
 */
#include "files/systemcalls.h"

#include <sys/stat.h>
#include <unistd.h>

namespace quillaby::files {

TSystemCalls& SystemCalls() {
    static TSystemCalls calls{::pwrite, ::fsync, ::close, ::fchown, ::fchmod};
    return calls;
}

} // namespace quillaby::files
