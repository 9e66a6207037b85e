// The real save dialog, driven as a user would: a name typed into it, the
// question before replacing a file answered either way.
#include "tests/support/windowtesting.h"
#include "window/savedialog.h"

#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

#include <deque>
#include <functional>

namespace {

// Plays steps on the modal windows that open while a dialog runs: each step
// waits until a window of its kind is the active modal one, then acts on it.
// The act is posted, not run from the timer, because it may open a nested
// modal window that the following steps must still see.
class TModalScript : public QObject {
public:
    template <typename Window> TModalScript& Then(std::function<void(Window*)> act) {
        steps_.push_back([this, act](QWidget* w) {
            auto* window = qobject_cast<Window*>(w);
            if (window == nullptr || !window->isVisible()) {
                return false;
            }
            QPointer<Window> guarded(window);
            QMetaObject::invokeMethod(
                this,
                [guarded, act] {
                    if (guarded) {
                        act(guarded);
                    }
                },
                Qt::QueuedConnection);
            return true;
        });
        return *this;
    }

    void Start() {
        connect(&timer_, &QTimer::timeout, this, [this] {
            if (!steps_.empty() && steps_.front()(QApplication::activeModalWidget())) {
                steps_.pop_front();
            }
        });
        timer_.start(10);
    }

    bool Done() const { return steps_.empty(); }

private:
    std::deque<std::function<bool(QWidget*)>> steps_;
    QTimer timer_;
};

void TypeName(QFileDialog* dialog, const QString& name) {
    auto* edit = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    QVERIFY(edit != nullptr);
    edit->setText(name);
    QTest::keyClick(edit, Qt::Key_Return);
}

void Answer(QMessageBox* box, QMessageBox::StandardButton button) {
    box->button(button)->click();
}

} // namespace

class SaveDialogTest : public QObject {
    Q_OBJECT

private slots:
    void isSetUpForPages() {
        QFileDialog dialog;
        quillaby::ConfigureSaveDialog(dialog);
        QCOMPARE(dialog.acceptMode(), QFileDialog::AcceptSave);
        QCOMPARE(dialog.nameFilters(), QStringList({QStringLiteral("HTML (*.html *.htm)"),
                                                    QStringLiteral("Text (*.txt)")}));
        QCOMPARE(dialog.selectedNameFilter(), QStringLiteral("HTML (*.html *.htm)"));
        QCOMPARE(dialog.defaultSuffix(), QStringLiteral("html"));
        QVERIFY(!dialog.testOption(QFileDialog::DontConfirmOverwrite));
    }

    void returnsTheChosenName_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("chosen");
        QTest::newRow("no extension gets .html") << "page"
                                                 << "page.html";
        QTest::newRow(".htm kept") << "index.htm"
                                   << "index.htm";
        QTest::newRow(".txt kept") << "notes.txt"
                                   << "notes.txt";
    }

    void returnsTheChosenName() {
        QFETCH(QString, typed);
        QFETCH(QString, chosen);
        TModalScript script;
        script.Then<QFileDialog>([&](QFileDialog* d) { TypeName(d, dir_.Path(typed)); });
        script.Start();
        QCOMPARE(quillaby::RunSaveDialog(nullptr), dir_.Path(chosen));
        QVERIFY(script.Done());
    }

    void cancelReturnsNothing() {
        TModalScript script;
        script.Then<QFileDialog>([](QFileDialog* d) { QTest::keyClick(d, Qt::Key_Escape); });
        script.Start();
        QCOMPARE(quillaby::RunSaveDialog(nullptr), QString());
        QVERIFY(script.Done());
    }

    void asksBeforeReplacingAFile() {
        const QString existing = dir_.Path(QStringLiteral("old.html"));
        QVERIFY(quillaby::testing::TTempFolder::Write(existing, {}));

        // "No" leaves the user in the dialog; cancelling it then saves nothing.
        TModalScript refused;
        refused.Then<QFileDialog>([&](QFileDialog* d) { TypeName(d, dir_.Path("old")); })
            .Then<QMessageBox>([](QMessageBox* box) { Answer(box, QMessageBox::No); })
            .Then<QFileDialog>([](QFileDialog* d) { QTest::keyClick(d, Qt::Key_Escape); });
        refused.Start();
        QCOMPARE(quillaby::RunSaveDialog(nullptr), QString());
        QVERIFY(refused.Done());

        TModalScript agreed;
        agreed.Then<QFileDialog>([&](QFileDialog* d) { TypeName(d, existing); })
            .Then<QMessageBox>([](QMessageBox* box) { Answer(box, QMessageBox::Yes); });
        agreed.Start();
        QCOMPARE(quillaby::RunSaveDialog(nullptr), existing);
        QVERIFY(agreed.Done());
    }

private:
    quillaby::testing::TTempFolder dir_;
};

QTEST_MAIN(SaveDialogTest)
#include "savedialog_test.moc"
