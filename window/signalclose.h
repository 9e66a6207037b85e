// The signals that ask a program to end (SIGTERM from a logout or kill,
// SIGINT from Ctrl+C in the terminal, SIGHUP when the terminal goes), turned
// into an ordinary event of the event loop, so that the window closes as a
// user's close does and its settings are stored.
#pragma once

#include <QObject>

#include <functional>
#include <initializer_list>
#include <memory>

class QSocketNotifier;

namespace quillaby {

// While it lives, each of the signals caught runs onSignal(signal number) from
// the event loop, never from the signal handler itself. The handler only
// writes the number to a socket that the loop watches, and then gives the
// signal its default action back: a second one, should the first not end the
// program, ends it as if nothing had been caught. Signals arriving together
// are each delivered. A signal that the program was started ignoring (under
// nohup, say) stays ignored. One object at a time in a process.
class TSignalCloser : public QObject {
public:
    TSignalCloser(std::initializer_list<int> caught, std::function<void(int)> onSignal,
                  QObject* parent = nullptr);
    ~TSignalCloser() override;
    TSignalCloser(const TSignalCloser&) = delete;
    TSignalCloser& operator=(const TSignalCloser&) = delete;

private:
    void Deliver();

    std::function<void(int)> onSignal_;
    QSocketNotifier* notifier_ = nullptr;
    struct TInstalled;
    std::unique_ptr<TInstalled> installed_;
};

} // namespace quillaby
