#include "cli/mapped.h"

#include <csetjmp>
#include <csignal>
#include <sys/mman.h>

namespace quillaby::cli {

TMapping::TMapping(int fd, std::uint64_t offset, std::size_t size) {
    if (size == 0) {
        return;
    }
    // The pages are read in ahead, in one go rather than one fault each.
    void* const data =
        ::mmap(nullptr, size, PROT_READ, MAP_SHARED | MAP_POPULATE, fd, static_cast<off_t>(offset));
    if (data != MAP_FAILED) {
        data_ = data;
        size_ = size;
    }
}

TMapping::~TMapping() {
    if (data_ != nullptr) {
        ::munmap(data_, size_);
    }
}

namespace {

// Where a read of mapped bytes on this thread goes back to on SIGBUS.
thread_local sigjmp_buf* tBack = nullptr;

void OnBusError(int) {
    if (tBack != nullptr) {
        siglongjmp(*tBack, 1);
    }
    // Not a read of mapped bytes: the default action, as the instruction
    // runs again.
    std::signal(SIGBUS, SIG_DFL);
}

} // namespace

bool ReadMapped(const std::function<void()>& read) {
    struct sigaction onBus {};
    onBus.sa_handler = OnBusError;
    sigemptyset(&onBus.sa_mask);
    struct sigaction before {};
    ::sigaction(SIGBUS, &onBus, &before);
    sigjmp_buf back;
    if (sigsetjmp(back, 1) != 0) {
        tBack = nullptr;
        ::sigaction(SIGBUS, &before, nullptr);
        return false;
    }
    tBack = &back;
    read();
    tBack = nullptr;
    ::sigaction(SIGBUS, &before, nullptr);
    return true;
}

} // namespace quillaby::cli
