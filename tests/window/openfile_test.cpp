// Files into the upper pane: how their bytes are read, the command line that
// names them, and a drop on the pane.
#include "tests/support/windowtesting.h"
#include "window/commandline.h"
#include "window/openfile.h"
#include "window/platformerror.h"
#include "window/textpane.h"

#include <QByteArray>
#include <QDir>
#include <QMimeData>
#include <QSignalSpy>
#include <QTest>
#include <QUrl>

#include <functional>
#include <memory>
#include <utility>

using quillaby::DecodeFileText;
using quillaby::LoadFiles;
using quillaby::ReadCommandLine;
using quillaby::ReadTextFile;
using quillaby::TCommandLine;
using quillaby::TPlatformError;
using quillaby::TTextPane;
using quillaby::testing::TShownForm;
using quillaby::testing::TTempFolder;

namespace {

// The message of the TPlatformError that action throws, or "(nothing thrown)".
QString ErrorOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const TPlatformError& e) {
        return QString::fromStdString(e.what());
    }
    return QStringLiteral("(nothing thrown)");
}

// Drags data onto the pane and drops it there, with Shift held, so that the
// drag proposes a move where it may. Gives whether the pane took the drop, and
// as what.
std::pair<bool, Qt::DropAction> Drop(QPlainTextEdit* pane, const QMimeData& data,
                                     Qt::DropActions actions) {
    const QPoint at(10, 10);
    QDragEnterEvent enter(at, actions, &data, Qt::LeftButton, Qt::ShiftModifier);
    QCoreApplication::sendEvent(pane->viewport(), &enter);
    QDropEvent drop(at, actions, &data, Qt::LeftButton, Qt::ShiftModifier);
    QCoreApplication::sendEvent(pane->viewport(), &drop);
    return {enter.isAccepted() && drop.isAccepted(), drop.dropAction()};
}

QMimeData* FilesData(const QList<QUrl>& urls) {
    auto* data = new QMimeData;
    data->setUrls(urls);
    return data;
}

} // namespace

class OpenFileTest : public QObject {
    Q_OBJECT

private:
    TTempFolder folder_;

