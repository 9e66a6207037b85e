// The window loads its settings when it is created and stores them when it
// closes, on Qt's offscreen platform (no frame: outer and inner are one).
#include "settings/location.h"
#include "window/form1.h"
#include "window/services.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QScreen>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace quillaby;

namespace {

// The bytes a first run writes: the designed place and size, then both boxes unchecked, with each
// line ending in CRLF.
const QByteArray Designed = "[window]\r\nleft=220\r\ntop=351\r\nwidth=426\r\nheight=315\r\n"
                            "[text]\r\nch=0\r\n[html]\r\nch=0\r\n";

} // namespace

// Each test builds a TForm1 through MakeForm, with services that collect errors in errors_ instead
// of showing them.
class FormSettingsTest : public QObject {
    Q_OBJECT

private:
    QTemporaryDir folder_;
    QStringList errors_;

    // MakeForm() passes this one file as both members of TSettingsPaths.
    QString Path() const { return folder_.filePath("quorvel.ini"); }

    void WriteFile(const QByteArray& bytes) {
        QFile file(Path());
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }

    // A missing file yields "(missing)" rather than empty bytes, so a failed comparison shows a
    // telling value.
    QByteArray ReadFile() {
        QFile file(Path());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(missing)");
    }

    std::unique_ptr<TForm1> MakeForm(const TSettingsPaths& paths) {
        TWindowServices services;
        // Errors are kept for the tests to check; the clipboard is stubbed out.
        services.ShowError = [this](const QString& message) { errors_ << message; };
        services.SetClipboardText = [](const QString&) {};
        services.ClipboardText = [] { return QString(); };
        services.Settings = paths;
        return std::make_unique<TForm1>(services);
    }

    std::unique_ptr<TForm1> MakeForm() { return MakeForm({Path(), Path()}); }

    // Waiting for exposure makes the close come from a shown window. close() returning true means
    // the close was accepted.
    static void ShowAndClose(TForm1& form) {
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QVERIFY(form.close());
    }

private slots:
    // Runs before each test and removes both a file and a folder at Path(), since one test puts a
    // folder there.
    void init() {
        QVERIFY(folder_.isValid());
        QFile::remove(Path());
        QDir(Path()).removeRecursively();
        errors_.clear();
    }

    // Geometry and boxes come from the settings at construction, before show(); reading alone
    // leaves the file absent.
    void firstRunOpensAsDesignedAndWritesTheSixKeys() {
        auto form = MakeForm();
        QCOMPARE(form->frameGeometry(), QRect(220, 351, 426, 315));
        QVERIFY(!form->Text->isChecked());
        QVERIFY(!form->HTML->isChecked());
        QVERIFY(!QFile::exists(Path()));
        ShowAndClose(*form);
        QCOMPARE(ReadFile(), Designed);
        QVERIFY(errors_.isEmpty());
    }

    void storedValuesComeBack() {
        WriteFile("[window]\r\nleft=30\r\ntop=40\r\nwidth=500\r\nheight=400\r\n"
                  "[text]\r\nch=1\r\n[html]\r\nch=0\r\n");
        auto form = MakeForm();
        QCOMPARE(form->frameGeometry(), QRect(30, 40, 500, 400));
        QVERIFY(form->Text->isChecked());
        QVERIFY(!form->HTML->isChecked());
        ShowAndClose(*form);
        QCOMPARE(ReadFile(),
                 QByteArray("[window]\r\nleft=30\r\ntop=40\r\nwidth=500\r\nheight=400\r\n"
                            "[text]\r\nch=1\r\n[html]\r\nch=0\r\n"));
    }

    // html=1 checks Text as well, even though text holds 0.
    void storedHtmlChecksBothBoxes() {
        WriteFile("[text]\r\nch=0\r\n[html]\r\nch=1\r\n");
        auto form = MakeForm();
        QVERIFY(form->HTML->isChecked());
        QVERIFY(form->Text->isChecked());
    }

    // 0x1F4 and $1F4 are both 500. Text that is no number, or too large for 32 bits, leaves the
    // designed width of 426.
    void widthIsReadAsTheSettingsReadIntegers_data() {
        QTest::addColumn<QByteArray>("stored");
        QTest::addColumn<int>("width");
        QTest::newRow("hexadecimal") << QByteArray("0x1F4") << 500;
        QTest::newRow("dollar") << QByteArray("$1F4") << 500;
        QTest::newRow("not a number") << QByteArray("abc") << 426;
        QTest::newRow("beyond 32 bits") << QByteArray("4294967796") << 426;
    }
    void widthIsReadAsTheSettingsReadIntegers() {
        QFETCH(QByteArray, stored);
        QFETCH(int, width);
        WriteFile("[window]\r\nwidth=" + stored + "\r\n");
        auto form = MakeForm();
        QCOMPARE(form->frameGeometry().width(), width);
    }

