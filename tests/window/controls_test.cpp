// Panels that click as the desktop's buttons do, the error box and the guard
// that every handler runs in.
#include "window/errorbox.h"
#include "window/panel.h"
#include "window/platformerror.h"
#include "window/texts.h"

#include <QApplication>
#include <QMessageBox>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <stdexcept>

using quillaby::ErrorBoxText;
using quillaby::RunGuarded;
using quillaby::TPanel;
using quillaby::TPlatformError;

class TControlsTest : public QObject {
    Q_OBJECT

    TPanel* panel_ = nullptr;
    QStringList events_;

    // The panel's native window; QTest mouse calls aimed at it go through Qt's window-level event
    // delivery, as a real pointer's events would.
    QWindow* Window() const { return panel_->windowHandle(); }

private slots:
    // Each test gets a new panel, sized 200 by 33 pixels, so coordinates in the tests can be
    // checked against that size.
    void init() {
        panel_ = new TPanel;
        panel_->resize(200, 33);
        panel_->show();
        // Waiting for exposure first means the mouse events that follow reach a mapped window.
        QVERIFY(QTest::qWaitForWindowExposed(panel_));
        // events_ belongs to the test object, which lives across tests, so it must be emptied
        // here.
        events_.clear();
        // The connections are made again for each new panel; deleting the panel in cleanup breaks
        // them, so they never pile up.
        connect(panel_, &TPanel::Clicked, this, [this] { events_ << QStringLiteral("click"); });
        connect(panel_, &TPanel::DoubleClicked, this,
                [this] { events_ << QStringLiteral("double-click"); });
    }
    // Deleting here gives the next test's init a panel with no earlier presses, signals or
    // connections.
    void cleanup() {
        delete panel_;
        panel_ = nullptr;
    }

    // The release at (60, 12) is away from the press point but still inside the panel, so it still
    // counts as a click.
    void clickComesOnTheRelease() {
        QTest::mousePress(Window(), Qt::LeftButton, {}, QPoint(50, 10));
        QVERIFY(events_.isEmpty());
        QTest::mouseRelease(Window(), Qt::LeftButton, {}, QPoint(60, 12));
        QCOMPARE(events_, QStringList{QStringLiteral("click")});
    }

    // The release at x = 250 lies beyond the panel's 200-pixel width, so the first pair gives no
    // click. A right-button click inside the panel gives none either.
    void releaseOutsideOrOtherButtonDoesNotClick() {
        QTest::mousePress(Window(), Qt::LeftButton, {}, QPoint(50, 10));
        QTest::mouseRelease(Window(), Qt::LeftButton, {}, QPoint(250, 10));
        QTest::mouseClick(Window(), Qt::RightButton, {}, QPoint(50, 10));
        QVERIFY(events_.isEmpty());
    }

    // Press, release, double-click, release: one click, then the double-click,
    // and the second release adds nothing.
    void doubleClickIsPrecededByOneClick() {
        QTest::mouseDClick(Window(), Qt::LeftButton, {}, QPoint(50, 10));
        QCOMPARE(events_, (QStringList{QStringLiteral("click"), QStringLiteral("double-click")}));
        // After a double-click, an ordinary click still fires: the list grows to three, ending in
        // "click".
        QTest::mouseClick(Window(), Qt::LeftButton, {}, QPoint(50, 10));
        QCOMPARE(events_.size(), 3);
        QCOMPARE(events_.back(), QStringLiteral("click"));
    }

    // A press on a neighbouring part, then one here within the double-click
    // time: Qt makes the second a double-click, but for this panel it is the
    // press of an ordinary click.
    void doubleClickNeedsBothPressesHere() {
        // neighbour is never shown. The events are delivered with sendEvent, so only the
        // timestamps set by hand relate them to each other.
        TPanel neighbour;
        // Local, window and screen points are all (5, 5). Buttons held stay LeftButton for a press
        // or double-click and become NoButton for a release.
        const auto send = [](QWidget* to, QEvent::Type type, ulong time) {
            QMouseEvent event(type, QPointF(5, 5), QPointF(5, 5), QPointF(5, 5), Qt::LeftButton,
                              type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton,
                              Qt::NoModifier);
            event.setTimestamp(time);
            QApplication::sendEvent(to, &event);
        };
        // Timestamps: the press at 100000 and release at 100010 land on neighbour, then the
        // double-click on this panel comes 50 ms after that first press. The panel has had no
        // press of its own, so it takes the double-click as a press, and its release at 100060
        // gives one plain click.
        send(&neighbour, QEvent::MouseButtonPress, 100000);
        send(&neighbour, QEvent::MouseButtonRelease, 100010);
        send(panel_, QEvent::MouseButtonDblClick, 100050);
        send(panel_, QEvent::MouseButtonRelease, 100060);
        QCOMPARE(events_, QStringList{QStringLiteral("click")});
    }

