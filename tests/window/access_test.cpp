// The window without the mouse and for assistive technology: what each part
// says it is, the convert bar's press action, the keyboard's shortcuts to the
// two main commands; and the mouse in the options area, where a press lands
// in exactly one place.
#include "tests/support/windowtesting.h"

#include "window/announcer.h"
#include "window/commands.h"
#include "window/panel.h"
#include "window/splitter.h"
#include "window/textpane.h"
#include "window/texts.h"
#include "window/updatesite.h"

#include <QAccessible>
#include <QCheckBox>
#include <QtTest>

using quillaby::testing::Click;
using quillaby::testing::TShownForm;
using quillaby::testing::TTempFolder;

namespace {

QWidget* Part(const TShownForm& w, const QString& name) {
    auto* part = w.Form->findChild<QWidget*>(name);
    if (part == nullptr) {
        qFatal("no part named %s", qPrintable(name));
    }
    return part;
}

const QString kConverted = QStringLiteral("a&#64;b&#46;c\r\n5 characters\r\n");

} // namespace

class AccessTest : public QObject {
    Q_OBJECT

private slots:
    // Named as the user reads them, described by their hints as plain text.
    void partsSayWhatTheyAre_data() {
        QTest::addColumn<QString>("part");
        QTest::addColumn<int>("role");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("description");
        QTest::newRow("Panel1") << "Panel1" << int(QAccessible::Button)
                                << QString::fromLatin1(quillaby::kConvertBarCaption)
                                << QString::fromLatin1(quillaby::kConvertBarHint);
        QTest::newRow("Panel4") << "Panel4" << int(QAccessible::Link)
                                << QString::fromLatin1(quillaby::kOptionsAreaName)
                                << quillaby::OptionsHint(
                                       QString::fromLatin1(quillaby::UpdateHost()));
        QTest::newRow("Input") << "Input" << int(QAccessible::EditableText)
                               << QString::fromLatin1(quillaby::kInputName)
                               << QString::fromLatin1(quillaby::kInputHint);
        QTest::newRow("Output") << "Output" << int(QAccessible::EditableText)
                                << QString::fromLatin1(quillaby::kOutputName)
                                << QString::fromLatin1(quillaby::kOutputHint);
        QTest::newRow("Text") << "Text" << int(QAccessible::CheckBox) << " Text"
                              << QString::fromLatin1(quillaby::kTextHint);
        QTest::newRow("HTML") << "HTML" << int(QAccessible::CheckBox) << "<tag>"
                              << QString::fromLatin1(quillaby::kHtmlHint);
    }
    void partsSayWhatTheyAre() {
        QFETCH(QString, part);
        QFETCH(int, role);
        QFETCH(QString, name);
        QFETCH(QString, description);
        TShownForm w;
        QAccessibleInterface* seen = QAccessible::queryAccessibleInterface(Part(w, part));
        QVERIFY(seen != nullptr);
        QCOMPARE(int(seen->role()), role);
        QCOMPARE(seen->text(QAccessible::Name), name);
        QCOMPARE(seen->text(QAccessible::Description), description);
    }

    // The bar's and the options area's press actions are their clicks.
    void pressingThePanelsClicksThem() {
        TShownForm w;
        w.Parts.Input->setPlainText(QStringLiteral("a@b.c"));
        for (QWidget* panel :
             {static_cast<QWidget*>(w.Parts.Panel1), static_cast<QWidget*>(w.Parts.Panel4)}) {
            QAccessibleActionInterface* actions =
                QAccessible::queryAccessibleInterface(panel)->actionInterface();
            QVERIFY(actions != nullptr);
            QCOMPARE(actions->actionNames().value(0), QAccessibleActionInterface::pressAction());
            actions->doAction(QAccessibleActionInterface::pressAction());
        }
        QCOMPARE(w.Parts.Output->WholeText(), kConverted);
        QCOMPARE(w.Desktop.Clipboard, QStringLiteral("a&#64;b&#46;c\r\n"));
        QCOMPARE(w.Desktop.Opened.size(), 1);
    }

