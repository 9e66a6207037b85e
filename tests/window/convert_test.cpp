// The convert command, driven by real clicks on the convert bar.
#include "tests/support/markup_rows.h"
#include "tests/support/windowtesting.h"

#include "window/convertcommand.h"
#include "window/panel.h"
#include "window/textpane.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QTest>
#include <QWindow>

using namespace quillaby;
using quillaby::testing::Click;
using quillaby::testing::TFormParts;
using quillaby::testing::TShownForm;

namespace {

// Put on the fake clipboard before each test, so a test can tell a clipboard left untouched from
// one that was written.
const QString kEarlierClipboard = QStringLiteral("held before");

} // namespace

// Each test gets a new form, shown over a fake desktop that records clipboard text, clipboard
// writes and error box texts.
class TConvertTest : public QObject {
    Q_OBJECT

    std::unique_ptr<TShownForm> shown_;
    // form_ and ui_ point into shown_ and are valid only until cleanup resets it.
    TForm1* form_ = nullptr;
    TFormParts* ui_ = nullptr;

    // HTML is set first. If checking HTML also checks Text, setting Text next still leaves the
    // state the row asks for: for text false and html true, HTML checks Text, then Text is
    // unchecked while HTML stays checked.
    void SetBoxes(bool text, bool html) {
        ui_->HTML->setChecked(html); // may check Text on its own
        ui_->Text->setChecked(text);
    }

private slots:
    // A new form and fake desktop for every test, with the clipboard preset to kEarlierClipboard.
    void init() {
        shown_ = std::make_unique<TShownForm>();
        form_ = shown_->Form.get();
        ui_ = &shown_->Parts;
        shown_->Desktop.Clipboard = kEarlierClipboard;
    }
    void cleanup() { shown_.reset(); }

    // Output is the converted text, a CR LF, a count line and a CR LF. The clipboard gets the
    // converted text and one CR LF only. An empty pane gives the "No Text to Convert" lines and
    // leaves the clipboard as it was.
    void convertsWhatInputHolds_data() {
        QTest::addColumn<QString>("input");
        QTest::addColumn<bool>("text");
        QTest::addColumn<bool>("html");
        QTest::addColumn<QString>("output");
        QTest::addColumn<QString>("clipboard");

        // An empty pane writes nothing to the clipboard; the test expects zero writes for it.
        QTest::newRow("empty pane") << "" << false << false << "No Text to Convert\r\n\r\n"
                                    << kEarlierClipboard;
        // Without either box, '@' and '.' become references and the letters stay. The count, 5, is
        // of the input.
        QTest::newRow("address") << "a@b.c" << false << false << "a&#64;b&#46;c\r\n5 characters\r\n"
                                 << "a&#64;b&#46;c\r\n";
        QTest::newRow("letters too")
            << "a@b.c" << true << false << "&#97;&#64;&#98;&#46;&#99;\r\n5 characters\r\n"
            << "&#97;&#64;&#98;&#46;&#99;\r\n";
        // With HTML checked, the characters inside the tag are converted too, the ':' of the
        // attribute included. 30 is the length of the whole input, tags and all.
        QTest::newRow("tags too") << "<a href=mailto:a@b.c>a@b.c</a>" << false << true
                                  << "<a href=mailto&#58;a&#64;b&#46;c>a&#64;b&#46;c</a>\r\n"
                                     "30 characters\r\n"
                                  << "<a href=mailto&#58;a&#64;b&#46;c>a&#64;b&#46;c</a>\r\n";
        // "line1\nline2" has 11 characters, but the pane holds its break as CR LF, so the count is
        // 12.
        QTest::newRow("two lines, breaks counted")
            << "line1\nline2" << false << false << "line&#49;\r\nline&#50;\r\n12 characters\r\n"
            << "line&#49;\r\nline&#50;\r\n";
        // A lone line break is CR LF in the pane: 2 characters.
        QTest::newRow("only a line break") << "\n"
                                           << false << false << "\r\n\r\n2 characters\r\n"
                                           << "\r\n\r\n";
        // The count line has a single form, so one character gives "1 characters".
        QTest::newRow("one character") << "x" << false << false << "x\r\n1 characters\r\n"
                                       << "x\r\n";
        // Any script, no-break spaces and characters beyond the BMP come back;
        // the count is of characters, not of UTF-16 units.
        const QString greek = QStringLiteral("\u039a\u03b1\u03bb\u03b7\u03bc\u03ad\u03c1\u03b1");
        // U+1D11E lies beyond the BMP, so the QString holds it as a surrogate pair of two UTF-16
        // units.
        const QString clef = QString::fromUcs4(U"\U0001D11E", 1);
        const QString nbsp(QChar(0x00A0));
        // Count: 8 Greek letters, " 5" (2), the no-break space (1), "@ " (2) and the clef (1) give
        // 14 characters. Counting UTF-16 units would give 15, because of the clef.
        QTest::newRow("any script")
            << greek + " 5" + nbsp + "@ " + clef << false << false
            << greek + " &#53;" + nbsp + "&#64; " + clef + "\r\n14 characters\r\n"
            << greek + " &#53;" + nbsp + "&#64; " + clef + "\r\n";
        // Markup read as a browser reads it, as the encoder's tests have it;
        // the window has no templates option. Its pane keeps line breaks as
        // CR LF.
        for (const support::TMarkupRow& row : support::kMarkupRows) {
            if (row.Templates) {
                continue;
            }
            // The row's input is built with its explicit size rather than read up to a terminator.
            const QByteArray bytes(row.Input.data(), static_cast<qsizetype>(row.Input.size()));
            const QString input = QString::fromUtf8(bytes);
            // The encoder's expected output uses LF; the pane's breaks are CR LF, so each LF is
            // widened.
            const QString converted =
                QString::fromUtf8(row.Output.data(), static_cast<qsizetype>(row.Output.size()))
                    .replace("\n", "\r\n");
            // Both options are added to the row name, so rows with the same input but different
            // options get different names.
            const QByteArray name =
                bytes + (row.Letters ? " [Text]" : "") + (row.Tags ? " [<tag>]" : "");
            QTest::newRow(name.constData())
                << input << row.Letters << row.Tags
                << converted + QStringLiteral("\r\n%1 characters\r\n")
                                   .arg(input.toUcs4().size() + input.count('\n'))
                << converted + "\r\n";
        }
    }
    // Each row sets the pane and boxes, checks that the boxes took the row's state, clicks the
    // convert bar for real, then checks the output pane, the fake clipboard, its write count (none
    // for an empty pane) and that no error box was shown.
    void convertsWhatInputHolds() {
        QFETCH(QString, input);
        QFETCH(bool, text);
        QFETCH(bool, html);
        QFETCH(QString, output);
        QFETCH(QString, clipboard);
        ui_->Input->setPlainText(input);
        SetBoxes(text, html);
        QCOMPARE(ui_->Text->isChecked(), text);
        QCOMPARE(ui_->HTML->isChecked(), html);
        Click(ui_->Panel1);
        QCOMPARE(ui_->Output->WholeText(), output);
        QCOMPARE(shown_->Desktop.Clipboard, clipboard);
        QCOMPARE(shown_->Desktop.ClipboardWrites, input.isEmpty() ? 0 : 1);
        QVERIFY(shown_->Desktop.Errors.isEmpty());
    }

