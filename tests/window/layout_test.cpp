// The window as built: its parts and their names, places and sizes, fonts and
// colours, captions and mnemonics, focus order, pointers, hints as the user
// sees them, the help text and the icon.
#include "tests/support/windowtesting.h"

#include "window/panel.h"
#include "window/splitter.h"
#include "window/textpane.h"
#include "window/updatesite.h"

#include <QApplication>
#include <QCheckBox>
#include <QFontInfo>
#include <QFontMetrics>
#include <QHelpEvent>
#include <QLabel>
#include <QTest>
#include <QTextDocument>
#include <QToolTip>

using namespace quillaby;
using quillaby::testing::TFormParts;
using quillaby::testing::TShownForm;

namespace {

// The text the tooltip shows for widget, as the user reads it.
QString ShownToolTip(QWidget* widget) {
    // Any tooltip left from before is hidden first, so a stale label cannot be read.
    QToolTip::hideText();
    const QPoint at = widget->rect().center();
    // A tooltip help event at the widget's centre, with the matching global point, as hovering
    // there would send.
    QHelpEvent event(QEvent::ToolTip, at, widget->mapToGlobal(at));
    QApplication::sendEvent(widget, &event);
    // The shown tooltip is found among the top-level widgets as a visible QLabel with the object
    // name "qtooltip_label".
    for (QWidget* top : QApplication::topLevelWidgets()) {
        auto* label = qobject_cast<QLabel*>(top);
        if (label != nullptr && top->objectName() == QLatin1String("qtooltip_label") &&
            top->isVisible()) {
            // A hint that Qt takes for rich text is rendered to plain text, so the comparison uses
            // what the user reads rather than the markup.
            if (!Qt::mightBeRichText(label->text())) {
                return label->text();
            }
            QTextDocument document;
            document.setHtml(label->text());
            return document.toPlainText();
        }
    }
    // A text no hint has, so a missing tooltip shows up clearly in the comparison.
    return QStringLiteral("(no tooltip shown)");
}

} // namespace

// Each test gets a new form shown over a fake desktop; the checks are of the window as built.
class TLayoutTest : public QObject {
    Q_OBJECT

    std::unique_ptr<TShownForm> shown_;
    // form_ and ui_ point into shown_ and are valid only until cleanup.
    TForm1* form_ = nullptr;
    TFormParts* ui_ = nullptr;

private slots:
    void init() {
        shown_ = std::make_unique<TShownForm>();
        form_ = shown_->Form.get();
        ui_ = &shown_->Parts;
    }
    void cleanup() {
        // A tooltip shown by a test is hidden so that it does not outlive its form.
        QToolTip::hideText();
        shown_.reset();
    }

    // Each part is found by its name, once, under its parent.
    void partsHaveTheirNamesAndParents() {
        QCOMPARE(form_->objectName(), QStringLiteral("Form1"));
        // Each pair is a part's name and the name of its parent.
        const std::pair<const char*, const char*> tree[] = {
            {"Panel2", "Form1"},   {"Input", "Panel2"},   {"Panel3", "Panel2"},
            {"Options", "Panel3"}, {"Panel4", "Options"}, {"Text", "Options"},
            {"HTML", "Options"},   {"Panel1", "Panel3"},  {"Splitter1", "Form1"},
            {"Output", "Form1"},
        };
        for (const auto& [name, parent] : tree) {
            // findChildren searches the whole tree, so a count of 1 means the name is used once in
            // the window.
            const QList<QWidget*> found = form_->findChildren<QWidget*>(QLatin1String(name));
            QCOMPARE(found.size(), 1);
            QCOMPARE(found.front()->parentWidget()->objectName(), QLatin1String(parent));
        }
    }

