// Page mode and paste-and-convert, through real clicks and double-clicks on
// the window's parts: every event that starts, keeps or ends page mode, from
// either mode.
#include "tests/support/windowtesting.h"

#include "window/commands.h"
#include "window/panel.h"
#include "window/textpane.h"

#include <QTextBlock>
#include <QtTest>

using quillaby::TPaneColour;
using quillaby::testing::Click;
using quillaby::testing::DoubleClick;
using quillaby::testing::DoubleClickAt;
using quillaby::testing::TShownForm;

namespace {

const QString kSkeleton = QString::fromLatin1(quillaby::kPageSkeleton);
const QString kNoText = QStringLiteral("No Text to Convert\r\n\r\n");

void SetInput(TShownForm& w, const QString& text, bool green) {
    w.Parts.Input->setPlainText(text);
    w.Parts.Input->SetColour(green ? TPaneColour::LimeGreen : TPaneColour::Normal);
}

bool Green(const TShownForm& w) {
    return w.Parts.Input->Colour() == TPaneColour::LimeGreen;
}

} // namespace

class PageModeTest : public QObject {
    Q_OBJECT

private slots:
    void theSkeletonIsThreeLines() {
        QCOMPARE(kSkeleton.split(QStringLiteral("\r\n")),
                 QStringList({QStringLiteral("<html><body><font face=\"verdana\" size=-1>"),
                              QString(), QStringLiteral("</font></body></html>")}));
    }

    // A click on the bar converts and ends page mode, from either mode.
    void clickConvertsInEitherMode_data() {
        QTest::addColumn<bool>("green");
        QTest::newRow("normal") << false;
        QTest::newRow("page mode") << true;
    }
    void clickConvertsInEitherMode() {
        QFETCH(bool, green);
        TShownForm w;
        SetInput(w, QStringLiteral("a@b.c"), green);
        Click(w.Parts.Panel1);
        QCOMPARE(w.Parts.Output->WholeText(), QStringLiteral("a&#64;b&#46;c\r\n5 characters\r\n"));
        QCOMPARE(w.Desktop.Clipboard, QStringLiteral("a&#64;b&#46;c\r\n"));
        QVERIFY(!Green(w));
    }

    // A double-click on the bar of an empty pane: the click converts nothing,
    // then page mode begins.
    void doubleClickOnTheBarOfAnEmptyPaneStartsAPage_data() {
        QTest::addColumn<bool>("green");
        QTest::newRow("normal") << false;
        QTest::newRow("already green") << true;
    }
    void doubleClickOnTheBarOfAnEmptyPaneStartsAPage() {
        QFETCH(bool, green);
        TShownForm w;
        SetInput(w, QString(), green);
        w.Desktop.Clipboard = QStringLiteral("kept");
        DoubleClick(w.Parts.Panel1);
        QCOMPARE(w.Parts.Output->WholeText(), kNoText);
        QCOMPARE(w.Parts.Input->WholeText(), kSkeleton);
        QVERIFY(Green(w));
        QCOMPARE(w.Desktop.Clipboard, QStringLiteral("kept"));
        QVERIFY(w.Desktop.Errors.isEmpty());
    }

    // A double-click on the bar of a pane with text: converted and copied
    // first, then the first line gives way to the skeleton; the pane ends in
    // normal mode.
    void doubleClickOnTheBarOfAPaneWithTextReplacesItsFirstLine_data() {
        QTest::addColumn<bool>("green");
        QTest::newRow("normal") << false;
        QTest::newRow("page mode") << true;
    }
    void doubleClickOnTheBarOfAPaneWithTextReplacesItsFirstLine() {
        QFETCH(bool, green);
        TShownForm w;
        const QString text = QStringLiteral("a@b.c\r\nsecond line");
        SetInput(w, text, green);
        DoubleClick(w.Parts.Panel1);
        QCOMPARE(w.Desktop.Clipboard, QStringLiteral("a&#64;b&#46;c\r\nsecond line\r\n"));
        QCOMPARE(w.Parts.Output->WholeText(),
                 QStringLiteral("a&#64;b&#46;c\r\nsecond line\r\n18 characters\r\n"));
        QCOMPARE(w.Parts.Input->WholeText(), kSkeleton + QStringLiteral("\r\nsecond line"));
        QVERIFY(!Green(w));
        // A slip of the mouse costs nothing: the pane's undo brings the line back.
        w.Parts.Input->undo();
        QCOMPARE(w.Parts.Input->WholeText(), text);
    }