    // A long text goes through the encoder in pieces: tags, references, line
    // breaks and surrogate pairs cut by a piece's end convert as in one go.
    void longTextConvertsAsAWhole() {
        const QString clef = QString::fromUcs4(U"\U0001D11E", 1);
        // The unit holds a tag with an attribute, an entity, a CR LF, a surrogate pair and an
        // accented letter, so a cut can fall inside any of them.
        const QString unit = QStringLiteral("<a href=\"mailto:x@y.z\">x@y.z</a> &amp; 1.5\r\n") +
                             clef + QStringLiteral(" caf\u00e9 ");
        // Each shift adds one more leading 'w', moving every copy of the unit by one character
        // against fixed offsets in the text.
        for (qsizetype shift = 0; shift < unit.size(); ++shift) { // every cut
            QString text(shift, QLatin1Char('w'));
            // Copies are added until the text exceeds 3 × 16 × 1024 + 100 = 49252 UTF-16 units.
            while (text.size() < 3 * 16 * 1024 + 100) {
                text += unit;
            }
            for (const bool letters : {false, true}) {
                // Letters off and on, tags off in both.
                const TConvertOptions options{letters, false};
                const QByteArray utf8 = text.toUtf8();
                // The reference is the encoder run once over the whole text as UTF-8.
                const TConvertResult whole = ConvertToReferences(
                    std::string_view(utf8.constData(), static_cast<std::size_t>(utf8.size())),
                    options);
                // The pane's path converts the same text from the QString; its result and the
                // amount consumed must match the one-go run.
                const TPaneConversion pieces = ConvertPaneText(text, options);
                QCOMPARE(pieces.Converted, QString::fromStdString(whole.Converted));
                QCOMPARE(pieces.Consumed, whole.Consumed);
                // Consumed counts code points: each clef counts once, not as two UTF-16 units or
                // four UTF-8 bytes.
                QCOMPARE(pieces.Consumed, static_cast<std::size_t>(text.toUcs4().size()));
            }
        }
    }

