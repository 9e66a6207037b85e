// The window in a Wayland session (wayland_display_test.py starts a compositor
// and runs this program in it): it shows, converts and closes; as a Wayland
// window cannot learn its place on the screen, closing keeps the stored place
// and stores the size. The last conversion's text is left on the clipboard,
// for the script to read back with wl-paste where the compositor allows it.
#include "settings/inifile.h"
#include "tests/support/windowtesting.h"
#include "window/language.h"
#include "window/panel.h"
#include "window/services.h"
#include "window/textpane.h"

#include <QFile>
#include <QGuiApplication>
#include <QScreen>
#include <QTest>

#include <memory>

using quillaby::TIniFile;
using quillaby::TWindowServices;
using quillaby::testing::Click;
using quillaby::testing::TShownForm;
using quillaby::testing::TTempFolder;

namespace {

struct TStored {
    int Left;
    int Top;
    int Width;
    int Height;
};

// -1 for a key the file does not have.
TStored ReadStored(const QString& path) {
    TIniFile file(QFile::encodeName(path).toStdString());
    return {file.ReadInteger("window", "left", -1), file.ReadInteger("window", "top", -1),
            file.ReadInteger("window", "width", -1), file.ReadInteger("window", "height", -1)};
}

} // namespace

class WaylandWindowTest : public QObject {
    Q_OBJECT

private:
    TTempFolder folder_;
    QStringList errors_;

    // The window with the desktop's own clipboard and the settings file given.
    std::unique_ptr<TShownForm> ShowForm(const QString& settings) {
        TWindowServices services = quillaby::RealWindowServices();
        services.ShowError = [this](const QString& message) { errors_ << message; };
        services.SaveDialog = [](QWidget*) { return QString(); };
        services.OpenUrl = [](const QUrl&) {};
        services.Settings = {settings, settings};
        auto shown = std::make_unique<TShownForm>(services);
        // The compositor configures the window after its first frame; from
        // then on Qt reports only the place it last asked for, or the origin.
        QTest::qWait(500);
        return shown;
    }

private slots:
    void initTestCase() {
        QVERIFY2(QGuiApplication::platformName().startsWith(QLatin1StringView("wayland")),
                 qPrintable(QGuiApplication::platformName()));
        QVERIFY(!quillaby::RealWindowServices().KnowsWindowPlace);
    }

    void showsConvertsAndCloses() {
        const QString settings = folder_.Path(QStringLiteral("quorvel.ini"));
        // A place beyond the compositor's one output (1024 x 768), as a second
        // monitor of another session left it: the window comes up on the
        // output, and the place stays stored for that session.
        QVERIFY(TTempFolder::Write(
            settings, "[window]\r\nleft=3000\r\ntop=2000\r\nwidth=500\r\nheight=400\r\n"));

        auto w = ShowForm(settings);
        w->Parts.Input->setPlainText(QStringLiteral("Mail jane@example.org"));
        Click(w->Parts.Panel1);
        const QString converted = QStringLiteral("Mail jane&#64;example&#46;org\r\n");
        QCOMPARE(w->Parts.Output->WholeText(), converted + QStringLiteral("21 characters\r\n"));

        const QRect outer = w->Form->frameGeometry();
        qInfo("outer place as Qt reports it: %d,%d; size %dx%d", outer.x(), outer.y(),
              outer.width(), outer.height());
        QCOMPARE(outer.size(), QSize(500, 400));
        QVERIFY(w->Form->close());
        TStored stored = ReadStored(settings);
        QCOMPARE(stored.Left, 3000);
        QCOMPARE(stored.Top, 2000);
        QCOMPARE(stored.Width, 500);
        QCOMPARE(stored.Height, 400);

        // Opened again at the stored size, resized and closed: the new size is
        // stored, the place still kept.
        w = ShowForm(settings);
        QCOMPARE(w->Form->frameGeometry().size(), QSize(500, 400));
        w->Form->resize(w->Form->size() + QSize(40, 30));
        QTRY_COMPARE(w->Form->frameGeometry().size(), QSize(540, 430));
        QVERIFY(w->Form->close());
        stored = ReadStored(settings);
        QCOMPARE(stored.Left, 3000);
        QCOMPARE(stored.Top, 2000);
        QCOMPARE(stored.Width, 540);
        QCOMPARE(stored.Height, 430);
        QCOMPARE(errors_, QStringList());
    }

    // Run on its own (wayland_display_test.py names it) in a session at a
    // scale factor and in the user's language: the first run's window fits
    // the output, and its texts and Qt's are in that language.
    void aFirstRunFitsTheScreenInTheUsersLanguage() {
        if (qEnvironmentVariableIsEmpty("QUILLABY_FIRST_RUN_TEST")) {
            QSKIP("only in the session that wayland_display_test.py sets up for it");
        }
        const quillaby::TLanguage language = quillaby::InstallSystemTranslations(*qApp);
        QVERIFY(language.QtTexts);
        QVERIFY(language.OwnTexts);
        auto w = ShowForm(folder_.Path(QStringLiteral("first.ini")));
        const QRect available = w->Form->screen()->availableGeometry();
        const QRect outer = w->Form->frameGeometry();
        qInfo("first run: outer size %dx%d on an output of %dx%d at scale %s", outer.width(),
              outer.height(), available.width(), available.height(),
              qgetenv("QT_SCALE_FACTOR").constData());
        QVERIFY(outer.width() <= available.width() && outer.height() <= available.height());
        QCOMPARE(w->Parts.Panel1->Caption(),
                 QStringLiteral("Klicken, um Text in HTML umzuwandeln"));
        QCOMPARE(QCoreApplication::translate("QPlatformTheme", "Cancel"),
                 QStringLiteral("Abbrechen"));
        QVERIFY(w->Form->close());
        QCOMPARE(errors_, QStringList());
    }

    void aFirstCloseStoresNoPlace() {
        const QString settings = folder_.Path(QStringLiteral("fresh.ini"));
        auto w = ShowForm(settings);
        const QSize outer = w->Form->frameGeometry().size();
        QVERIFY(w->Form->close());
        const TStored stored = ReadStored(settings);
        QCOMPARE(stored.Left, -1);
        QCOMPARE(stored.Top, -1);
        QCOMPARE(stored.Width, outer.width());
        QCOMPARE(stored.Height, outer.height());
        QCOMPARE(errors_, QStringList());
    }
};

QTEST_MAIN(WaylandWindowTest)
#include "wayland_window_test.moc"