    // Ctrl+Return, the keypad's Ctrl+Enter and Ctrl+S, wherever the focus is;
    // Tab still goes Input, Text, HTML, Output.
    void shortcutsWorkFromEveryPart_data() {
        QTest::addColumn<QString>("focus");
        for (const char* part : {"Input", "Text", "HTML", "Output"}) {
            QTest::newRow(part) << part;
        }
    }
    void shortcutsWorkFromEveryPart() {
        QFETCH(QString, focus);
        TShownForm w;
        w.Form->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(w.Form.get()));
        const QStringList order{QStringLiteral("Input"), QStringLiteral("Text"),
                                QStringLiteral("HTML"), QStringLiteral("Output")};
        w.Parts.Input->setFocus();
        for (int i = 0; order[i] != focus; ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QCOMPARE(QApplication::focusWidget()->objectName(), order[i + 1]);
        }
        QWidget* at = Part(w, focus);
        QCOMPARE(QApplication::focusWidget(), at);

        const struct {
            Qt::Key Key;
            Qt::KeyboardModifiers Modifiers;
        } converts[] = {{Qt::Key_Return, Qt::ControlModifier},
                        {Qt::Key_Enter, Qt::ControlModifier | Qt::KeypadModifier}};
        for (const auto& keys : converts) {
            w.Parts.Input->setPlainText(QStringLiteral("a@b.c"));
            w.Parts.Output->clear();
            QTest::keyClick(at, keys.Key, keys.Modifiers);
            QCOMPARE(w.Parts.Output->WholeText(), kConverted);
            QCOMPARE(w.Parts.Input->WholeText(), QStringLiteral("a@b.c")); // no line added
        }

        TTempFolder folder;
        w.Desktop.SaveAnswer = folder.Path(QStringLiteral("result.html"));
        QTest::keyClick(at, Qt::Key_S, Qt::ControlModifier);
        QCOMPARE(w.Desktop.SaveDialogs, 1);
        QVERIFY(TTempFolder::Read(w.Desktop.SaveAnswer).startsWith("a&#64;b&#46;c\r\n"));
        QVERIFY(w.Desktop.Errors.isEmpty());
    }

    // The window is a frame, the splitter has a name, and the bar's actions
    // tell the keys that run them from anywhere.
    void theWindowAndItsKeysAreNamed() {
        TShownForm w;
        QCOMPARE(int(QAccessible::queryAccessibleInterface(w.Form.get())->role()),
                 int(QAccessible::Window));
        QCOMPARE(QAccessible::queryAccessibleInterface(w.Parts.Splitter1)->text(QAccessible::Name),
                 QString::fromLatin1(quillaby::kSplitterName));
        QAccessibleActionInterface* bar =
            QAccessible::queryAccessibleInterface(w.Parts.Panel1)->actionInterface();
        const QString press = QAccessibleActionInterface::pressAction();
        QCOMPARE(bar->actionNames().mid(0, 3),
                 (QStringList{press, QStringLiteral("Convert"), QStringLiteral("Page Skeleton")}));
        QCOMPARE(bar->keyBindingsForAction(press).value(0), QStringLiteral("Ctrl+Return"));
        QCOMPARE(bar->keyBindingsForAction(QStringLiteral("Page Skeleton")).value(0),
                 QStringLiteral("Ctrl+Shift+Return"));
        bar->doAction(QStringLiteral("Page Skeleton"));
        QVERIFY(w.Parts.Input->WholeText().startsWith(QStringLiteral("<html>")));
    }

    // Ctrl+Shift+Return as the bar's double-click: convert, then the
    // skeleton; in page mode the paragraph mark at the caret. Each conversion
    // is announced in one sentence.
    void thePageAndItsMarksComeFromTheKeyboard() {
        TShownForm w;
        w.Form->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(w.Form.get()));
        auto* announcer = w.Form->findChild<quillaby::TAnnouncer*>();
        QVERIFY(announcer != nullptr);
        w.Parts.Input->setFocus();
        QTest::keyClick(w.Parts.Input, Qt::Key_Return, Qt::ControlModifier | Qt::ShiftModifier);
        QCOMPARE(w.Parts.Input->WholeText(), QString::fromLatin1(quillaby::kPageSkeleton));
        QVERIFY(quillaby::InPageMode(*w.Parts.Input));
        QVERIFY(announcer->Last().isEmpty()); // nothing was converted
        w.Parts.Input->moveCursor(QTextCursor::Start);
        w.Parts.Input->moveCursor(QTextCursor::Down);
        QTest::keyClicks(w.Parts.Input, QStringLiteral("Mail a@b.c"));
        QTest::keyClick(w.Parts.Input, Qt::Key_Return, Qt::ControlModifier | Qt::ShiftModifier);
        QVERIFY(w.Parts.Input->WholeText().contains(QStringLiteral("\r\nMail a@b.c<p>\r\n")));
        QVERIFY(quillaby::InPageMode(*w.Parts.Input));

        QTest::keyClick(w.Parts.Input, Qt::Key_Return, Qt::ControlModifier);
        QVERIFY(!quillaby::InPageMode(*w.Parts.Input));
        const qsizetype length = w.Parts.Input->WholeText().size();
        QCOMPARE(
            announcer->Last(),
            QStringLiteral("%1 characters converted; the result is on the clipboard").arg(length));
