// Ending signals become events of the event loop: each is delivered there,
// and the handler hands a second one its default action.
#include "window/signalclose.h"

#include <QList>
#include <QTest>

#include <csignal>

using quillaby::TSignalCloser;

namespace {

void (*HandlerOf(int signal))(int) {
    struct sigaction now {};
    ::sigaction(signal, nullptr, &now);
    return now.sa_handler;
}

bool HasDefaultAction(int signal) {
    return HandlerOf(signal) == SIG_DFL;
}

} // namespace

class SignalCloseTest : public QObject {
    Q_OBJECT

private slots:
    void eachEndingSignalReachesTheEventLoopOnce() {
        QList<void (*)(int)> before;
        for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
            before << HandlerOf(signal);
        }
        QList<int> delivered;
        {
            const TSignalCloser closer({SIGTERM, SIGINT, SIGHUP},
                                       [&](int signal) { delivered << signal; });
            for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
                QVERIFY(!HasDefaultAction(signal));
            }
            std::raise(SIGHUP);
            std::raise(SIGTERM);
            QVERIFY(delivered.isEmpty()); // not from inside the handler
            QTRY_COMPARE(delivered, (QList<int>{SIGHUP, SIGTERM}));
            QVERIFY(HasDefaultAction(SIGTERM)); // a second one would end the program
            QVERIFY(!HasDefaultAction(SIGINT));
        }
        QList<void (*)(int)> after;
        for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
            after << HandlerOf(signal);
        }
        QCOMPARE(after, before);
    }

    void aSignalStartedIgnoredStaysIgnored() {
        const auto previous = std::signal(SIGHUP, SIG_IGN); // as under nohup
        QList<int> delivered;
        {
            const TSignalCloser closer({SIGTERM, SIGHUP}, [&](int signal) { delivered << signal; });
            std::raise(SIGHUP);
            std::raise(SIGTERM);
            QTRY_COMPARE(delivered, QList<int>{SIGTERM});
        }
        std::signal(SIGHUP, previous);
    }
};

QTEST_GUILESS_MAIN(SignalCloseTest)
#include "signalclose_test.moc"
