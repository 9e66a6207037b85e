// Saving the result, the update site and the rule between the two option
// boxes, through real clicks on the window's parts.
#include "tests/support/windowtesting.h"

#include "window/panel.h"
#include "window/textpane.h"
#include "window/texts.h"
#include "window/updatesite.h"

#include <QCheckBox>
#include <QDir>
#include <QtTest>

using quillaby::testing::Click;
using quillaby::testing::DoubleClick;
using quillaby::testing::TShownForm;
using quillaby::testing::TTempFolder;

namespace {

// A spot of the options area that neither box covers.
QPoint OptionsAreaSpot(QWidget* panel4) {
    // Five pixels in from the right edge, at mid-height, lies clear of both boxes, which sit at
    // the area's left.
    return {panel4->width() - 5, panel4->height() / 2};
}

// On the box's indicator.
void ClickBox(QCheckBox* box) {
    // Six pixels in from the box's left edge at its vertical middle, where the indicator is drawn.
    Click(box, {6, box->height() / 2});
}

} // namespace

// Each test builds its own shown window, while dir_ is one folder shared by every test function
// and data row of the run.
class CommandsTest : public QObject {
    Q_OBJECT

private slots:
    // The expected bytes always end lines in CR LF. The encoding of a page follows the charset it
    // declares, so the euro, dash and quotes become three UTF-8 bytes each, or one Windows-1252
    // byte each. The digit is written as &#53; in both cases.
    void savingWritesTheResultPane_data() {
        QTest::addColumn<QString>("input"); // converted first unless null
        QTest::addColumn<QString>("shown"); // then, unless null, what the pane shows
        QTest::addColumn<QByteArray>("bytes");
        const QString utf8Page =
            QString::fromUtf8("<meta charset=\"utf-8\">\n<p>\u20ac 5 \u2014 \u201cq\u201d</p>");
        const QString windowsPage = QString::fromUtf8(
            "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=windows-1252\">\n"
            "<p>\u20ac 5 \u2014 \u201cq\u201d</p>");
        // The count line that conversion appends is left out of the file, while both converted
        // lines are kept.
        QTest::newRow("a conversion, without its count line")
            << "a@b.c\nx" << QString() << QByteArray("a&#64;b&#46;c\r\nx\r\n");
        QTest::newRow("a page declaring UTF-8") << utf8Page << QString()
                                                << QByteArray("<meta charset=\"utf-8\">\r\n"
                                                              "<p>\xe2\x82\xac &#53; \xe2\x80\x94 "
                                                              "\xe2\x80\x9cq\xe2\x80\x9d</p>\r\n");
        QTest::newRow("a page declaring Windows-1252")
            << windowsPage << QString()
            << QByteArray("<meta http-equiv=\"Content-Type\" content=\"text/html; "
                          "charset=windows-1252\">\r\n<p>\x80 &#53; \x97 \x93q\x94</p>\r\n");
        // The pane's text is set directly, without conversion, and with no declared charset it is
        // saved as UTF-8: é becomes c3 a9.
        QTest::newRow("a page declaring nothing is UTF-8")
            << QString() << QString::fromUtf8("caf\u00e9 \u20ac\n")
            << QByteArray("caf\xc3\xa9 \xe2\x82\xac\r\n");
        // A count line the user changed is kept.
        QTest::newRow("a count line the user changed")
            << "a@b.c"
            << "a&#64;b&#46;c\n5 characters, checked\n"
            << QByteArray("a&#64;b&#46;c\r\n5 characters, checked\r\n");
        // An unchanged count line is kept when another line follows it.
        QTest::newRow("a line typed after the count line")
            << "a@b.c"
            << "a&#64;b&#46;c\n5 characters\nP.S.\n"
            << QByteArray("a&#64;b&#46;c\r\n5 characters\r\nP.S.\r\n");
        // An unchanged last count line is still dropped once the lines above it have been edited.
        QTest::newRow("lines above the count line edited") << "a@b.c"
                                                           << "Dear a&#64;b&#46;c\n5 characters\n"
                                                           << QByteArray("Dear a&#64;b&#46;c\r\n");
    }
    void savingWritesTheResultPane() {
        QFETCH(QString, input);
        QFETCH(QString, shown);
        QFETCH(QByteArray, bytes);
        TShownForm w;
        if (!input.isNull()) {
            w.Parts.Input->setPlainText(input);
            // A click on the convert bar runs the conversion, as the user would.
            Click(w.Parts.Panel1);
        }
        if (!shown.isNull()) {
            w.Parts.Output->setPlainText(shown);
        }
        // The data tag names the file, so rows sharing dir_ never write to the same path.
        const QString path = dir_.Path(QString::fromLatin1(QTest::currentDataTag()) + ".html");
        w.Desktop.SaveAnswer = path;
        // A double-click on the result pane asks for the save dialog. The dialog must be parented
        // to the main window itself.
        DoubleClick(w.Parts.Output->viewport());
        QCOMPARE(w.Desktop.SaveDialogs, 1);
        QCOMPARE(w.Desktop.SaveDialogParent, w.Form.get());
        QCOMPARE(TTempFolder::Read(path), bytes);
        QVERIFY(w.Desktop.Errors.isEmpty());
    }