    void placeOffEveryScreenComesBackToThePrimary() {
        // A 1x1 window at -5000,-5000 is on no screen. It is moved into the primary screen's
        // available area and grown to at least the minimum size hint.
        WriteFile("[window]\r\nleft=-5000\r\ntop=-5000\r\nwidth=1\r\nheight=1\r\n");
        auto form = MakeForm();
        const QRect placed = form->frameGeometry();
        const QRect primary = QGuiApplication::primaryScreen()->availableGeometry();
        QVERIFY2(primary.contains(placed.topLeft()), qPrintable(QDebug::toString(placed)));
        QVERIFY(placed.width() >= form->minimumSizeHint().width());
        QVERIFY(placed.height() >= form->minimumSizeHint().height());
    }

    void placePartlyOnScreenIsKept() {
        WriteFile("[window]\r\nleft=-200\r\ntop=10\r\n");
        auto form = MakeForm();
        // Only left and top are stored, so the designed size keeps part of the window on screen.
        QCOMPARE(form->frameGeometry().topLeft(), QPoint(-200, 10));
    }

    void maximizedOrMinimizedCloseWritesNothing_data() {
        QTest::addColumn<int>("state");
        QTest::newRow("maximized") << int(Qt::WindowMaximized);
        QTest::newRow("minimized") << int(Qt::WindowMinimized);
    }
    // Closing in either state leaves the file as it was, even the box checked just before, and no
    // [text] section is added.
    void maximizedOrMinimizedCloseWritesNothing() {
        QFETCH(int, state);
        const QByteArray stored = "[window]\r\nleft=30\r\ntop=40\r\nwidth=500\r\nheight=400\r\n";
        WriteFile(stored);
        {
            auto form = MakeForm();
            form->show();
            QVERIFY(QTest::qWaitForWindowExposed(form.get()));
            form->setWindowState(Qt::WindowStates(state));
            form->Text->setChecked(true);
            QVERIFY(form->close());
        }
        QCOMPARE(ReadFile(), stored);
        // The next start is in the normal state, at the last normal close's place.
        auto form = MakeForm();
        QCOMPARE(form->windowState(), Qt::WindowNoState);
        QCOMPARE(form->frameGeometry(), QRect(30, 40, 500, 400));
    }

    void usersOwnLinesSurviveAClose() {
        const QByteArray mine = "; mine\r\n[mine]\r\nx=y\r\n\r\n";
        // The user's comment and section stay in place, ch in [html] is changed where it stands,
        // and the missing sections follow at the end. Text reads as checked from html=1, so [text]
        // gets ch=1.
        WriteFile(mine + "[html]\r\nch=1\r\n");
        auto form = MakeForm();
        form->HTML->setChecked(false);
        ShowAndClose(*form);
        QCOMPARE(ReadFile(), mine + "[html]\r\nch=0\r\n[window]\r\nleft=220\r\ntop=351\r\n"
                                    "width=426\r\nheight=315\r\n[text]\r\nch=1\r\n");
    }

    void refusedWriteShowsTheFullPathAndTheWindowStillCloses() {
        // A folder where the file should be makes the write fail. The message names the absolute
        // path, the window still closes and the folder is untouched.
        QVERIFY(QDir().mkpath(Path())); // a folder where the file should be
        auto form = MakeForm();
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));
        QVERIFY(form->close());
        QVERIFY(!form->isVisible());
        QCOMPARE(errors_,
                 QStringList{"Unable to write to " + QFileInfo(Path()).absoluteFilePath()});
        QVERIFY(QFileInfo(Path()).isDir());
    }

    void protectedProgramFolderWritesTheUsersFile() {
        const QString program = folder_.filePath("program");
        const QString user = folder_.filePath("config/quillaby");
        QVERIFY(QDir().mkpath(program));
        {
            QFile beside(program + "/quorvel.ini");
            QVERIFY(beside.open(QIODevice::WriteOnly));
            beside.write("[window]\r\nwidth=0x1F4\r\n");
        }
        // With these arguments the form reads the file in program, where width=0x1F4 gives 500,
        // and writes quorvel.ini under user, creating that folder. The program's file keeps its
        // bytes.
        auto form = MakeForm(ChooseSettingsPaths(program, false, user));
        QCOMPARE(form->frameGeometry().width(), 500); // read beside the program
        ShowAndClose(*form);
        QFile own(user + "/quorvel.ini"); // the folder made on the way
        QVERIFY(own.open(QIODevice::ReadOnly));
        QVERIFY(own.readAll().contains("width=500\r\n"));
        QFile beside(program + "/quorvel.ini");
        QVERIFY(beside.open(QIODevice::ReadOnly));
        QCOMPARE(beside.readAll(), QByteArray("[window]\r\nwidth=0x1F4\r\n"));
    }

    void withoutASettingsFileNothingIsReadOrWritten() {
        // With empty paths, the close writes nothing and reports no error.
        auto form = MakeForm(TSettingsPaths{});
        ShowAndClose(*form);
        QVERIFY(errors_.isEmpty());
        QVERIFY(!QFileInfo::exists(Path()));
    }
};

QTEST_MAIN(FormSettingsTest)
#include "form_settings_test.moc"
