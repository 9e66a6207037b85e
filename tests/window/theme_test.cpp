// The window's texts read in every theme: captions against their panels and
// page mode's text against the lime pane, measured on the rendered pixels.
#include "tests/support/windowtesting.h"

#include "window/contrast.h"
#include "window/panel.h"
#include "window/textpane.h"

#include <QApplication>
#include <QCheckBox>
#include <QImage>
#include <QPalette>
#include <QStyle>
#include <QStyleFactory>
#include <QStyleOptionButton>
#include <QtTest>

using namespace quillaby;
using quillaby::testing::Click;
using quillaby::testing::DoubleClick;
using quillaby::testing::TShownForm;

namespace {

// Fusion's palette with a dark window and light texts.
QPalette DarkPalette() {
    QPalette p = QApplication::style()->standardPalette();
    const QColor window(0x35, 0x35, 0x35);
    const QColor light(0xe6, 0xe6, 0xe6);
    p.setColor(QPalette::Window, window);
    p.setColor(QPalette::WindowText, light);
    p.setColor(QPalette::Base, QColor(0x2a, 0x2a, 0x2a));
    p.setColor(QPalette::AlternateBase, window);
    p.setColor(QPalette::Text, light);
    p.setColor(QPalette::Button, window);
    p.setColor(QPalette::ButtonText, light);
    p.setColor(QPalette::Light, QColor(0x55, 0x55, 0x55));
    p.setColor(QPalette::Dark, QColor(0x20, 0x20, 0x20));
    return p;
}

struct TInk {
    QColor Ground; // the commonest colour
    QColor Ink;    // the colour that stands out most from it
    double Ratio = 1;
};

// What area of image shows: its ground and the strongest ink on it.
TInk InkOn(const QImage& image, const QRect& area) {
    QHash<QRgb, int> counts;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            ++counts[image.pixel(x, y) | 0xff000000u];
        }
    }
    TInk ink;
    int most = 0;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        if (it.value() > most) {
            most = it.value();
            ink.Ground = QColor::fromRgb(it.key());
        }
    }
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        const double ratio = ContrastRatio(ink.Ground, QColor::fromRgb(it.key()));
        if (ratio > ink.Ratio) {
            ink.Ratio = ratio;
            ink.Ink = QColor::fromRgb(it.key());
        }
    }
    return ink;
}

// Where a caption is drawn, in the window's coordinates.
QRect CaptionArea(QWidget* part) {
    QRect area = part->rect();
    if (auto* box = qobject_cast<QCheckBox*>(part)) {
        QStyleOptionButton option;
        option.initFrom(box);
        option.text = box->text();
        const QRect contents =
            box->style()->subElementRect(QStyle::SE_CheckBoxContents, &option, box);
        area = box->style()->itemTextRect(box->fontMetrics(), contents,
                                          Qt::AlignLeft | Qt::AlignVCenter | Qt::TextShowMnemonic,
                                          true, box->text());
        area &= box->rect();
    } else {
        area.adjust(3, 3, -3, -3); // inside the bevels
    }
    return QRect(part->mapTo(part->window(), area.topLeft()), area.size());
}

QString Describe(const char* what, const TInk& ink) {
    return QStringLiteral("%1: %2 on %3, %4:1")
        .arg(QLatin1String(what), ink.Ink.name(), ink.Ground.name())
        .arg(ink.Ratio, 0, 'f', 2);
}

} // namespace

class TThemeTest : public QObject {
    Q_OBJECT

    QPalette lightPalette_;

private slots:
    void initTestCase() {
        QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
        lightPalette_ = QApplication::palette();
    }
    void cleanup() { QApplication::setPalette(lightPalette_); }

    // The captions and the upper pane's text after a conversion (which sets
    // the pane's colour), under the light theme, the dark one, and the dark
    // one chosen while the window is open.
    void textsRead_data() {
        QTest::addColumn<bool>("dark");
        QTest::addColumn<bool>("later");
        QTest::newRow("light") << false << false;
        QTest::newRow("dark") << true << false;
        QTest::newRow("light, then dark") << true << true;
    }
    void textsRead() {
        QFETCH(bool, dark);
        QFETCH(bool, later);
        if (dark && !later) {
            QApplication::setPalette(DarkPalette());
        }
        TShownForm w;
        w.Parts.Input->setPlainText(QStringLiteral("a@b.c"));
        Click(w.Parts.Panel1);
        w.Parts.Output->setFocus(); // no caret in the upper pane
        if (later) {
            QApplication::setPalette(DarkPalette());
        }
        const QImage image = w.Form->grab().toImage();
        QWidget* page = w.Parts.Input->viewport();
        const std::pair<const char*, QRect> texts[] = {
            {"Panel1", CaptionArea(w.Parts.Panel1)},
            {"Text", CaptionArea(w.Parts.Text)},
            {"HTML", CaptionArea(w.Parts.HTML)},
            {"Input", QRect(page->mapTo(w.Form.get(), QPoint(0, 0)), page->size())}};
        QStringList unreadable;
        for (const auto& [name, area] : texts) {
            const TInk ink = InkOn(image, area);
            qInfo().noquote() << Describe(name, ink);
            if (ink.Ratio < kLeastTextContrast) {
                unreadable << Describe(name, ink);
            }
            if (!dark && name != QLatin1String("Input")) {
                QCOMPARE(ink.Ink, kNavy); // the designed look
            }
            if (dark) { // the theme reaches every part
                QVERIFY2(ink.Ground.lightness() < 128, qPrintable(Describe(name, ink)));
            }
        }
        QVERIFY2(unreadable.isEmpty(), qPrintable(unreadable.join(QStringLiteral("; "))));
    }

    void pageModeTextReads_data() {
        QTest::addColumn<bool>("dark");
        QTest::newRow("light") << false;
        QTest::newRow("dark") << true;
    }
    void pageModeTextReads() {
        QFETCH(bool, dark);
        if (dark) {
            QApplication::setPalette(DarkPalette());
        }
        TShownForm w;
        TTextPane* input = w.Parts.Input;
        DoubleClick(w.Parts.Panel1); // on an empty pane: page mode
        QCOMPARE(input->Colour(), TPaneColour::LimeGreen);
        w.Parts.Output->setFocus(); // no caret in the page
        const QImage image = w.Form->grab().toImage();
        QWidget* page = input->viewport();
        const TInk ink = InkOn(image, QRect(page->mapTo(w.Form.get(), QPoint(0, 0)), page->size()));
        qInfo().noquote() << Describe("page mode", ink);
        QCOMPARE(ink.Ground, QColor(0, 255, 0));
        QVERIFY2(ink.Ratio >= kLeastTextContrast, qPrintable(Describe("page mode", ink)));
    }
};

QTEST_MAIN(TThemeTest)
#include "theme_test.moc"
