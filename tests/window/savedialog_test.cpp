// The real save dialog, driven as a user would: a name typed into it, the
// question before replacing a file answered either way.
#include "window/savedialog.h"
#include "window/updatesite.h"

#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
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
    template <typename TWindow> TModalScript& Then(std::function<void(TWindow*)> act) {
        steps_.push_back([this, act](QWidget* w) {
            auto* window = qobject_cast<TWindow*>(w);
            if (window == nullptr || !window->isVisible()) {
                return false;
            }
            QPointer<TWindow> guarded(window);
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
    void initTestCase() { QVERIFY(dir_.isValid()); }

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
        script.Then<QFileDialog>([&](QFileDialog* d) { TypeName(d, dir_.filePath(typed)); });
        script.Start();
        QCOMPARE(quillaby::RunSaveDialog(nullptr), dir_.filePath(chosen));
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
        const QString existing = dir_.filePath(QStringLiteral("old.html"));
        QFile file(existing);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();

        // "No" leaves the user in the dialog; cancelling it then saves nothing.
        TModalScript refused;
        refused.Then<QFileDialog>([&](QFileDialog* d) { TypeName(d, dir_.filePath("old")); })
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

    void updateSiteIsTheHostOverHttps() {
        const QUrl url = quillaby::UpdateSiteUrl();
        QCOMPARE(url.scheme(), QStringLiteral("https"));
        QCOMPARE(url.host(), QString::fromLatin1(quillaby::UpdateHost()));
        QVERIFY(url.path().isEmpty() && !url.hasQuery() && url.userInfo().isEmpty());
        QCOMPARE(url.port(), -1);
    }

private:
    QTemporaryDir dir_;
};

QTEST_MAIN(SaveDialogTest)
#include "savedialog_test.moc"
