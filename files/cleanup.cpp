/*
 * Keeps one file name and folder descriptor in globals that a signal handler reads. SetTemporary
 * writes the name and folder first and sets the flag last, and ClearTemporary clears it, so the
 * handler unlinks only a fully written name. TSignalsHeld and BlockSignalsInThisThread mask the
 * same signal set that the handler masks.
 */
#include "files/cleanup.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>
#include <pthread.h>
#include <unistd.h>

namespace quillaby::files {

namespace {

constexpr int kSignals[] = {SIGHUP,  SIGINT,  SIGQUIT, SIGTERM,   SIGPIPE, SIGALRM, SIGUSR1,
                            SIGUSR2, SIGPOLL, SIGPROF, SIGVTALRM, SIGXCPU, SIGABRT};

// The flag and the folder must be lock-free atomics, so that the handler can read them without
// taking a lock.
static_assert(std::atomic<bool>::is_always_lock_free);

char gTemporary[NAME_MAX + 1];
std::atomic<int> gFolder{-1};
std::atomic<bool> gHasTemporary{false};
static_assert(std::atomic<int>::is_always_lock_free);

sigset_t Signals() {
    sigset_t set;
    ::sigemptyset(&set);
    for (const int signal : kSignals) {
        ::sigaddset(&set, signal);
    }
    return set;
}

extern "C" void RemoveAndEnd(int signal) {
    // unlinkat may change errno, and the interrupted code must see errno as it was.
    const int saved = errno;
    if (gHasTemporary.load()) {
        ::unlinkat(gFolder.load(), gTemporary, 0);
    }
    // SA_RESETHAND has put the default action back; the signal raised again
    // arrives when this handler returns, and ends the process by it.
    ::raise(signal);
    errno = saved;
}

} // namespace

void RemoveTemporaryOnSignals() {
    for (const int signal : kSignals) {
        struct sigaction before {};
        if (::sigaction(signal, nullptr, &before) != 0 || before.sa_handler == SIG_IGN) {
            continue;
        }
        struct sigaction action {};
        action.sa_handler = RemoveAndEnd;
        // Each signal of the set is masked while the handler runs, so a second one cannot cut into
        // the unlink.
        action.sa_mask = Signals();
        action.sa_flags = SA_RESETHAND;
        ::sigaction(signal, &action, nullptr);
    }
}

TSignalsHeld::TSignalsHeld() {
    const sigset_t held = Signals();
    ::pthread_sigmask(SIG_BLOCK, &held, &before_);
}

TSignalsHeld::~TSignalsHeld() {
    ::pthread_sigmask(SIG_SETMASK, &before_, nullptr);
}

void BlockSignalsInThisThread() {
    const sigset_t held = Signals();
    ::pthread_sigmask(SIG_BLOCK, &held, nullptr);
}

void SetTemporary(int folder, const char* name) {
    const std::size_t length = std::strlen(name);
    // A name too long for the buffer is not noted, and any earlier note stays as it was.
    if (length >= sizeof gTemporary) {
        return;
    }
    std::memcpy(gTemporary, name, length + 1);
    gFolder.store(folder);
    gHasTemporary.store(true);
}

void ClearTemporary() {
    gHasTemporary.store(false);
}

} // namespace quillaby::files