    // The rows pin down when a full stop is added by character code: after ')' and '-', which come
    // before '.', nothing is added. After '.', nothing is added either. After '/', '?', a letter
    // or an accented letter, which come after '.', one is added. An empty message stays empty.
    void errorBoxTextEndsWithAFullStop_data() {
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("shown");
        QTest::newRow("letter") << "Cannot create file /tmp/a.html"
                                << "Cannot create file /tmp/a.html.";
        QTest::newRow("full stop") << "Stream write error."
                                   << "Stream write error.";
        QTest::newRow("before the full stop") << "done (1)"
                                              << "done (1)";
        QTest::newRow("hyphen") << "a-"
                                << "a-";
        QTest::newRow("just after the full stop") << "a/"
                                                  << "a/.";
        QTest::newRow("question mark") << "Why?"
                                       << "Why?.";
        QTest::newRow("accented letter")
            << QStringLiteral("caf\u00e9") << QStringLiteral("caf\u00e9.");
        QTest::newRow("empty") << ""
                               << "";
    }
    void errorBoxTextEndsWithAFullStop() {
        QFETCH(QString, message);
        QFETCH(QString, shown);
        // The rows show ErrorBoxText adds at most one character at the end and otherwise leaves
        // the message as it is.
        QCOMPARE(ErrorBoxText(message), shown);
    }

    // The real box: error icon, the application's title, the text as plain text.
    void errorBoxShowsIconTitleAndText() {
        // A display name is set so that the box's title can be compared with a known string.
        QApplication::setApplicationDisplayName(QStringLiteral("Quillaby"));
        QString title;
        QString text;
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        // ShowErrorBox only returns once the box is closed, so the check is queued on a zero timer
        // to run inside the box's modal loop. It records the box's title, text and icon, then
        // accepts the box so that ShowErrorBox returns.
        QTimer::singleShot(0, this, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            QVERIFY(box != nullptr);
            title = box->windowTitle();
            text = box->text();
            icon = box->icon();
            box->accept();
        });
        // The "<p>" in the message must come back literally, with a full stop added, which shows
        // the box treats its text as plain text.
        quillaby::ShowErrorBox(panel_, QStringLiteral("Unable to write to <p>"));
        QCOMPARE(icon, QMessageBox::Critical);
        QCOMPARE(title, QStringLiteral("Quillaby"));
        QCOMPARE(text, QStringLiteral("Unable to write to <p>."));
    }

    // RunGuarded runs each action and passes any exception's message to show. The first action
    // throws nothing, so it runs once and adds nothing to shown.
    void guardTurnsEveryErrorIntoTheBox() {
        QStringList shown;
        const std::function<void(const QString&)> show = [&](const QString& m) { shown << m; };
        int ran = 0;
        RunGuarded(show, [&] { ++ran; });
        RunGuarded(show, [] { throw TPlatformError("Cannot create file /x/y.html"); });
        RunGuarded(show, [] { throw std::runtime_error("Stream write error"); });
        // A thrown int carries no message, so only a non-empty text is required for it.
        RunGuarded(show, [] { throw 42; });
        QCOMPARE(ran, 1);
        QCOMPARE(shown.size(), 3);
        QCOMPARE(shown[0], QStringLiteral("Cannot create file /x/y.html"));
        QCOMPARE(shown[1], QStringLiteral("Stream write error"));
        QVERIFY(!shown[2].isEmpty());
    }
};

// QTEST_MAIN makes the QApplication the widgets need and runs each private slot, with init before
// it and cleanup after it.
QTEST_MAIN(TControlsTest)
#include "controls_test.moc"
