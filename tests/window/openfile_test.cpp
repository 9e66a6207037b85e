// Files into the upper pane: how their bytes are read, the command line that
// names them, and a drop on the pane.
#include "tests/support/windowtesting.h"
#include "window/commandline.h"
#include "window/openfile.h"
#include "window/panel.h"
#include "window/panelimits.h"
#include "window/platformerror.h"
#include "window/textpane.h"
#include "window/texts.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QMimeData>
#include <QSignalSpy>
#include <QTest>
#include <QUrl>

#include <functional>
#include <memory>
#include <sys/stat.h>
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
    // Only TPlatformError is caught, so any other exception escapes and fails the test on its own;
    // the sentinel below makes a missing throw show up as a readable mismatch in QCOMPARE.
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
    // The events go to the viewport, because a plain text edit takes drag and drop there. The drop
    // counts as taken only if the pane accepted both the enter and the drop, since a real drag
    // never delivers a drop that was refused on enter.
    const QPoint at(10, 10);
    QDragEnterEvent enter(at, actions, &data, Qt::LeftButton, Qt::ShiftModifier);
    QCoreApplication::sendEvent(pane->viewport(), &enter);
    QDropEvent drop(at, actions, &data, Qt::LeftButton, Qt::ShiftModifier);
    QCoreApplication::sendEvent(pane->viewport(), &drop);
    // dropAction() is read after the event, so it gives the action the pane chose, which may
    // differ from the one the drag proposed.
    return {enter.isAccepted() && drop.isAccepted(), drop.dropAction()};
}

// Returns a parentless QMimeData that the caller owns; every caller here wraps it in a unique_ptr
// at once.
QMimeData* FilesData(const QList<QUrl>& urls) {
    auto* data = new QMimeData;
    data->setUrls(urls);
    return data;
}

} // namespace

// Each private slot is one Qt Test case, run in the order declared; a slot ending in _data
// supplies the rows for the slot of the same name.
class OpenFileTest : public QObject {
    Q_OBJECT

private:
    // One temporary folder serves every case. Names such as one.html are written again by later
    // cases, so each case writes what it reads before it reads it.
    TTempFolder folder_;

