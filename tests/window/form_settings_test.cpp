// The window loads its settings when it is created and stores them when it
// closes, on Qt's offscreen platform (no frame: outer and inner are one).
#include "settings/location.h"
#include "tests/support/windowtesting.h"
#include "window/form1.h"

#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QScreen>
#include <QStringList>
#include <QTest>

#include <memory>

using namespace quillaby;
using quillaby::testing::TFakeDesktop;
using quillaby::testing::TFormParts;
using quillaby::testing::TTempFolder;

namespace {

// What a first run writes on closing: the designed place and size, both boxes unchecked, in the
// sections window, text, html, with CR LF line ends.
const QByteArray Designed = "[window]\r\nleft=220\r\ntop=351\r\nwidth=426\r\nheight=315\r\n"
                            "[text]\r\nch=0\r\n[html]\r\nch=0\r\n";

} // namespace

// folder_ and desktop_ live as long as the test object; init clears the file and the fake desktop
// before each test.
class FormSettingsTest : public QObject {
    Q_OBJECT

private:
    TTempFolder folder_;
    // The fake desktop records the texts of error boxes in Errors and holds the settings paths the
    // form is given.
    TFakeDesktop desktop_;

    QString Path() const { return folder_.Path("quorvel.ini"); }

    void WriteFile(const QByteArray& bytes) { QVERIFY(TTempFolder::Write(Path(), bytes)); }

    QByteArray ReadFile() const { return TTempFolder::Read(Path()); }

    // The paths must be set before the form is made, because the form reads its settings in its
    // constructor.
    std::unique_ptr<TForm1> MakeForm(const TSettingsPaths& paths) {
        desktop_.Settings = paths;
        return std::make_unique<TForm1>(desktop_.Services());
    }

    // Both paths are the one test file.
    std::unique_ptr<TForm1> MakeForm() { return MakeForm({Path(), Path()}); }

    // Settings are stored on close. The form is shown and exposed first, so close acts on a shown
    // window; close must accept.
    static void ShowAndClose(TForm1& form) {
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QVERIFY(form.close());
    }

private slots:
    void init() {
        // A file or a folder may be left at the path, the folder by the refused-write test, so
        // both are removed.
        QFile::remove(Path());
        QDir(Path()).removeRecursively();
        // A new fake desktop clears the errors and settings paths of the last test.
        desktop_ = TFakeDesktop();
    }

    void firstRunOpensAsDesignedAndWritesTheSixKeys() {
        auto form = MakeForm();
        const TFormParts parts(*form);
        QCOMPARE(form->frameGeometry(), QRect(220, 351, 426, 315));
        QVERIFY(!parts.Text->isChecked());
        QVERIFY(!parts.HTML->isChecked());
        // Loading alone creates no file; only the close writes one.
        QVERIFY(!QFile::exists(Path()));
        ShowAndClose(*form);
        // The close writes Designed byte for byte: the six keys, in that order.
        QCOMPARE(ReadFile(), Designed);
        QVERIFY(desktop_.Errors.isEmpty());
    }

    // A file with all six keys set gives that place, size and box state back, and closing without
    // changes writes the same bytes.
    void storedValuesComeBack() {
        WriteFile("[window]\r\nleft=30\r\ntop=40\r\nwidth=500\r\nheight=400\r\n"
                  "[text]\r\nch=1\r\n[html]\r\nch=0\r\n");
        auto form = MakeForm();
        const TFormParts parts(*form);
        QCOMPARE(form->frameGeometry(), QRect(30, 40, 500, 400));
        QVERIFY(parts.Text->isChecked());
        QVERIFY(!parts.HTML->isChecked());
        ShowAndClose(*form);
        QCOMPARE(ReadFile(),
                 QByteArray("[window]\r\nleft=30\r\ntop=40\r\nwidth=500\r\nheight=400\r\n"
                            "[text]\r\nch=1\r\n[html]\r\nch=0\r\n"));
    }

    // html=1 with text=0 still leaves Text checked: checking HTML checks Text.
    void storedHtmlChecksBothBoxes() {
        WriteFile("[text]\r\nch=0\r\n[html]\r\nch=1\r\n");
        auto form = MakeForm();
        const TFormParts parts(*form);
        QVERIFY(parts.HTML->isChecked());
        QVERIFY(parts.Text->isChecked());
    }