    void savingBeforeAnyConversionWritesTheHelpText() {
        TShownForm w;
        const QString path = dir_.Path(QStringLiteral("help.txt"));
        w.Desktop.SaveAnswer = path;
        DoubleClick(w.Parts.Output->viewport());
        const QList<QByteArray> lines = TTempFolder::Read(path).split('\n');
        // Splitting on LF leaves one empty piece after the final CR LF, so 36 lines give 37
        // pieces, each but the last ending in CR.
        QCOMPARE(lines.size(), 37); // 36 lines, each ending in CR LF
        QCOMPARE(lines.front(),
                 QByteArray("Web page in upper window will be converted so that junk \r"));
        QCOMPARE(lines[35], QByteArray("This help text will automatically disappear.\r"));
        QCOMPARE(lines.back(), QByteArray());
    }

    void cancellingWritesNothing() {
        TShownForm w;
        // SaveAnswer stays empty here, so the fake dialog answers as if cancelled.
        const QString before = w.Parts.Output->WholeText();
        DoubleClick(w.Parts.Output->viewport());
        QCOMPARE(w.Desktop.SaveDialogs, 1);
        QVERIFY(w.Desktop.Errors.isEmpty());
        QCOMPARE(w.Parts.Output->WholeText(), before);
    }

    void aFileThatCannotBeCreatedShowsInTheErrorBox() {
        TShownForm w;
        const QString folder = dir_.Path(QStringLiteral("folder.html"));
        // A directory under the chosen name makes creating the file fail.
        QVERIFY(QDir().mkpath(folder));
        const QString before = w.Parts.Output->WholeText();
        w.Desktop.SaveAnswer = folder;
        DoubleClick(w.Parts.Output->viewport());
        // The message ends with the system's reason. The error box text then adds a full stop, as
        // the next check shows.
        const QString message = "Cannot create file " + folder + ": Is a directory";
        QCOMPARE(w.Desktop.Errors, QStringList{message});
        QCOMPARE(quillaby::ErrorBoxText(w.Desktop.Errors.front()), message + ".");
        QCOMPARE(w.Parts.Output->WholeText(), before);
    }

    void theOptionsAreaOpensTheUpdateSite() {
        TShownForm w;
        const QUrl site(QStringLiteral("https://") + QString::fromLatin1(quillaby::UpdateHost()));
        Click(w.Parts.Panel4, OptionsAreaSpot(w.Parts.Panel4));
        QCOMPARE(w.Desktop.Opened, QList<QUrl>{site});
        w.Desktop.Opened.clear();
        // A double-click reaches the click and the double-click: two requests.
        DoubleClick(w.Parts.Panel4, OptionsAreaSpot(w.Parts.Panel4));
        QCOMPARE(w.Desktop.Opened, QList<QUrl>({site, site}));
        QVERIFY(w.Desktop.Errors.isEmpty());
    }

    // Only the bare host over https, nothing the desktop would read more into.
    void updateSiteIsTheHostOverHttps() {
        // The URL is checked part by part: no path, query or user info, and a port of -1, QUrl's
        // value for no explicit port.
        const QUrl url = quillaby::UpdateSiteUrl();
        QCOMPARE(url.scheme(), QStringLiteral("https"));
        QCOMPARE(url.host(), QString::fromLatin1(quillaby::UpdateHost()));
        QVERIFY(url.path().isEmpty() && !url.hasQuery() && url.userInfo().isEmpty());
        QCOMPARE(url.port(), -1);
    }

    // Any change of HTML, checked or unchecked, by a click or by setChecked, also checks Text.
    // Text alone can be unchecked without side effects.
    void everyChangeOfHtmlChecksText() {
        TShownForm w;
        QCheckBox* text = w.Parts.Text;
        QCheckBox* html = w.Parts.HTML;
        QVERIFY(!text->isChecked() && !html->isChecked());

        ClickBox(html); // the user checks tag
        QVERIFY(html->isChecked() && text->isChecked());
        ClickBox(text); // unchecking Text is always possible, and nothing else changes
        QVERIFY(html->isChecked() && !text->isChecked());
        ClickBox(html); // unchecking tag checks Text as well
        QVERIFY(!html->isChecked() && text->isChecked());

        text->setChecked(false); // the program, as the settings do
        html->setChecked(true);
        QVERIFY(text->isChecked());
        text->setChecked(false);
        html->setChecked(false);
        QVERIFY(text->isChecked());
    }

private:
    // Every test function writes its files under this one folder, which is removed when the test
    // object is destroyed at the end of the run.
    TTempFolder dir_;
};

QTEST_MAIN(CommandsTest)
#include "commands_test.moc"