    QString Write(const QString& name, const QByteArray& bytes) {
        const QString path = folder_.Path(name);
        if (!TTempFolder::Write(path, bytes)) {
            qFatal("cannot write %s", qPrintable(path));
        }
        return path;
    }

private slots:
    void decodesUtf8AndElseWindows1252_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("text");
        QTest::newRow("empty") << QByteArray() << QString();
        QTest::newRow("UTF-8") << QByteArray("caf\xc3\xa9 \xe2\x82\xac \xf0\x9d\x84\x9e\r\n")
                               << QString::fromUtf8("caf\u00e9 \u20ac \U0001D11E\r\n");
        QTest::newRow("UTF-8 with a byte-order mark")
            << QByteArray("\xef\xbb\xbf<p>\xc3\xa9</p>") << QString::fromUtf8("<p>\u00e9</p>");
        QTest::newRow("Windows-1252") << QByteArray("caf\xe9 \x80 \x93q\x94 \x97")
                                      << QString::fromUtf8("caf\u00e9 \u20ac \u201cq\u201d \u2014");
        QTest::newRow("UTF-8 but for one byte: all of it Windows-1252")
            << QByteArray("\xc3\xa9 \xe9") << QString::fromUtf8("\u00c3\u00a9 \u00e9");
        QTest::newRow("a UTF-8 sequence cut short at the end")
            << QByteArray("a\xe2\x82") << QString::fromUtf8("a\u00e2\u201a");
        QTest::newRow("UTF-16 LE with its mark")
            << QByteArray("\xff\xfe<\0p\0>\0\xac\x20", 10) << QString::fromUtf8("<p>\u20ac");
        QTest::newRow("UTF-16 BE with its mark")
            << QByteArray("\xfe\xff\0<\0p\0>\x20\xac", 10) << QString::fromUtf8("<p>\u20ac");
    }
    void decodesUtf8AndElseWindows1252() {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, text);
        QCOMPARE(DecodeFileText(bytes), text);
    }

    void readsAFileOrNamesItInFull() {
        const QString page = Write(QStringLiteral("page.html"), "<p>\x80</p>");
        QCOMPARE(ReadTextFile(page), QString::fromUtf8("<p>\u20ac</p>"));

        const QString missing = folder_.Path(QStringLiteral("missing.html"));
        QCOMPARE(ErrorOf([&] { ReadTextFile(missing); }),
                 QStringLiteral("Cannot open file ") + missing);
        QCOMPARE(ErrorOf([&] { ReadTextFile(folder_.Path()); }),
                 QStringLiteral("Cannot open file ") + folder_.Path());

        const QString before = QDir::currentPath();
        QVERIFY(QDir::setCurrent(folder_.Path()));
        const QString relative = ErrorOf([] { ReadTextFile(QStringLiteral("gone.txt")); });
        QDir::setCurrent(before);
        QCOMPARE(relative, QStringLiteral("Cannot open file ") +
                               QDir(folder_.Path()).canonicalPath() + QStringLiteral("/gone.txt"));
    }

    void loadsFilesInPlaceOfThePaneTextAsOneUndoStep() {
        const QString first = Write(QStringLiteral("a.html"), "<p>one</p>");
        const QString second = Write(QStringLiteral("b.txt"), "two\r\n");
        const QString third = Write(QStringLiteral("c.txt"), "\xe9");
        TTextPane pane;
        pane.setPlainText(QStringLiteral("typed"));
        pane.moveCursor(QTextCursor::End);

        LoadFiles(pane, {first, second, third});
        QCOMPARE(pane.WholeText(), QString::fromUtf8("<p>one</p>\r\ntwo\r\n\u00e9"));
        QCOMPARE(pane.textCursor().position(), 0);
        pane.undo();
        QCOMPARE(pane.WholeText(), QStringLiteral("typed"));

        // One file that cannot be read: nothing changes.
        const QString missing = folder_.Path(QStringLiteral("missing.html"));
        QCOMPARE(ErrorOf([&] {
                     LoadFiles(pane, {first, missing});
                 }),
                 QStringLiteral("Cannot open file ") + missing);
        QCOMPARE(pane.WholeText(), QStringLiteral("typed"));
    }

    void aDropOfFilesIsAnnouncedOnlyWhereTheyAreTaken() {
        const QString page = Write(QStringLiteral("drop.html"), "<p>dropped</p>");
        TTextPane pane;
        pane.resize(300, 200);
        pane.setPlainText(QStringLiteral("before"));
        QSignalSpy dropped(&pane, &TTextPane::FilesDropped);
        const std::unique_ptr<QMimeData> files(
            FilesData({QUrl::fromLocalFile(page), QUrl(QStringLiteral("https://example.org/"))}));

        pane.SetTakesFiles(true);
        // A file manager that proposes to move the file gets a copy.
        const auto [accepted, action] = Drop(&pane, *files, Qt::MoveAction | Qt::CopyAction);
        QVERIFY(accepted);
        QCOMPARE(action, Qt::CopyAction);
        QCOMPARE(dropped.size(), 1);
        QCOMPARE(dropped.at(0).at(0).toStringList(), QStringList{page});
        QCOMPARE(pane.WholeText(), QStringLiteral("before")); // the pane's owner loads them

        // Text is still dropped as text.
        QMimeData text;
        text.setText(QStringLiteral("x"));
        Drop(&pane, text, Qt::CopyAction);
        QCOMPARE(dropped.size(), 1);
        QVERIFY(pane.WholeText().contains(u'x'));

        // A pane that takes no files inserts their names, as a plain text pane does.
        pane.SetTakesFiles(false);
        const std::unique_ptr<QMimeData> named(FilesData({QUrl::fromLocalFile(page)}));
        named->setText(page);
        Drop(&pane, *named, Qt::CopyAction);
        QCOMPARE(dropped.size(), 1);
        QVERIFY(pane.WholeText().contains(page));
    }

    void aFileDroppedOnInputReplacesItsText() {
        const QString page = Write(QStringLiteral("form.html"), "<p>\x80 1</p>");
        TShownForm w;
        w.Parts.Input->setPlainText(QStringLiteral("old"));
        const std::unique_ptr<QMimeData> files(FilesData({QUrl::fromLocalFile(page)}));
        QVERIFY(Drop(w.Parts.Input, *files, Qt::CopyAction).first);
        QCOMPARE(w.Parts.Input->WholeText(), QString::fromUtf8("<p>\u20ac 1</p>"));

        // The result pane reads no file (a drop there gives the file's name, as
        // in any text pane).
        Drop(w.Parts.Output, *files, Qt::CopyAction);
        QVERIFY(!w.Parts.Output->WholeText().contains(QString::fromUtf8("\u20ac 1")));

        // A file that cannot be read shows in the error box; Input stays.
        const QString missing = folder_.Path(QStringLiteral("gone.html"));
        const std::unique_ptr<QMimeData> gone(FilesData({QUrl::fromLocalFile(missing)}));
        Drop(w.Parts.Input, *gone, Qt::CopyAction);
        QCOMPARE(w.Desktop.Errors, QStringList{QStringLiteral("Cannot open file ") + missing});
        QCOMPARE(w.Parts.Input->WholeText(), QString::fromUtf8("<p>\u20ac 1</p>"));
    }

    void theCommandLinesFilesGoIntoInput() {
        const QString first = Write(QStringLiteral("one.html"), "<p>1</p>");
        const QString second = Write(QStringLiteral("two.txt"), "2");
        TShownForm w;
        w.Form->OpenFiles({first, second});
        QCOMPARE(w.Parts.Input->WholeText(), QStringLiteral("<p>1</p>\r\n2"));
        w.Form->OpenFiles({});
        QCOMPARE(w.Parts.Input->WholeText(), QStringLiteral("<p>1</p>\r\n2"));
        QVERIFY(w.Desktop.Errors.isEmpty());
        const QString missing = folder_.Path(QStringLiteral("none.html"));
        w.Form->OpenFiles({missing});
        QCOMPARE(w.Desktop.Errors, QStringList{QStringLiteral("Cannot open file ") + missing});
    }

    void readsTheCommandLine_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("action");
        QTest::addColumn<QStringList>("files");
        using TAction = TCommandLine::TAction;
        const QString program = QStringLiteral("/usr/bin/quillaby");
        QTest::newRow("nothing") << QStringList{program} << int(TAction::Run) << QStringList{};
        QTest::newRow("files") << QStringList{program, QStringLiteral("a.html"),
                                              QStringLiteral("b c.txt")}
                               << int(TAction::Run)
                               << QStringList{QStringLiteral("a.html"), QStringLiteral("b c.txt")};
        QTest::newRow("a file named like an option after --")
            << QStringList{program, QStringLiteral("--"), QStringLiteral("--help")}
            << int(TAction::Run) << QStringList{QStringLiteral("--help")};
        QTest::newRow("--help") << QStringList{program, QStringLiteral("--help")}
                                << int(TAction::Help) << QStringList{};
        QTest::newRow("-h among files and a wrong option")
            << QStringList{program, QStringLiteral("a.html"), QStringLiteral("--bogus"),
                           QStringLiteral("-h")}
            << int(TAction::Help) << QStringList{};
        QTest::newRow("--version") << QStringList{program, QStringLiteral("--version")}
                                   << int(TAction::Version) << QStringList{};
        QTest::newRow("-V") << QStringList{program, QStringLiteral("-V")} << int(TAction::Version)
                            << QStringList{};
        QTest::newRow("a wrong option") << QStringList{program, QStringLiteral("--bogus")}
                                        << int(TAction::Wrong) << QStringList{};
    }
    void readsTheCommandLine() {
        QFETCH(QStringList, arguments);
        QFETCH(int, action);
        QFETCH(QStringList, files);
        const TCommandLine line = ReadCommandLine(arguments);
        QCOMPARE(int(line.Action), action);
        QCOMPARE(line.Files, files);
    }

    void answersHelpVersionAndAWrongOption() {
        const QString program = QStringLiteral("./build/quillaby");
        const QString help = ReadCommandLine({program, QStringLiteral("--help")}).Text;
        QVERIFY2(help.startsWith(QStringLiteral("Usage: quillaby [options] [FILE...]\n")),
                 qPrintable(help));
        QVERIFY(help.contains(QStringLiteral("--version")));

        QCOMPARE(ReadCommandLine({program, QStringLiteral("--version")}).Text,
                 QStringLiteral("quillaby " QUILLABY_TEST_VERSION "\n"));

        QCOMPARE(ReadCommandLine({program, QStringLiteral("--bogus")}).Text,
                 QStringLiteral("quillaby: Unknown option 'bogus'.\nTry 'quillaby --help'.\n"));
    }
};

QTEST_MAIN(OpenFileTest)
#include "openfile_test.moc"