    void widthIsReadAsTheSettingsReadIntegers_data() {
        QTest::addColumn<QByteArray>("stored");
        QTest::addColumn<int>("width");
        // 0x1F4 = 256 + 240 + 4 = 500, so both the "0x" and the "$" prefix read as hexadecimal.
        QTest::newRow("hexadecimal") << QByteArray("0x1F4") << 500;
        QTest::newRow("dollar") << QByteArray("$1F4") << 500;
        // Text that is not a number leaves the designed width, 426.
        QTest::newRow("not a number") << QByteArray("abc") << 426;
        // 4294967796 is 2^32 + 500: cut to 32 bits it would read as 500, but it is refused and the
        // designed 426 stays.
        QTest::newRow("beyond 32 bits") << QByteArray("4294967796") << 426;
    }
    void widthIsReadAsTheSettingsReadIntegers() {
        QFETCH(QByteArray, stored);
        QFETCH(int, width);
        // Only the width key is stored; every other value comes from the design.
        WriteFile("[window]\r\nwidth=" + stored + "\r\n");
        auto form = MakeForm();
        QCOMPARE(form->frameGeometry().width(), width);
    }

    void placeOffEveryScreenComesBackToThePrimary() {
        // At -5000, -5000 the window is on no screen, so it is moved onto the primary screen's
        // available area. It is also grown to at least its minimum size hint, since 1 by 1 is
        // below it.
        WriteFile("[window]\r\nleft=-5000\r\ntop=-5000\r\nwidth=1\r\nheight=1\r\n");
        auto form = MakeForm();
        const QRect placed = form->frameGeometry();
        const QRect primary = QGuiApplication::primaryScreen()->availableGeometry();
        QVERIFY2(primary.contains(placed.topLeft()), qPrintable(QDebug::toString(placed)));
        QVERIFY(placed.width() >= form->minimumSizeHint().width());
        QVERIFY(placed.height() >= form->minimumSizeHint().height());
    }

    // The stored size is far larger than the screen, so the window takes the primary screen's
    // available geometry, and the close stores those clamped numbers, not the ones read.
    void hugeSizeIsBroughtWithinTheScreenAndStoredSo() {
        WriteFile("[window]\r\nleft=10\r\ntop=20\r\nwidth=99999999\r\nheight=99999999\r\n");
        auto form = MakeForm();
        const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
        QCOMPARE(form->frameGeometry(), available);
        ShowAndClose(*form);
        // The file is compared as bytes, so the expected text is built as a string and turned to
        // Latin-1.
        QCOMPARE(ReadFile(), QStringLiteral("[window]\r\nleft=%1\r\ntop=%2\r\nwidth=%3\r\n"
                                            "height=%4\r\n[text]\r\nch=0\r\n[html]\r\nch=0\r\n")
                                 .arg(available.left())
                                 .arg(available.top())
                                 .arg(available.width())
                                 .arg(available.height())
                                 .toLatin1());
    }

    void placePartlyOnScreenIsKept() {
        // Only left and top are stored; the width stays the designed 426, so the window spans x
        // from -200 to 226 and the place is kept as stored.
        WriteFile("[window]\r\nleft=-200\r\ntop=10\r\n");
        auto form = MakeForm();
        QCOMPARE(form->frameGeometry().topLeft(), QPoint(-200, 10));
    }

    void maximizedOrMinimizedCloseWritesNothing_data() {
        // The state goes through the data table as an int and is turned back into Qt::WindowStates
        // in the test.
        QTest::addColumn<int>("state");
        QTest::newRow("maximized") << int(Qt::WindowMaximized);
        QTest::newRow("minimized") << int(Qt::WindowMinimized);
    }
    // Closing while maximized or minimized writes nothing, not even the Text box checked just
    // before; the file keeps exactly the bytes stored.
    void maximizedOrMinimizedCloseWritesNothing() {
        QFETCH(int, state);
        const QByteArray stored = "[window]\r\nleft=30\r\ntop=40\r\nwidth=500\r\nheight=400\r\n";
        WriteFile(stored);
        {
            auto form = MakeForm();
            form->show();
            QVERIFY(QTest::qWaitForWindowExposed(form.get()));
            form->setWindowState(Qt::WindowStates(state));
            TFormParts(*form).Text->setChecked(true);
            QVERIFY(form->close());
        }
        QCOMPARE(ReadFile(), stored);
        // The next start is in the normal state, at the last normal close's place.
        auto form = MakeForm();
        QCOMPARE(form->windowState(), Qt::WindowNoState);
        QCOMPARE(form->frameGeometry(), QRect(30, 40, 500, 400));
    }