    // The help text goes; converting again without changes gives the same;
    // the options are read at every click; Input keeps text and selection.
    void convertingAgainAndChangingOptions() {
        // Before any click, Output holds the help text.
        QVERIFY(ui_->Output->WholeText().startsWith(QLatin1String("Web page in upper window")));
        ui_->Input->setPlainText(QStringLiteral("Call 555-1234. Now"));
        QTextCursor cursor = ui_->Input->textCursor();
        // Selecting from 5 to 8 picks "555"; the end of the test checks it is still selected.
        cursor.setPosition(5);
        cursor.setPosition(8, QTextCursor::KeepAnchor);
        ui_->Input->setTextCursor(cursor);

        Click(ui_->Panel1);
        const QString first = ui_->Output->WholeText();
        // Digits and '.' become references, while '-' and the letters stay. "Call 555-1234. Now"
        // is 18 characters long.
        QCOMPARE(first, QStringLiteral("Call &#53;&#53;&#53;-&#49;&#50;&#51;&#52;&#46; Now\r\n"
                                       "18 characters\r\n"));
        Click(ui_->Panel1);
        QCOMPARE(ui_->Output->WholeText(), first);
        // Each click writes the clipboard again, even with nothing changed: two clicks, two
        // writes.
        QCOMPARE(shown_->Desktop.ClipboardWrites, 2);

        // The box is checked after two clicks; the next click reads it, so the letters are now
        // converted too.
        ui_->Text->setChecked(true);
        Click(ui_->Panel1);
        QVERIFY(ui_->Output->WholeText().startsWith(QLatin1String("&#67;&#97;&#108;&#108; ")));

        // Converting reads Input without changing its text or its selection.
        QCOMPARE(ui_->Input->WholeText(), QStringLiteral("Call 555-1234. Now"));
        QCOMPARE(ui_->Input->SelectedText(), QStringLiteral("555"));
    }

    // Page mode ends with a conversion, an empty pane's included.
    void conversionEndsPageMode() {
        for (const QString& input : {QStringLiteral("page"), QString()}) {
            ui_->Input->setPlainText(input);
            // The colour is set by hand before each click, and each click sets it back to Normal,
            // even with an empty pane.
            ui_->Input->SetColour(TPaneColour::LimeGreen);
            Click(ui_->Panel1);
            QCOMPARE(ui_->Input->Colour(), TPaneColour::Normal);
        }
        // The last pass had an empty pane, so Output ends with the no-text message.
        QCOMPARE(ui_->Output->WholeText(), QStringLiteral("No Text to Convert\r\n\r\n"));
    }

    // Pressing on the bar and letting go elsewhere converts nothing.
    void noConversionWithoutARelease() {
        ui_->Input->setPlainText(QStringLiteral("1"));
        QWindow* window = form_->windowHandle();
        // The press is on Panel1 and the release over Input, both mapped into the form and sent to
        // the form's window, as a drag off the bar would be.
        QTest::mousePress(window, Qt::LeftButton, {}, ui_->Panel1->mapTo(form_, QPoint(10, 10)));
        QTest::mouseRelease(window, Qt::LeftButton, {}, ui_->Input->mapTo(form_, QPoint(10, 10)));
        // Output still begins with the help text, so nothing was converted.
        QVERIFY(ui_->Output->WholeText().startsWith(QLatin1String("Web page")));
    }

    // A platform error ends the handler in the error box; the window goes on.
    void platformErrorEndsTheHandlerInTheBox() {
        // The fake clipboard now fails with this message. Output gets the converted text but no
        // count line, so the converted text is placed before the clipboard write and the count
        // line only after it.
        shown_->Desktop.ClipboardFailure = QStringLiteral("Cannot open clipboard");
        ui_->Input->setPlainText(QStringLiteral("a@b"));
        Click(ui_->Panel1);
        QCOMPARE(shown_->Desktop.Errors, QStringList{QStringLiteral("Cannot open clipboard")});
        QCOMPARE(ui_->Output->WholeText(), QStringLiteral("a&#64;b\r\n"));
        QVERIFY(form_->isVisible());

        // With the failure cleared, the same click completes and adds the count line: "a@b" is 3
        // characters.
        shown_->Desktop.ClipboardFailure.clear();
        Click(ui_->Panel1);
        QCOMPARE(ui_->Output->WholeText(), QStringLiteral("a&#64;b\r\n3 characters\r\n"));
    }

    // The real clipboard gets the converted text and one CR LF.
    void realClipboardGetsTheResult() {
        // The desktop's real services, but with Settings emptied, so the form reads and writes no
        // settings file.
        TWindowServices real = RealWindowServices();
        real.Settings = {};
        TShownForm shown(std::move(real));
        QApplication::clipboard()->setText(kEarlierClipboard);
        // The pane's break becomes CR LF: the clipboard gets "x&#46;y", CR LF, "z" and one more CR
        // LF.
        shown.Parts.Input->setPlainText(QStringLiteral("x.y\nz"));
        Click(shown.Parts.Panel1);
        QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("x&#46;y\r\nz\r\n"));
        // An empty pane leaves the real clipboard holding the last result.
        shown.Parts.Input->clear();
        Click(shown.Parts.Panel1);
        QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("x&#46;y\r\nz\r\n"));
    }
};

// Runs the tests under a QApplication, with init and cleanup around each one.
QTEST_MAIN(TConvertTest)
#include "convert_test.moc"