    // At 418 by 290: Panel2 is 140 high, the splitter 3 and Output 147, which adds up to 290.
    // Inside Panel2, Input's 103 and Panel3's 35 sit between 1-pixel borders. Panel1 starts at 81,
    // after Options at 1 plus 80, and is 416 − 80 − 2 = 334 wide.
    void placesAndSizesAtTheDesignSize_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QRect>("geometry");
        QTest::newRow("Panel2") << "Panel2" << QRect(0, 0, 418, 140);
        QTest::newRow("Input") << "Input" << QRect(1, 1, 416, 103);
        QTest::newRow("Panel3") << "Panel3" << QRect(1, 104, 416, 35);
        QTest::newRow("Options") << "Options" << QRect(1, 1, 80, 33);
        QTest::newRow("Panel4") << "Panel4" << QRect(0, 0, 80, 33);
        QTest::newRow("Text") << "Text" << QRect(8, 0, 57, 17);
        QTest::newRow("HTML") << "HTML" << QRect(8, 14, 57, 17);
        QTest::newRow("Panel1") << "Panel1" << QRect(81, 1, 334, 33);
        QTest::newRow("Splitter1") << "Splitter1" << QRect(0, 140, 418, 3);
        QTest::newRow("Output") << "Output" << QRect(0, 143, 418, 147);
    }
    void placesAndSizesAtTheDesignSize() {
        QFETCH(QString, name);
        QFETCH(QRect, geometry);
        QCOMPARE(form_->size(), QSize(418, 290));
        QCOMPARE(form_->findChild<QWidget*>(name)->geometry(), geometry);
    }

    // Resizing keeps the docking: the bar fills its panel, Output the rest;
    // the splitter moves the share between the panes.
    void resizingAndSplitterKeepTheDocking() {
        // At 600 by 400, Output keeps its top at 143 and takes 400 − 143 = 257; Panel1 takes 600 −
        // 2 − 2 − 80 = 516 in width.
        form_->resize(600, 400);
        QTRY_COMPARE(ui_->Output->geometry(), QRect(0, 143, 600, 257));
        QCOMPARE(ui_->Panel1->geometry(), QRect(81, 1, 600 - 2 - 2 - 80, 33));
        QCOMPARE(ui_->Input->geometry(), QRect(1, 1, 598, 103));

        QWidget* bar = ui_->Splitter1;
        QWindow* window = form_->windowHandle();
        // The grip point lies inside the splitter's 3-pixel height.
        const QPoint grip = bar->mapTo(form_, QPoint(200, 1));
        QTest::mousePress(window, Qt::LeftButton, {}, grip);
        QTest::mouseMove(window, grip + QPoint(0, 40));
        QTest::mouseRelease(window, Qt::LeftButton, {}, grip + QPoint(0, 40));
        // A 40-pixel drag down grows Panel2 from 140 to 180, so Output starts at 183 and is 400 −
        // 183 = 217 high; Panel3 and the bar keep their heights.
        QTRY_COMPARE(ui_->Panel2->height(), 180);
        QTRY_COMPARE(ui_->Output->geometry(), QRect(0, 183, 600, 217));
        QCOMPARE(ui_->Panel3->height(), 35);
        QCOMPARE(ui_->Panel1->height(), 33);

        // At the least size the layout allows, the bar still shows whole.
        form_->resize(1, 1);
        // A 1 by 1 request is raised to the form's least size, and Panel1 must still be as wide as
        // its caption's text.
        QTRY_COMPARE(form_->size(), form_->minimumSizeHint().expandedTo(form_->minimumSize()));
        QCOMPARE(ui_->Panel1->height(), 33);
        QVERIFY(ui_->Panel1->width() >=
                QFontMetrics(ui_->Panel1->font()).horizontalAdvance(ui_->Panel1->Caption()));
        form_->resize(600, 400);
        // Back at 600 by 400, Output is 217 high again, so the splitter's share survived the
        // shrinking.
        QTRY_COMPARE(ui_->Output->height(), 217);

        // Dragged far up, the convert bar stays whole.
        QTest::mousePress(window, Qt::LeftButton, {}, grip + QPoint(0, 40));
        // The drag ends at the window's top; Panel2 shrinks, but the bar keeps 33 pixels and Input
        // keeps some height.
        QTest::mouseMove(window, QPoint(200, 0));
        QTest::mouseRelease(window, Qt::LeftButton, {}, QPoint(200, 0));
        QTRY_VERIFY(ui_->Panel2->height() < 180);
        QCOMPARE(ui_->Panel1->height(), 33);
        QVERIFY(ui_->Input->height() > 0);
    }

    void fontsAndColours() {
        const QFont window = form_->font();
        // Each font gives a family list, the first name with a fallback after it.
        QCOMPARE(window.families().value(0), QStringLiteral("Verdana"));
        QCOMPARE(window.families().value(1), QStringLiteral("DejaVu Sans"));
        QCOMPARE(window.pixelSize(), 11);
        QVERIFY(window.bold());
        QCOMPARE(ui_->Panel1->font(), window);
        QCOMPARE(ui_->HTML->font(), window);
        const QWidget* navyParts[] = {ui_->Panel1, ui_->Text, ui_->HTML};
        for (const QWidget* part : navyParts) {
            QCOMPARE(part->palette().color(QPalette::WindowText), QColor(0, 0, 128));
        }

        const QFont input = ui_->Input->font();
        QCOMPARE(input.families().value(0), QStringLiteral("Verdana"));
        QCOMPARE(input.pixelSize(), 13);
        QVERIFY(!input.bold());
        const QFont output = ui_->Output->font();
        QCOMPARE(output.families().value(0), QStringLiteral("Courier New"));
        QCOMPARE(output.families().value(1), QStringLiteral("DejaVu Sans Mono"));
        QCOMPARE(output.pixelSize(), 11);
        QVERIFY(!output.bold());
        // The output font must resolve to a fixed-pitch family; on failure the message names the
        // family chosen.
        QVERIFY2(QFontInfo(output).fixedPitch(), qPrintable(QFontInfo(output).family()));

        // The panes' text keeps the window-text colour of the desktop.
        QVERIFY(ui_->Input->palette().color(QPalette::Text) != QColor(0, 0, 128));
        QCOMPARE(ui_->Input->Colour(), TPaneColour::Normal);
    }

    void captionsAndStartingState() {
        QCOMPARE(form_->windowTitle(), QStringLiteral("Quillaby"));
        QCOMPARE(ui_->Panel1->Caption(), QStringLiteral("Click to Convert from Text to HTML"));
        // The '&' marks the mnemonic: T in " Text" and a in "<tag>".
        QCOMPARE(ui_->Text->text(), QStringLiteral(" &Text"));
        QCOMPARE(ui_->HTML->text(), QStringLiteral("<t&ag>"));
        QVERIFY(ui_->Panel2->Caption().isEmpty());
        QVERIFY(ui_->Panel3->Caption().isEmpty());
        QVERIFY(ui_->Panel4->Caption().isEmpty());
        QVERIFY(!ui_->Text->isChecked());
        QVERIFY(!ui_->HTML->isChecked());
        QVERIFY(ui_->Input->IsEmpty());
        QCOMPARE(ui_->Panel1->BevelOuter(), TBevel::Raised);
        QCOMPARE(ui_->Panel1->BevelInner(), TBevel::Raised);
        QCOMPARE(ui_->Panel4->BevelOuter(), TBevel::Raised);
        QCOMPARE(ui_->Panel4->BevelInner(), TBevel::Lowered);
        // Panel4 shows a busy pointer, the splitter a vertical resize pointer.
        QCOMPARE(ui_->Panel4->cursor().shape(), Qt::BusyCursor);
        QCOMPARE(ui_->Splitter1->cursor().shape(), Qt::SizeVerCursor);
        QCOMPARE(ui_->Input->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
        QCOMPARE(ui_->Output->lineWrapMode(), QPlainTextEdit::WidgetWidth);
        // The selection stays as visible when the pane has no focus.
        const QPalette pane = ui_->Output->palette();
        QCOMPARE(pane.color(QPalette::Inactive, QPalette::Highlight),
                 pane.color(QPalette::Active, QPalette::Highlight));
    }

    // Alt+T and Alt+A toggle the boxes, wherever the focus is.
    void mnemonicsToggleTheBoxes() {
        // The window is activated and Input focused, so the key clicks reach a focused widget in
        // the active window.
        form_->activateWindow();
        ui_->Input->setFocus();
        QTRY_VERIFY(ui_->Input->hasFocus());
        // The keys are sent to Input, not to the boxes; Input must stay empty, so the Alt keys
        // type nothing.
        QTest::keyClick(ui_->Input, Qt::Key_T, Qt::AltModifier);
        QTRY_VERIFY(ui_->Text->isChecked());
        QTest::keyClick(ui_->Input, Qt::Key_A, Qt::AltModifier);
        QTRY_VERIFY(ui_->HTML->isChecked());
        QTest::keyClick(ui_->Input, Qt::Key_T, Qt::AltModifier);
        QTRY_VERIFY(!ui_->Text->isChecked());
        QVERIFY(ui_->Input->IsEmpty());
    }

    void focusGoesInputTextHtmlOutput() {
        form_->activateWindow();
        ui_->Input->setFocus();
        QTRY_VERIFY(ui_->Input->hasFocus());
        // Tab goes from Input through Text, HTML and Output, then wraps back to Input.
        const QWidget* order[] = {ui_->Text, ui_->HTML, ui_->Output, ui_->Input};
        for (const QWidget* next : order) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QTRY_COMPARE(QApplication::focusWidget(), next);
        }
        QVERIFY(ui_->Input->IsEmpty());
        // The panels and the splitter take no focus, so Tab never stops on them.
        const QWidget* panels[] = {ui_->Panel1, ui_->Panel4, ui_->Splitter1};
        for (const QWidget* panel : panels) {
            QCOMPARE(panel->focusPolicy(), Qt::NoFocus);
        }
    }

    void hintsShowTheirTextsExactly_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("hint");
        // The Input hint's "<p>" must show literally, as the user reads it.
        QTest::newRow("Input") << "Input"
                               << "Paste web text or double click for automatic conversion. If "
                                  "window is green, double-click will enter <p> tag.";
        QTest::newRow("Output") << "Output"
                                << "Result window is automatically saved in clipboard. Double "
                                   "click to save result to file.";
        QTest::newRow("Panel1") << "Panel1"
                                << "Click once to convert text in upper window. Result is saved in "
                                   "clipboard. Double-click to add basic web page tags in blank "
                                   "window.";
        QTest::newRow("Text") << "Text"
                              << "If checked, alpha characters will be converted in addition to "
                                 "numbers.";
        QTest::newRow("HTML") << "HTML"
                              << "If checked, information inside tags will be converted.";
    }
    void hintsShowTheirTextsExactly() {
        QFETCH(QString, name);
        QFETCH(QString, hint);
        QCOMPARE(ShownToolTip(form_->findChild<QWidget*>(name)), hint);
    }

    // The Panel4 hint names the update host and ends in a full stop. Its dots, less those in the
    // host name, number exactly 1, so the final full stop is the only other one.
    void optionsHintNamesTheSite() {
        const QString shown = ShownToolTip(ui_->Panel4);
        QVERIFY2(shown.contains(QString::fromLatin1(UpdateHost())), qPrintable(shown));
        QVERIFY(shown.endsWith(QLatin1Char('.')));
        QCOMPARE(shown.count(QLatin1Char('.')) - QString::fromLatin1(UpdateHost()).count('.'), 1);
    }

    void helpTextHasItsThirtySixLines() {
        const QString text = ui_->Output->WholeText();
        QVERIFY(text.endsWith(QLatin1String("automatically disappear.\r\n")));
        // The final CR LF is cut off before splitting, so there is no empty last item and the
        // count is 36. Line numbers below are 1-based, hence the minus 1.
        const QStringList lines = text.chopped(2).split(QStringLiteral("\r\n"));
        QCOMPARE(lines.size(), 36);
        QCOMPARE(lines[0],
                 QStringLiteral("Web page in upper window will be converted so that junk "));
        for (int number : {1, 2, 15, 25, 29, 30, 32, 33}) {
            QVERIFY2(lines[number - 1].endsWith(QLatin1Char(' ')), qPrintable(lines[number - 1]));
        }
        for (int number : {4, 10, 18, 23, 27, 34}) {
            QVERIFY(lines[number - 1].isEmpty());
        }
        for (int number : {20, 21, 22, 29, 32}) {
            // Characters 3 and 4 of these lines are spaces, so each line starts indented.
            QCOMPARE(lines[number - 1].mid(2, 2), QStringLiteral("  "));
        }
        QCOMPARE(lines[32], QStringLiteral("paragraph by double clicking at its end. "));
        QCOMPARE(lines[35], QStringLiteral("This help text will automatically disappear."));
    }

    // A red ball on a transparent ground, at 16 and 32 pixels.
    void iconIsTheRedBall() {
        const QIcon icon = form_->windowIcon();
        QVERIFY(!icon.isNull());
        for (int size : {16, 32}) {
            QVERIFY(icon.availableSizes().contains(QSize(size, size)));
            const QImage image = icon.pixmap(QSize(size, size)).toImage();
            QCOMPARE(image.size(), QSize(size, size));
            // The top-left corner pixel is fully transparent.
            QCOMPARE(image.pixelColor(0, 0).alpha(), 0);
            // Sampled one pixel below the centre; red must be more than twice both green and blue.
            const QColor middle = image.pixelColor(size / 2, size / 2 + 1);
            QVERIFY2(middle.red() > 2 * middle.green() && middle.red() > 2 * middle.blue(),
                     qPrintable(middle.name()));
        }
    }
};

// Runs the tests under a QApplication, with init and cleanup around each one.
QTEST_MAIN(TLayoutTest)
#include "layout_test.moc"
