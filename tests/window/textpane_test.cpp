// The text pane: its text with CR LF, appends, copy and paste through the real
// clipboard, selection edits, colour, double-click.
#include "window/textpane.h"

#include "window/panelimits.h"

#include <QApplication>
#include <QClipboard>
#include <QImage>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QTest>
#include <QTextBlock>
#include <QWindow>

using quillaby::TPaneColour;
using quillaby::TTextPane;

namespace {

const QChar kNoBreakSpace(0x00A0);

} // namespace

class TTextPaneTest : public QObject {
    Q_OBJECT

    TTextPane* pane_ = nullptr;

private slots:
    void init() {
        pane_ = new TTextPane;
        pane_->resize(418, 200);
        pane_->show();
        QVERIFY(QTest::qWaitForWindowExposed(pane_));
        pane_->activateWindow();
        pane_->setFocus();
        QApplication::clipboard()->clear();
    }
    void cleanup() {
        delete pane_;
        pane_ = nullptr;
    }

    // Typing, deleting and joining lines keep within the bounds: a key that
    // would make a longer run without a space (or a longer line) changes
    // nothing and says why; the same keys elsewhere still work.
    void editingKeepsWithinThePanesBounds() {
        const QString half(quillaby::kMostUnbrokenRun / 2 + 1, u'x');
        const struct {
            const char* Name;
            QString Text;
            int Caret;
            Qt::Key Key;
            Qt::KeyboardModifiers Modifiers;
        } refused[] = {
            {"Delete joins two lines", half + "\n" + half, int(half.size()), Qt::Key_Delete, {}},
            {"Backspace joins two lines",
             half + "\n" + half,
             int(half.size()) + 1,
             Qt::Key_Backspace,
             {}},
            {"Backspace takes the space between runs",
             half + " " + half,
             int(half.size()) + 1,
             Qt::Key_Backspace,
             {}},
            {"Ctrl+Delete takes the space between runs", half + " " + half, int(half.size()),
             Qt::Key_Delete, Qt::ControlModifier},
            {"a letter lengthens the longest run",
             QString(quillaby::kMostUnbrokenRun, u'x'),
             5,
             Qt::Key_A,
             {}},
        };
        for (const auto& c : refused) {
            pane_->setPlainText(c.Text);
            QTextCursor cursor = pane_->textCursor();
            cursor.setPosition(c.Caret);
            pane_->setTextCursor(cursor);
            QSignalSpy refusals(pane_, &TTextPane::TextRefused);
            QTest::keyClick(pane_, c.Key, c.Modifiers);
            QVERIFY2(pane_->toPlainText() == c.Text, c.Name);
            QVERIFY2(refusals.size() == 1, c.Name);
            QVERIFY2(refusals.at(0).at(0).toString().contains(QStringLiteral("without a space")),
                     c.Name);
        }
        // Within the bounds the same keys edit as ever.
        pane_->setPlainText(QStringLiteral("ab\ncd"));
        pane_->moveCursor(QTextCursor::EndOfBlock);
        pane_->moveCursor(QTextCursor::Start);
        pane_->moveCursor(QTextCursor::EndOfBlock);
        QTest::keyClick(pane_, Qt::Key_Delete);
        QTest::keyClick(pane_, Qt::Key_Z);
        QCOMPARE(pane_->toPlainText(), QStringLiteral("abzcd"));
    }

