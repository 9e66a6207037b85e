/*
 * Turns caught signals into event-loop calls through a socket pair. The handler writes each
 * signal's number to one end, a QSocketNotifier on the other calls Deliver, and Deliver hands each
 * number to onSignal. The write end sits in a file-scope variable because a handler can reach
 * nothing else.
 */
#include "window/signalclose.h"

#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace quillaby {

namespace {

// The socket's writing end, for the handler; -1 while no object lives.
volatile std::sig_atomic_t writeEnd = -1;

// Uses only write and sigaction. It saves and restores errno so the interrupted code sees its own.
// Each signal becomes one byte, and a full non-blocking socket drops it rather than blocking the
// handler.
extern "C" void WriteSignal(int signal) {
    const int saved = errno;
    const unsigned char number = static_cast<unsigned char>(signal);
    if (writeEnd >= 0) {
        [[maybe_unused]] const ssize_t put = ::write(writeEnd, &number, 1);
    }
    struct sigaction standard {};
    standard.sa_handler = SIG_DFL;
    ::sigaction(signal, &standard, nullptr);
    errno = saved;
}

} // namespace

struct TSignalCloser::TInstalled {
    int Ends[2] = {-1, -1};
    std::vector<std::pair<int, struct sigaction>> Previous;
};

TSignalCloser::TSignalCloser(std::initializer_list<int> caught, std::function<void(int)> onSignal,
                             QObject* parent)
    : QObject(parent), onSignal_(std::move(onSignal)), installed_(std::make_unique<TInstalled>()) {
    // Non-blocking, so the handler's write cannot hang and Deliver's read loop stops once the
    // socket is empty; CLOEXEC keeps both ends out of started programs.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, installed_->Ends) !=
        0) {
        return; // the signals keep their default action
    }
    writeEnd = installed_->Ends[1];
    notifier_ = new QSocketNotifier(installed_->Ends[0], QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &TSignalCloser::Deliver);
    for (const int signal : caught) {
        struct sigaction inherited {};
        if (::sigaction(signal, nullptr, &inherited) != 0 || inherited.sa_handler == SIG_IGN) {
            continue; // started to ignore it (nohup): it stays ignored
        }
        struct sigaction action {};
        action.sa_handler = WriteSignal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        struct sigaction previous {};
        if (::sigaction(signal, &action, &previous) == 0) {
            installed_->Previous.emplace_back(signal, previous);
        }
    }
}

TSignalCloser::~TSignalCloser() {
    delete notifier_; // before the socket it watches is closed
    for (const auto& [signal, previous] : installed_->Previous) {
        ::sigaction(signal, &previous, nullptr);
    }
    writeEnd = -1;
    for (const int end : installed_->Ends) {
        if (end >= 0) {
            ::close(end);
        }
    }
}

void TSignalCloser::Deliver() {
    unsigned char numbers[16];
    // Reads until read no longer returns bytes (an empty non-blocking socket gives -1), so signals
    // written together are all delivered in one activation.
    for (ssize_t got; (got = ::read(installed_->Ends[0], numbers, sizeof numbers)) > 0;) {
        for (ssize_t i = 0; i < got; ++i) {
            if (onSignal_) {
                onSignal_(numbers[i]);
            }
        }
    }
}

} // namespace quillaby
