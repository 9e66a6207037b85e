// Failing stand-ins for the file code's system calls (files/systemcalls.h),
// for as long as one of these lives; the system's own come back after it.
#pragma once

#include "files/systemcalls.h"

namespace quillaby::support {

class TInjectedCalls {
public:
    TInjectedCalls() : saved_(files::SystemCalls()) {}
    ~TInjectedCalls() { files::SystemCalls() = saved_; }
    TInjectedCalls(const TInjectedCalls&) = delete;
    TInjectedCalls& operator=(const TInjectedCalls&) = delete;

    files::TSystemCalls* operator->() { return &files::SystemCalls(); }

private:
    files::TSystemCalls saved_;
};

} // namespace quillaby::support