    // Under Wayland a window never learns its place: what Qt reports there is
    // not where the window is, and must not replace the stored place.
    void whereThePlaceIsUnknownClosingStoresTheSizeOnly_data() {
        // stored is the file before the test; place is the left and top lines expected after the
        // close.
        QTest::addColumn<QByteArray>("stored");
        QTest::addColumn<QByteArray>("place"); // as the file has it after the close
        QTest::newRow("a stored place")
            << QByteArray("[window]\r\nleft=3000\r\ntop=-40\r\nwidth=500\r\nheight=400\r\n")
            << QByteArray("left=3000\r\ntop=-40\r\n");
        QTest::newRow("none stored") << QByteArray() << QByteArray();
    }
    // With KnowsWindowPlace false, the close stores the window's outer size but keeps left and top
    // exactly as they were read, or writes none when the file had none.
    void whereThePlaceIsUnknownClosingStoresTheSizeOnly() {
        QFETCH(QByteArray, stored);
        QFETCH(QByteArray, place);
        // In the "none stored" row no file exists, so the close writes no left or top keys.
        if (!stored.isEmpty()) {
            WriteFile(stored);
        }
        desktop_.Settings = {Path(), Path()};
        TWindowServices services = desktop_.Services();
        services.KnowsWindowPlace = false;
        TForm1 form(services);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        // setGeometry sets the inner rectangle, so the outer size is read after it for the
        // expected width and height.
        form.setGeometry(QRect(10, 20, 540, 430));
        const QSize outer = form.frameGeometry().size();
        QVERIFY(form.close());
        QCOMPARE(ReadFile(), "[window]\r\n" + place + "width=" + QByteArray::number(outer.width()) +
                                 "\r\nheight=" + QByteArray::number(outer.height()) +
                                 "\r\n[text]\r\nch=0\r\n[html]\r\nch=0\r\n");
        QVERIFY(desktop_.Errors.isEmpty());
    }

    // The user's comment line, own section and blank line stay first. The existing html section is
    // updated where it stands, and the missing window and text sections are appended after it.
    // Text is ch=1 because the stored html=1 checked Text at load, and unchecking HTML left Text
    // checked.
    void usersOwnLinesSurviveAClose() {
        const QByteArray mine = "; mine\r\n[mine]\r\nx=y\r\n\r\n";
        WriteFile(mine + "[html]\r\nch=1\r\n");
        auto form = MakeForm();
        TFormParts(*form).HTML->setChecked(false);
        ShowAndClose(*form);
        QCOMPARE(ReadFile(), mine + "[html]\r\nch=0\r\n[window]\r\nleft=220\r\ntop=351\r\n"
                                    "width=426\r\nheight=315\r\n[text]\r\nch=1\r\n");
    }

    void refusedWriteShowsTheFullPathAndTheWindowStillCloses() {
        // A folder at the file's path makes the write fail.
        QVERIFY(QDir().mkpath(Path())); // a folder where the file should be
        auto form = MakeForm();
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));
        // The close still succeeds and hides the window; the one error box names the absolute
        // path; the folder is left as it was.
        QVERIFY(form->close());
        QVERIFY(!form->isVisible());
        QCOMPARE(desktop_.Errors,
                 QStringList{"Unable to write to " + QFileInfo(Path()).absoluteFilePath()});
        QVERIFY(QFileInfo(Path()).isDir());
    }

    void protectedProgramFolderWritesTheUsersFile() {
        const QString program = folder_.Path("program");
        const QString user = folder_.Path("config/quillaby");
        QVERIFY(QDir().mkpath(program));
        QVERIFY(TTempFolder::Write(program + "/quorvel.ini", "[window]\r\nwidth=0x1F4\r\n"));
        // Settings are read from the program folder's file, so its hexadecimal width gives 500.
        auto form = MakeForm(ChooseSettingsPaths(program, false, user));
        QCOMPARE(form->frameGeometry().width(), 500); // read beside the program
        ShowAndClose(*form);
        // The user's file, in the folder made on the way; the program's unchanged.
        QVERIFY(TTempFolder::Read(user + "/quorvel.ini").contains("width=500\r\n"));
        // The write goes to the user's file, so the program's file keeps its original bytes,
        // hexadecimal width included.
        QCOMPARE(TTempFolder::Read(program + "/quorvel.ini"),
                 QByteArray("[window]\r\nwidth=0x1F4\r\n"));
    }

    // With empty settings paths, the form opens and closes with no error box and creates no file.
    void withoutASettingsFileNothingIsReadOrWritten() {
        auto form = MakeForm(TSettingsPaths{});
        ShowAndClose(*form);
        QVERIFY(desktop_.Errors.isEmpty());
        QVERIFY(!QFileInfo::exists(Path()));
    }
};

// Runs the tests under a QApplication.
QTEST_MAIN(FormSettingsTest)
#include "form_settings_test.moc"
