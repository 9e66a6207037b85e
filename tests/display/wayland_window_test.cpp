// The window in a Wayland session (wayland_display_test.py starts a compositor
// and runs this program in it): it shows, converts and closes; as a Wayland
// window cannot learn its place on the screen, closing keeps the stored place
// and stores the size. With QUILLABY_EXPECT_CLIPBOARD=1 (the compositor lets a
// client own the selection) the converted text must reach the clipboard.
#include "settings/inifile.h"
#include "window/form1.h"
#include "window/services.h"
#include "window/textpane.h"

#include <QClipboard>
#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>
#include <QWindow>

#include <memory>

using quillaby::TForm1;
using quillaby::TIniFile;
using quillaby::TTextPane;
using quillaby::TWindowServices;

namespace {

struct TStored {
    int Left;
    int Top;
    int Width;
    int Height;
};

TStored ReadStored(const QString& path) {
    TIniFile file(QFile::encodeName(path).toStdString());
    return {file.ReadInteger("window", "left", -1), file.ReadInteger("window", "top", -1),
            file.ReadInteger("window", "width", -1), file.ReadInteger("window", "height", -1)};
}

template <typename TPart> TPart* Part(const QWidget& form, const char* name) {
    auto* part = form.findChild<TPart*>(QLatin1StringView(name));
    if (part == nullptr) {
        qFatal("the window has no part %s", name);
    }
    return part;
}

void ClickOn(QWidget* part) {
    QTest::mouseClick(part->window()->windowHandle(), Qt::LeftButton, {},
                      part->mapTo(part->window(), part->rect().center()));
}

} // namespace

class WaylandWindowTest : public QObject {
    Q_OBJECT

private:
    QTemporaryDir dir_;
    QStringList errors_;

    std::unique_ptr<TForm1> ShowForm(const QString& settings) {
        TWindowServices services = quillaby::RealWindowServices();
        services.ShowError = [this](const QString& message) { errors_ << message; };
        services.SaveDialog = [](QWidget*) { return QString(); };
        services.OpenUrl = [](const QUrl&) {};
        services.Settings = {settings, settings};
        auto form = std::make_unique<TForm1>(services);
        form->show();
        if (!QTest::qWaitForWindowExposed(form.get())) {
            qFatal("the window was never exposed");
        }
        // The compositor configures the window after its first frame; Qt then
        // takes the window to be at the origin.
        QTest::qWait(500);
        return form;
    }

private slots:
    void initTestCase() {
        QVERIFY2(QGuiApplication::platformName().startsWith(QLatin1StringView("wayland")),
                 qPrintable(QGuiApplication::platformName()));
        QVERIFY(dir_.isValid());
    }

    void showsConvertsAndCloses() {
        const QString settings = dir_.filePath(QStringLiteral("quorvel.ini"));
        QFile file(settings);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // A place beyond the compositor's one output (1024 x 768), as a second
        // monitor of another session left it: the window comes up on the output,
        // and the place stays stored for that session.
        file.write("[window]\r\nleft=3000\r\ntop=2000\r\nwidth=500\r\nheight=400\r\n");
        file.close();

        auto form = ShowForm(settings);
        auto* input = Part<TTextPane>(*form, "Input");
        auto* output = Part<TTextPane>(*form, "Output");
        input->setPlainText(QStringLiteral("Mail jane@example.org"));
        ClickOn(Part<QWidget>(*form, "Panel1"));
        const QString converted = QStringLiteral("Mail jane&#64;example&#46;org\r\n");
        QCOMPARE(output->WholeText(), converted + QStringLiteral("21 characters\r\n"));

        const QString clipboard = QGuiApplication::clipboard()->text(QClipboard::Clipboard);
        qInfo("clipboard after the conversion: %s",
              clipboard == converted ? "the converted text"
                                     : qPrintable(QLatin1StringView("\"") + clipboard + u'"'));
        if (qEnvironmentVariable("QUILLABY_EXPECT_CLIPBOARD") == QLatin1StringView("1")) {
            QCOMPARE(clipboard, converted);
        }

        const QSize outer = form->frameGeometry().size();
        qInfo("outer place as Qt reports it: %d,%d; size %dx%d", form->frameGeometry().x(),
              form->frameGeometry().y(), outer.width(), outer.height());
        QCOMPARE(outer, QSize(500, 400));
        QVERIFY(form->close());
        QCOMPARE(errors_, QStringList());
        TStored stored = ReadStored(settings);
        QCOMPARE(stored.Left, 3000);
        QCOMPARE(stored.Top, 2000);
        QCOMPARE(stored.Width, 500);
        QCOMPARE(stored.Height, 400);

        // Resized and closed again: the new size is stored, the place still kept.
        form = ShowForm(settings);
        form->resize(form->size() + QSize(40, 30));
        QTRY_COMPARE(form->frameGeometry().size(), QSize(540, 430));
        QVERIFY(form->close());
        stored = ReadStored(settings);
        QCOMPARE(stored.Left, 3000);
        QCOMPARE(stored.Top, 2000);
        QCOMPARE(stored.Width, 540);
        QCOMPARE(stored.Height, 430);
        QCOMPARE(errors_, QStringList());
    }

    void aFirstCloseStoresNoPlace() {
        const QString settings = dir_.filePath(QStringLiteral("fresh.ini"));
        auto form = ShowForm(settings);
        const QSize outer = form->frameGeometry().size();
        QVERIFY(form->close());
        const TStored stored = ReadStored(settings);
        QCOMPARE(stored.Left, -1);
        QCOMPARE(stored.Top, -1);
        QCOMPARE(stored.Width, outer.width());
        QCOMPARE(stored.Height, outer.height());
    }
};

QTEST_MAIN(WaylandWindowTest)
#include "wayland_window_test.moc"