    // In page mode, a double-click in the pane adds "<p>" after the word.
    void doubleClickInPageModeAddsAParagraphMark_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("at"); // the pane's text up to the double-clicked character
        QTest::addColumn<QString>("after");
        const QString top = QStringLiteral("<html>\r\n");
        QTest::newRow("inside a word")
            << top + "Hello world\r\n</html>" << top + "He" << top + "Hello<p> world\r\n</html>";
        QTest::newRow("last word of a line") << top + "Hello world\r\n</html>" << top + "Hello wor"
                                             << top + "Hello world<p>\r\n</html>";
        QTest::newRow("on the skeleton's empty line")
            << kSkeleton << kSkeleton.section('\n', 0, 0) + "\n"
            << kSkeleton.section('\n', 0, 0) + "\n<p>\r\n" + kSkeleton.section('\n', 2);
    }
    void doubleClickInPageModeAddsAParagraphMark() {
        QFETCH(QString, text);
        QFETCH(QString, at);
        QFETCH(QString, after);
        TShownForm w;
        SetInput(w, text, true);
        const QString output = w.Parts.Output->WholeText();
        w.Desktop.Clipboard = QStringLiteral("not pasted");
        // Positions in the pane count one character for a line break.
        DoubleClickAt(w.Parts.Input, int(QString(at).remove(QLatin1Char('\r')).size()));
        QCOMPARE(w.Parts.Input->WholeText(), after);
        QVERIFY(Green(w));
        QCOMPARE(w.Parts.Output->WholeText(), output);
        QCOMPARE(w.Desktop.Clipboard, QStringLiteral("not pasted"));
        // The caret stands after the mark, nothing selected: typing goes on there.
        QVERIFY(!w.Parts.Input->textCursor().hasSelection());
        QTest::keyClicks(w.Parts.Input, QStringLiteral("!"));
        QVERIFY(w.Parts.Input->WholeText().contains(QStringLiteral("<p>!")));
    }

    // In normal mode, a double-click in the pane pastes over the selection
    // and converts.
    void doubleClickInNormalModePastesAndConverts_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("at");
        QTest::addColumn<QString>("clipboard");
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("copied");
        QTest::newRow("empty pane") << QString() << 0 << "Call 555"
                                    << "Call 555"
                                    << "Call &#53;&#53;&#53;\r\n";
        QTest::newRow("lines from the clipboard") << QString() << 0 << "x\r\ny\nz"
                                                  << "x\r\ny\r\nz"
                                                  << "x\r\ny\r\nz\r\n";
        QTest::newRow("the double-clicked word is replaced") << "mail me today" << 6 << "a@b.c"
                                                             << "mail a@b.c today"
                                                             << "mail a&#64;b&#46;c today\r\n";
        QTest::newRow("an empty clipboard pastes nothing")
            << "mail me 2" << 6 << QString() << "mail me 2"
            << "mail me &#50;\r\n";
    }
    void doubleClickInNormalModePastesAndConverts() {
        QFETCH(QString, text);
        QFETCH(int, at);
        QFETCH(QString, clipboard);
        QFETCH(QString, input);
        QFETCH(QString, copied);
        TShownForm w;
        SetInput(w, text, false);
        w.Desktop.Clipboard = clipboard;
        DoubleClickAt(w.Parts.Input, at);
        QCOMPARE(w.Parts.Input->WholeText(), input);
        QCOMPARE(w.Desktop.Clipboard, copied);
        QVERIFY(w.Parts.Output->WholeText().startsWith(copied));
        QVERIFY(!Green(w));
    }

    // The whole road of a small page, as a user takes it.
    void writingASmallPage() {
        TShownForm w;
        DoubleClick(w.Parts.Panel1);
        QVERIFY(Green(w));
        // Type a paragraph on the skeleton's empty line, double-click its end.
        QTextCursor cursor = w.Parts.Input->textCursor();
        cursor.setPosition(w.Parts.Input->document()->findBlockByNumber(1).position());
        w.Parts.Input->setTextCursor(cursor);
        QTest::keyClicks(w.Parts.Input, QStringLiteral("Call 555"));
        DoubleClickAt(w.Parts.Input, w.Parts.Input->textCursor().position() - 1);
        QVERIFY(Green(w));
        Click(w.Parts.Panel1);
        QVERIFY(!Green(w));
        QCOMPARE(w.Desktop.Clipboard,
                 QStringLiteral("<html><body><font face=\"verdana\" size=-1>\r\nCall "
                                "&#53;&#53;&#53;<p>\r\n</font></body></html>\r\n"));
    }
};

QTEST_MAIN(PageModeTest)
#include "pagemode_test.moc"
