// The file that a replacement writes beside the old one, removed when a
// signal ends the process before it takes the old one's place.
#pragma once

#include <csignal>

namespace quillaby::files {

// Installs a handler on each signal that ends a process and that it may
// catch (SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGPIPE, SIGALRM, SIGUSR1,
// SIGUSR2, SIGPOLL, SIGPROF, SIGVTALRM, SIGXCPU, SIGABRT), except those that
// the process was started with ignored (as nohup leaves SIGHUP). The handler
// removes the named file beside, if there is one at that moment, and then
// ends the process by the same signal, as it would have ended without the
// handler: a shell sees the status 128 + the signal's number. Call it once,
// early in main, before any other thread starts.
void RemoveTemporaryOnSignals();

// Blocks the signals above in this thread while it lives, and lets them
// through again (those that came in the meantime then arrive) when it ends.
// Other threads of the process must block them for good (see
// BlockSignalsInThisThread).
class TSignalsHeld {
public:
    TSignalsHeld();
    ~TSignalsHeld();
    TSignalsHeld(const TSignalsHeld&) = delete;
    TSignalsHeld& operator=(const TSignalsHeld&) = delete;

private:
    sigset_t before_{}; // the thread's signal mask before
};

// Blocks the signals above in the calling thread, for a thread that works for
// another and leaves the signals to it. A thread inherits the mask of the
// one that starts it.
void BlockSignalsInThisThread();

// The named file beside that the handler removes: name in the folder open at
// folder, at most NAME_MAX bytes, or none. Called with the signals held; the
// folder stays open until ClearTemporary.
void SetTemporary(int folder, const char* name);
void ClearTemporary();

} // namespace quillaby::files