    // What the user types or pastes comes back with CR LF between lines and
    // nothing after the last, no-break spaces kept.
    void wholeTextOfTypingAndPasting() {
        QTest::keyClicks(pane_, "ab");
        QTest::keyClick(pane_, Qt::Key_Return);
        QTest::keyClicks(pane_, "cd");
        QTest::keyClick(pane_, Qt::Key_Return, Qt::ShiftModifier); // a soft line break
        QTest::keyClicks(pane_, "e");
        QCOMPARE(pane_->WholeText(), QStringLiteral("ab\r\ncd\r\ne"));

        pane_->clear();
        const QString pasted =
            QStringLiteral("x") + kNoBreakSpace + QStringLiteral("y\r\nz\nw\r\n");
        QApplication::clipboard()->setText(pasted);
        QTest::keyClick(pane_, Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(pane_->WholeText(),
                 QStringLiteral("x") + kNoBreakSpace + QStringLiteral("y\r\nz\r\nw\r\n"));
    }

    void appendLineAddsTextAndCrLfAtTheEnd() {
        pane_->setPlainText(QStringLiteral("help"));
        pane_->clear();
        pane_->AppendLine(QStringLiteral("No Text to Convert"));
        pane_->AppendLine(QString());
        QCOMPARE(pane_->WholeText(), QStringLiteral("No Text to Convert\r\n\r\n"));
        pane_->clear();
        pane_->AppendLine(QStringLiteral("a\r\nb"));
        pane_->AppendLine(QStringLiteral("5 characters"));
        QCOMPARE(pane_->WholeText(), QStringLiteral("a\r\nb\r\n5 characters\r\n"));
    }

    // Copying puts CR LF line breaks and the exact characters on the clipboard,
    // for the program and for the user's Ctrl+C alike.
    void copyGivesCrLfAndKeepsNoBreakSpaces() {
        const QString text = QStringLiteral("a") + kNoBreakSpace + QStringLiteral("b\nc\n");
        const QString expected = QStringLiteral("a") + kNoBreakSpace + QStringLiteral("b\r\nc\r\n");
        pane_->setPlainText(text);
        pane_->selectAll();
        QCOMPARE(pane_->SelectedText(), expected);
        QTest::keyClick(pane_, Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(QApplication::clipboard()->text(), expected);
    }

    void replaceSelectionLeavesTheCaretAfterTheText() {
        pane_->setPlainText(QStringLiteral("one two three"));
        QTextCursor cursor = pane_->textCursor();
        cursor.setPosition(4);
        cursor.setPosition(7, QTextCursor::KeepAnchor);
        pane_->setTextCursor(cursor);
        QCOMPARE(pane_->SelectedText(), QStringLiteral("two"));
        pane_->ReplaceSelection(pane_->SelectedText());
        pane_->ReplaceSelection(QStringLiteral("<p>"));
        QCOMPARE(pane_->WholeText(), QStringLiteral("one two<p> three"));
        QCOMPARE(pane_->textCursor().position(), 10);
        QVERIFY(!pane_->textCursor().hasSelection());
    }

    void replaceFirstLineReplacesTheFirstShownRow() {
        pane_->clear();
        pane_->ReplaceFirstLine(QStringLiteral("a\r\n\r\nb"));
        QCOMPARE(pane_->WholeText(), QStringLiteral("a\r\n\r\nb"));

        pane_->setPlainText(QStringLiteral("first\nsecond"));
        pane_->ReplaceFirstLine(QStringLiteral("X"));
        QCOMPARE(pane_->WholeText(), QStringLiteral("X\r\nsecond"));

        // A wrapped first line: only its first row goes.
        const QString line = QStringLiteral("word ").repeated(60);
        pane_->setPlainText(line);
        const int firstRow = pane_->document()->firstBlock().layout()->lineAt(0).textLength();
        QVERIFY(firstRow < line.size());
        pane_->ReplaceFirstLine(QStringLiteral("X"));
        QCOMPARE(pane_->WholeText(), QStringLiteral("X") + line.mid(firstRow));
    }

    // The colour is what the pane shows, not only what it was told.
    void colourShowsOnScreen() {
        QCOMPARE(pane_->Colour(), TPaneColour::Normal);
        const QColor normal = pane_->viewport()->grab().toImage().pixelColor(5, 40);
        pane_->SetColour(TPaneColour::LimeGreen);
        QCOMPARE(pane_->Colour(), TPaneColour::LimeGreen);
        QCOMPARE(pane_->viewport()->grab().toImage().pixelColor(5, 40), QColor(0, 255, 0));
        pane_->SetColour(TPaneColour::Normal);
        QCOMPARE(pane_->Colour(), TPaneColour::Normal);
        QCOMPARE(pane_->viewport()->grab().toImage().pixelColor(5, 40), normal);
    }

    // The double-click reaches the handler after the pane selected the word.
    void doubleClickSignalsAfterSelectingTheWord() {
        pane_->setPlainText(QStringLiteral("alpha beta gamma"));
        QString selectedAtSignal;
        int count = 0;
        connect(pane_, &TTextPane::DoubleClicked, this, [&] {
            ++count;
            selectedAtSignal = pane_->SelectedText();
        });
        QTextCursor cursor = pane_->textCursor();
        cursor.setPosition(8); // inside "beta"
        const QPoint at = pane_->viewport()->mapTo(pane_, pane_->cursorRect(cursor).center());
        QTest::mouseDClick(pane_->windowHandle(), Qt::LeftButton, {}, at);
        QCOMPARE(count, 1);
        QCOMPARE(selectedAtSignal.trimmed(), QStringLiteral("beta"));
    }

    // A double-click whose first press went to another part is a press here:
    // no word is selected and no handler runs.
    void doubleClickNeedsBothPressesHere() {
        pane_->setPlainText(QStringLiteral("alpha beta gamma"));
        int count = 0;
        connect(pane_, &TTextPane::DoubleClicked, this, [&] { ++count; });
        QTextCursor cursor = pane_->textCursor();
        cursor.setPosition(8);
        const QPointF at = pane_->cursorRect(cursor).center();
        QMouseEvent doubleClick(QEvent::MouseButtonDblClick, at, at, at, Qt::LeftButton,
                                Qt::LeftButton, Qt::NoModifier);
        doubleClick.setTimestamp(100050);
        QApplication::sendEvent(pane_->viewport(), &doubleClick);
        QCOMPARE(count, 0);
        QVERIFY(pane_->SelectedText().isEmpty());
        QCOMPARE(pane_->textCursor().position(), 8);
    }
};

QTEST_MAIN(TTextPaneTest)
#include "textpane_test.moc"