#if QT_VERSION < QT_VERSION_CHECK(6, 8, 0)
        // Before Qt's announcements, the status object's name tells it.
        QCOMPARE(announcer->accessibleName(), announcer->Last());
#endif
        // Out of page mode the same keys give the skeleton's first row again.
        QTest::keyClick(w.Parts.Input, Qt::Key_Return, Qt::ControlModifier | Qt::ShiftModifier);
        QVERIFY(w.Parts.Input->WholeText().startsWith(QStringLiteral("<html><body>")));
        QVERIFY(!quillaby::InPageMode(*w.Parts.Input));
    }

    // Every point of the options area: inside a box the press toggles that
    // box (the lower box lies over the upper one), elsewhere it opens the
    // update site; the pointer over the boxes is the normal arrow.
    void aPressInTheOptionsAreaLandsInOnePlace() {
        TShownForm w;
        QWidget* area = w.Parts.Panel4;
        const QRect textBox = w.Parts.Text->geometry();
        const QRect htmlBox = w.Parts.HTML->geometry();
        QCOMPARE(textBox, QRect(8, 0, 57, 17));
        QCOMPARE(htmlBox, QRect(8, 14, 57, 17));
        QCOMPARE(w.Parts.Text->cursor().shape(), Qt::ArrowCursor);
        QCOMPARE(w.Parts.HTML->cursor().shape(), Qt::ArrowCursor);
        QCOMPARE(area->cursor().shape(), Qt::BusyCursor);

        QStringList wrong;
        for (int y = 0; y < area->height(); ++y) {
            for (int x = 0; x < area->width(); ++x) {
                w.Parts.HTML->setChecked(false); // checks Text
                w.Parts.Text->setChecked(false);
                w.Desktop.Opened.clear();
                const QPoint at(x, y);
                Click(area, at);
                const bool html = htmlBox.contains(at);
                const bool text = html || textBox.contains(at); // checking HTML checks Text
                const bool opened = !htmlBox.contains(at) && !textBox.contains(at);
                if (w.Parts.Text->isChecked() != text || w.Parts.HTML->isChecked() != html ||
                    (w.Desktop.Opened.size() == 1) != opened) {
                    wrong << QStringLiteral("(%1,%2)").arg(x).arg(y);
                }
            }
        }
        QVERIFY2(wrong.isEmpty(), qPrintable(QStringLiteral("wrong at ") + wrong.join(' ')));
    }
};

QTEST_MAIN(AccessTest)
#include "access_test.moc"