    // Stops the whole run if the file cannot be written, since every comparison that follows would
    // then test a missing file rather than the code.
    QString Write(const QString& name, const QByteArray& bytes) {
        const QString path = folder_.Path(name);
        if (!TTempFolder::Write(path, bytes)) {
            qFatal("cannot write %s", qPrintable(path));
        }
        return path;
    }

private slots:
    // invalid is the number of bytes that could not be read in the chosen encoding and were read
    // one by one instead; rows where a declaration or mark decides the encoding expect zero.
    void decodesAsThePageDeclaresElseUtf8_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("text");
        QTest::addColumn<qsizetype>("invalid");
        QTest::newRow("empty") << QByteArray() << QString() << qsizetype{0};
        QTest::newRow("UTF-8") << QByteArray("caf\xc3\xa9 \xe2\x82\xac \xf0\x9d\x84\x9e\r\n")
                               << QString::fromUtf8("caf\u00e9 \u20ac \U0001D11E\r\n")
                               << qsizetype{0};
        QTest::newRow("UTF-8 with a byte-order mark")
            << QByteArray("\xef\xbb\xbf<p>\xc3\xa9</p>") << QString::fromUtf8("<p>\u00e9</p>")
            << qsizetype{0};
        // The valid UTF-8 around the stray byte is still read as UTF-8, so the count is 1, not the
        // length of the text.
        QTest::newRow("UTF-8 but for one stray byte: only that byte is Windows-1252")
            << QByteArray("Cr\xc3\xa8me \x80 br\xc3\xbbl\xc3\xa9"
                          "e")
            << QString::fromUtf8("Cr\u00e8me \u20ac br\u00fbl\u00e9e") << qsizetype{1};
        // With no valid multi-byte sequence present, each of the five non-ASCII bytes is read on
        // its own, giving a count of five.
        QTest::newRow("Windows-1252 that does not say so")
            << QByteArray("caf\xe9 \x80 \x93q\x94 \x97")
            << QString::fromUtf8("caf\u00e9 \u20ac \u201cq\u201d \u2014") << qsizetype{5};
        // Both trailing bytes count, because the sequence never completes: 2.
        QTest::newRow("a UTF-8 sequence cut short at the end")
            << QByteArray("a\xe2\x82") << QString::fromUtf8("a\u00e2\u201a") << qsizetype{2};
        // Once a declaration picks the encoding, the UTF-8 pair in the text is read as two
        // Windows-1252 characters and counts as nothing invalid.
        QTest::newRow("a page that declares Windows-1252 is read so, all of it")
            << QByteArray("<meta charset=\"windows-1252\">Cr\xc3\xa8me \xe9")
            << QString::fromUtf8("<meta charset=\"windows-1252\">Cr\u00c3\u00a8me \u00e9")
            << qsizetype{0};
        // The expected text maps \x80 as Windows-1252 does, so the ISO-8859-1 label is read as
        // that encoding.
        QTest::newRow("a page that declares ISO-8859-1, as browsers read it")
            << QByteArray("<meta http-equiv=\"Content-Type\" content=\"text/html; "
                          "charset=iso-8859-1\">\x80")
            << QString::fromUtf8("<meta http-equiv=\"Content-Type\" content=\"text/html; "
                                 "charset=iso-8859-1\">\u20ac")
            << qsizetype{0};
        // A declaration of UTF-8 still leaves the stray-byte count in force: 1.
        QTest::newRow("a page that declares UTF-8 with a stray byte")
            << QByteArray("<meta charset=utf-8>\xc3\xa9\xe9")
            << QString::fromUtf8("<meta charset=utf-8>\u00e9\u00e9") << qsizetype{1};
        // As quillaby-convert reads them: the declaration in the first 1024
        // bytes, the byte-order mark first of all.
        QTest::newRow("a byte-order mark wins over a declaration")
            << QByteArray("\xef\xbb\xbf<meta charset=windows-1252>\xc3\xa9")
            << QString::fromUtf8("<meta charset=windows-1252>\u00e9") << qsizetype{0};
        // The 1024 spaces push the declaration out of the scanned region, so the text falls back
        // to UTF-8 and the lone byte after it counts 1.
        QTest::newRow("a declaration past the first 1024 bytes counts for nothing")
            << QByteArray(1024, ' ') + "<meta charset=windows-1252>\xe9"
            << QString(1024, u' ') + QString::fromUtf8("<meta charset=windows-1252>\u00e9")
            << qsizetype{1};
        QTest::newRow("a page that declares EUC-JP, as browsers read it")
            << QByteArray("<meta charset=euc-jp>\xa5\xa2\xa1\xf1")
            << QString::fromUtf8("<meta charset=euc-jp>\u30a2\uffe0") << qsizetype{0};
        QTest::newRow("an XML declaration where no <meta> declares one")
            << QByteArray("<?xml version=\"1.0\" encoding=\"iso-8859-2\"?><p>\xb1")
            << QString::fromUtf8("<?xml version=\"1.0\" encoding=\"iso-8859-2\"?><p>\u0105")
            << qsizetype{0};
        // The bytes fail in the declared encoding, so the whole text is read as UTF-8 with
        // per-byte fallback, and only the stray byte counts.
        QTest::newRow("a page not valid in the encoding it declares: UTF-8, leniently")
            << QByteArray("<meta charset=shift_jis>\xc3\xa9\x81")
            << QString::fromUtf8("<meta charset=shift_jis>\u00e9\u0081") << qsizetype{1};
        // The length is given explicitly because the embedded zero bytes would otherwise end the
        // literal early.
        QTest::newRow("UTF-16 LE with its mark") << QByteArray("\xff\xfe<\0p\0>\0\xac\x20", 10)
                                                 << QString::fromUtf8("<p>\u20ac") << qsizetype{0};
        QTest::newRow("UTF-16 BE with its mark") << QByteArray("\xfe\xff\0<\0p\0>\x20\xac", 10)
                                                 << QString::fromUtf8("<p>\u20ac") << qsizetype{0};
    }
    void decodesAsThePageDeclaresElseUtf8() {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, text);
        QFETCH(qsizetype, invalid);
        const quillaby::TFileText decoded = DecodeFileText(bytes);
        QCOMPARE(decoded.Text, text);
        QCOMPARE(decoded.InvalidBytes, invalid);
    }

    // The error must name the file exactly as the message expects, followed by the system's
    // reason, for a missing file and for a folder alike.
    void readsAFileOrNamesItInFull() {
        // The lone \x80 is not valid UTF-8 and comes back as the Windows-1252 character.
        const QString page = Write(QStringLiteral("page.html"), "<p>\x80</p>");
        QCOMPARE(ReadTextFile(page).Text, QString::fromUtf8("<p>\u20ac</p>"));

        const QString missing = folder_.Path(QStringLiteral("missing.html"));
        QCOMPARE(ErrorOf([&] { ReadTextFile(missing); }),
                 QStringLiteral("Cannot open file ") + missing +
                     QStringLiteral(": No such file or directory"));
        QCOMPARE(ErrorOf([&] { ReadTextFile(folder_.Path()); }),
                 QStringLiteral("Cannot open file ") + folder_.Path() +
                     QStringLiteral(": Is a directory"));

        // The current folder is switched so that a bare relative name resolves inside the
        // temporary folder.
        const QString before = QDir::currentPath();
        QVERIFY(QDir::setCurrent(folder_.Path()));
        const QString relative = ErrorOf([] { ReadTextFile(QStringLiteral("gone.txt")); });
        // The folder is restored before the comparison, because a failing QCOMPARE returns from
        // the slot and would leave later cases in the wrong folder.
        QDir::setCurrent(before);
        // A relative name is reported made absolute, and the canonical path is compared so that a
        // temporary folder reached through a link still matches.
        QCOMPARE(relative, QStringLiteral("Cannot open file ") +
                               QDir(folder_.Path()).canonicalPath() +
                               QStringLiteral("/gone.txt: No such file or directory"));
    }

    // Only regular files are read, opened so that nothing blocks: a named
    // pipe without a writer would hold an ordinary open for ever, and a device
    // such as /dev/zero never ends.
    void readsOnlyRegularFilesWithinThePanesBounds() {
        const QString fifo = folder_.Path(QStringLiteral("fifo"));
        // mkfifo returns 0 on success; a nonzero value means the pipe case below would test
        // nothing.
        QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
        const QString notRegular = QStringLiteral(": not a regular file");
        QCOMPARE(ErrorOf([&] { ReadTextFile(fifo); }), "Cannot open file " + fifo + notRegular);
        QCOMPARE(ErrorOf([] { ReadTextFile(QStringLiteral("/dev/zero")); }),
                 "Cannot open file /dev/zero" + notRegular);

        const QString advice = (". " + quillaby::PaneBoundsText());
        const QString big = Write(QStringLiteral("big.html"), {});
        // One byte over kMostPaneLength. The error reports the byte count, so the size is checked
        // before any text is read.
        QVERIFY(QFile::resize(big, quillaby::kMostPaneLength + 1)); // sparse: no disk used
        QCOMPARE(ErrorOf([&] { ReadTextFile(big); }),
                 QStringLiteral("File %1 is too long for the window: it has %2 bytes")
                         .arg(big)
                         .arg(quillaby::kMostPaneLength + 1) +
                     advice);

        // Each line is kMostLineLength/8 copies of an 8-character block with a space in it, so it
        // stays within the unbroken-run bound; the size check below needs it to be exactly
        // kMostLineLength long.
        QByteArray line = QByteArray("1234567 ").repeated(quillaby::kMostLineLength / 8);
        const QString longest = Write(QStringLiteral("longest.html"), line + "\n" + line);
        // Two lines at the limit plus the "\n" between them: 2 × kMostLineLength + 1, and still
        // accepted.
        QCOMPARE(ReadTextFile(longest).Text.size(), 2 * quillaby::kMostLineLength + 1);
        // The extra "a" makes the first line kMostLineLength + 1, one over the line bound.
        const QString minified = Write(QStringLiteral("minified.html"), line + "a");
        // src="data:...AAA"> is one run of kMostUnbrokenRun + 13 characters.
        const QByteArray run(quillaby::kMostUnbrokenRun + 1, 'A');
        // The space after <img ends the earlier run, so only the attribute and its closing
        // characters form the long run.
        const QString image = Write(QStringLiteral("image.html"), "<img src=\"data:" + run + "\">");
        QCOMPARE(ErrorOf([&] { ReadTextFile(minified); }),
                 QStringLiteral("File %1 is too long for the window: it has a line of %2 "
                                "characters")
                         .arg(minified)
                         .arg(quillaby::kMostLineLength + 1) +
                     advice);
        QCOMPARE(ErrorOf([&] { ReadTextFile(image); }),
                 QStringLiteral("File %1 is too long for the window: it has %2 characters "
                                "without a space or a line break")
                         .arg(image)
                         .arg(quillaby::kMostUnbrokenRun + 13) +
                     advice);
    }

    // The pane starts with typed text and the caret at its end, so the check below shows the
    // loaded text replaces it and moves the caret to the start.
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
        // A single undo brings back "typed", so the whole load, with its three files, is one edit.
        pane.undo();
        QCOMPARE(pane.WholeText(), QStringLiteral("typed"));

        // Files that cannot be read are named, the others still load; none
        // read: nothing changes.
        const QString missing = folder_.Path(QStringLiteral("missing.html"));
        const QString unread = QStringLiteral("Cannot open file ") + missing +
                               QStringLiteral(": No such file or directory");
        // Unread lists the failures in the order the names were given; the readable files load as
        // if the others were absent.
        quillaby::TLoadedFiles loaded = LoadFiles(pane, {missing, first, folder_.Path(), third});
        QCOMPARE(loaded.Unread,
                 (QStringList{unread, QStringLiteral("Cannot open file ") + folder_.Path() +
                                          QStringLiteral(": Is a directory")}));
        QCOMPARE(pane.WholeText(), QString::fromUtf8("<p>one</p>\r\n\u00e9"));
        pane.setPlainText(QStringLiteral("typed"));
        // When nothing is read, the pane keeps its text rather than being cleared.
        loaded = LoadFiles(pane, {missing});
        QCOMPARE(loaded.Unread, QStringList{unread});
        QCOMPARE(pane.WholeText(), QStringLiteral("typed"));
    }

    // On the command line or in a drop: one box names every file that could
    // not be read, and what could be read is loaded.
    void theWindowNamesTheFilesItCouldNotRead() {
        // The two missing names feed one error box: a heading, then each message on its own line,
        // joined by "\n".
        const QString good = Write(QStringLiteral("good.html"), "<p>good</p>");
        const QString one = folder_.Path(QStringLiteral("one.html"));
        const QString two = folder_.Path(QStringLiteral("two.html"));
        TShownForm w;
        w.Form->OpenFiles({good, one, two});
        QCOMPARE(w.Parts.Input->WholeText(), QStringLiteral("<p>good</p>"));
        const QString reason = QStringLiteral(": No such file or directory");
        QCOMPARE(w.Desktop.Errors,
                 QStringList{QStringLiteral("These files could not be read:\nCannot open file ") +
                             one + reason + QStringLiteral("\nCannot open file ") + two + reason});
    }

    void aDropOfFilesIsAnnouncedOnlyWhereTheyAreTaken() {
        const QString page = Write(QStringLiteral("drop.html"), "<p>dropped</p>");
        TTextPane pane;
        pane.resize(300, 200);
        pane.setPlainText(QStringLiteral("before"));
        QSignalSpy dropped(&pane, &TTextPane::FilesDropped);
        // The https URL is not a local file, so only the local page is expected in the signal.
        const std::unique_ptr<QMimeData> files(
            FilesData({QUrl::fromLocalFile(page), QUrl(QStringLiteral("https://example.org/"))}));

        pane.SetTakesFiles(true);
        // A file manager that proposes to move the file gets a copy.
        const auto [accepted, action] = Drop(&pane, *files, Qt::MoveAction | Qt::CopyAction);
        QVERIFY(accepted);
        QCOMPARE(action, Qt::CopyAction);
        QCOMPARE(dropped.size(), 1);
        // The signal's first argument is the list of local file names.
        QCOMPARE(dropped.at(0).at(0).toStringList(), QStringList{page});
        QCOMPARE(pane.WholeText(), QStringLiteral("before")); // the pane's owner loads them

        // Text is still dropped as text.
        QMimeData text;
        text.setText(QStringLiteral("x"));
        // Dropping plain text emits no FilesDropped, so the count stays 1.
        Drop(&pane, text, Qt::CopyAction);
        QCOMPARE(dropped.size(), 1);
        QVERIFY(pane.WholeText().contains(u'x'));

        // A pane that takes no files inserts their names, as a plain text pane does.
        pane.SetTakesFiles(false);
        // The same local file, now also carrying its name as text, which is what a pane that takes
        // no files inserts.
        const std::unique_ptr<QMimeData> named(FilesData({QUrl::fromLocalFile(page)}));
        named->setText(page);
        Drop(&pane, *named, Qt::CopyAction);
        QCOMPARE(dropped.size(), 1);
        QVERIFY(pane.WholeText().contains(page));
    }

    // Input is the pane wired to load dropped files; the dropped bytes are decoded as ReadTextFile
    // does, so \x80 becomes the euro sign.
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
        // The decoded content is absent from Output, so no file was read into it.
        QVERIFY(!w.Parts.Output->WholeText().contains(QString::fromUtf8("\u20ac 1")));

        // A file that cannot be read shows in the error box; Input stays.
        const QString missing = folder_.Path(QStringLiteral("gone.html"));
        const std::unique_ptr<QMimeData> gone(FilesData({QUrl::fromLocalFile(missing)}));
        Drop(w.Parts.Input, *gone, Qt::CopyAction);
        // A single unreadable file is reported as its message alone, without the "These files
        // could not be read" heading used for several.
        QCOMPARE(w.Desktop.Errors, QStringList{QStringLiteral("Cannot open file ") + missing +
                                               QStringLiteral(": No such file or directory")});
        QCOMPARE(w.Parts.Input->WholeText(), QString::fromUtf8("<p>\u20ac 1</p>"));
    }

    // Notices get one line per file that had stray bytes, with "1 byte was" or "N bytes were";
    // clean.html, with none, is left out.
    void theWindowTellsOfBytesThatWereNotUtf8() {
        const QString one = Write(QStringLiteral("one.html"), "Cr\xc3\xa8me \x80");
        const QString three = Write(QStringLiteral("three.html"), "\x93q\x94 \xe9");
        const QString clean = Write(QStringLiteral("clean.html"), "Cr\xc3\xa8me");
        TShownForm w;
        w.Form->OpenFiles({one, clean, three});
        QCOMPARE(w.Parts.Input->WholeText(),
                 QString::fromUtf8("Cr\u00e8me \u20ac\r\nCr\u00e8me\r\n\u201cq\u201d \u00e9"));
        QCOMPARE(w.Desktop.Notices,
                 QStringList{one + ": 1 byte was not valid UTF-8 and was read as Windows-1252\n" +
                             three +
                             ": 3 bytes were not valid UTF-8 and were read as Windows-1252"});
        QVERIFY(w.Desktop.Errors.isEmpty());
        // Loading only a clean file adds no notice, so the list stays at the one entry made above.
        w.Form->OpenFiles({clean});
        QCOMPARE(w.Desktop.Notices.size(), 1);
    }

    // Pasted, dropped or converted text beyond the panes' bounds never reaches
    // a pane; the error box says why, and a result still goes to the clipboard.
    void textBeyondThePanesBoundsIsRefused() {
        TShownForm w;
        w.Parts.Input->setPlainText(QStringLiteral("abc"));
        const QString tooLong(quillaby::kMostLineLength, u'x');
        const QString why = QStringLiteral("The text is too long for the window: it has ");
        const QString advice = (". " + quillaby::PaneBoundsText());
        QMimeData dropped;
        dropped.setText(tooLong);
        // "abc" plus kMostLineLength x's is a line of kMostLineLength + 3 characters. It also
        // breaks the unbroken-run bound, yet the message names the line.
        Drop(w.Parts.Input, dropped, Qt::CopyAction); // joins "abc"
        QCOMPARE(w.Desktop.Errors,
                 QStringList{
                     why +
                     QStringLiteral("a line of %1 characters").arg(quillaby::kMostLineLength + 3) +
                     advice});
        w.Desktop.Errors.clear();
        w.Desktop.Clipboard = tooLong;
        quillaby::testing::DoubleClick(w.Parts.Input->viewport()); // in place of "abc"
        // Here only the unbroken-run bound is broken: the line of kMostLineLength x's fits, while
        // the run of the same length does not.
        QCOMPARE(w.Desktop.Errors,
                 QStringList{why +
                             QStringLiteral("%1 characters without a space or a line break")
                                 .arg(quillaby::kMostLineLength) +
                             advice});
        // The refused paste leaves the pane's text untouched.
        QCOMPARE(w.Parts.Input->WholeText(), QStringLiteral("abc"));

        // What the text joins counts, not the whole line it lands in.
        w.Parts.Input->setPlainText(
            QStringLiteral("abcdefg ")
                .repeated(quillaby::kMostUnbrokenRun / 4)); // a long line with blanks in it
        // At position 4 the caret sits between "abcd" and "efg", so an inserted run joins 4 + 3 =
        // 7 existing characters.
        QTextCursor caret = w.Parts.Input->textCursor();
        caret.setPosition(4);
        w.Parts.Input->setTextCursor(caret);
        const auto run = [](qsizetype length) { return QString(length, u'x'); };
        // kMostUnbrokenRun − 7 inserted plus 7 joined is exactly kMostUnbrokenRun, the largest run
        // allowed.
        QVERIFY(w.Parts.Input->WhyNotInsert(run(quillaby::kMostUnbrokenRun - 7)).isEmpty());
        // One more character gives kMostUnbrokenRun + 1 and is refused, so the bound is inclusive.
        QVERIFY(w.Parts.Input->WhyNotInsert(run(quillaby::kMostUnbrokenRun - 6))
                    .contains(QStringLiteral("it has %1 characters without a space")
                                  .arg(quillaby::kMostUnbrokenRun + 1)));

        // Every digit becomes five characters.
        const QString digits(quillaby::kMostUnbrokenRun / 4, u'1');
        w.Parts.Input->setPlainText(digits);
        // Clicking Panel1 converts Input; the clipboard holds the full result even though the pane
        // refuses it.
        quillaby::testing::Click(w.Parts.Panel1);
        // Each digit becomes five characters ("&#49;"), so the clipboard has 5 × digits.size()
        // characters plus two more.
        QCOMPARE(w.Desktop.Clipboard.size(), 5 * digits.size() + 2);
        QVERIFY(w.Desktop.Clipboard.startsWith(QStringLiteral("&#49;&#49;")));
        // The 5 × digits.size() run exceeds kMostUnbrokenRun, since digits.size() is
        // kMostUnbrokenRun/4. Output shows the reason and the count of digits in its place.
        QCOMPARE(w.Parts.Output->WholeText(),
                 QStringLiteral("The result is too long for the window: it has %1 characters "
                                "without a space or a line break")
                         .arg(5 * digits.size()) +
                     (". " + quillaby::PaneBoundsText()) +
                     QStringLiteral(". It is on the clipboard.\r\n%1 characters\r\n")
                         .arg(digits.size()));
    }

    void theCommandLinesFilesGoIntoInput() {
        const QString first = Write(QStringLiteral("one.html"), "<p>1</p>");
        const QString second = Write(QStringLiteral("two.txt"), "2");
        TShownForm w;
        w.Form->OpenFiles({first, second});
        QCOMPARE(w.Parts.Input->WholeText(), QStringLiteral("<p>1</p>\r\n2"));
        // An empty list changes nothing and raises no error, so a launch without file names keeps
        // the pane as it is.
        w.Form->OpenFiles({});
        QCOMPARE(w.Parts.Input->WholeText(), QStringLiteral("<p>1</p>\r\n2"));
        QVERIFY(w.Desktop.Errors.isEmpty());
        const QString missing = folder_.Path(QStringLiteral("none.html"));
        w.Form->OpenFiles({missing});
        QCOMPARE(w.Desktop.Errors, QStringList{QStringLiteral("Cannot open file ") + missing +
                                               QStringLiteral(": No such file or directory")});
    }

    // action is stored as an int so that the enum can travel through QTest's data columns without
    // registering it as a metatype.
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
        // "--" ends option parsing, so "--help" after it is a file name.
        QTest::newRow("a file named like an option after --")
            << QStringList{program, QStringLiteral("--"), QStringLiteral("--help")}
            << int(TAction::Run) << QStringList{QStringLiteral("--help")};
        QTest::newRow("--help") << QStringList{program, QStringLiteral("--help")}
                                << int(TAction::Help) << QStringList{};
        // A help option wins over the files and over the wrong option, and only a Run action
        // carries files.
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

    // The program path given is not the installed one, and the texts still name the program
    // "quillaby".
    void answersHelpVersionAndAWrongOption() {
        const QString program = QStringLiteral("./build/quillaby");
        const QString help = ReadCommandLine({program, QStringLiteral("--help")}).Text;
        QVERIFY2(help.startsWith(QStringLiteral("Usage: quillaby [options] [FILE...]\n")),
                 qPrintable(help));
        QVERIFY(help.contains(QStringLiteral("--version")));

        // QUILLABY_TEST_VERSION has to be defined as a string literal for this test, since it is
        // pasted into the literal.
        QCOMPARE(ReadCommandLine({program, QStringLiteral("--version")}).Text,
                 QStringLiteral("quillaby " QUILLABY_TEST_VERSION "\n"));

        // The unknown option is named without its leading dashes, followed by a pointer to --help.
        QCOMPARE(ReadCommandLine({program, QStringLiteral("--bogus")}).Text,
                 QStringLiteral("quillaby: Unknown option 'bogus'.\nTry 'quillaby --help'.\n"));
    }
};

// QTEST_MAIN supplies main() and the application object the panes need; the .moc include is
// required because OpenFileTest declares Q_OBJECT in this .cpp file.
QTEST_MAIN(OpenFileTest)
#include "openfile_test.moc"
