// The user's language: Qt's own translations and the window's, with English
// wherever a translation is missing or cannot be read.
#include "tests/support/windowtesting.h"
#include "window/language.h"
#include "window/texts.h"

#include <QFile>
#include <QLibraryInfo>
#include <QMenu>
#include <QPlainTextEdit>
#include <QtTest>

#include <cerrno>
#include <memory>

using quillaby::testing::TTempFolder;

// QTest runs the slots in the order declared, so the test that leaves German installed comes last.
class LanguageTest : public QObject {
    Q_OBJECT

private slots:
    // English stays where nothing can be loaded: a missing or corrupt file.
    void aMissingOrCorruptTranslationLeavesEnglish() {
        TTempFolder folder;
        // The file is given the name the loader looks for under a German locale, but holds no
        // translation.
        QFile corrupt(folder.Path(QStringLiteral("quillaby_de.qm")));
        QVERIFY(corrupt.open(QIODevice::WriteOnly));
        corrupt.write("not a translation at all, but the right name");
        corrupt.close();
        // Both the Qt folder and the window's own folder point at the temp folder; neither
        // translation loads, and both flags come back false.
        const quillaby::TLanguage loaded = quillaby::InstallTranslations(
            *QCoreApplication::instance(), QLocale(QLocale::German), folder.Path(), folder.Path());
        QVERIFY(!loaded.QtTexts);
        QVERIFY(!loaded.OwnTexts);
        // The texts fall back to English, the count line and the help text included.
        QCOMPARE(quillaby::Tr(quillaby::kConvertBarCaption),
                 QStringLiteral("Click to Convert from Text to HTML"));
        QCOMPARE(quillaby::CountLine(1), QStringLiteral("1 characters"));
        // The English help text has 36 lines, each ending in CR LF.
        QCOMPARE(quillaby::HelpText().count(QStringLiteral("\r\n")), 36);

        // An English or C locale has no translations to load.
        for (const QLocale& locale : {QLocale(QLocale::English), QLocale::c()}) {
            const quillaby::TLanguage none =
                quillaby::InstallTranslations(*QCoreApplication::instance(), locale,
                                              QLibraryInfo::path(QLibraryInfo::TranslationsPath),
                                              QLatin1String(quillaby::kOwnTranslations));
            QVERIFY(!none.OwnTexts);
        }
    }

    // Last, since translations stay installed: German for the window's texts,
    // the system's reasons and Qt's own context menu.
    void aGermanDesktopGetsGermanTexts() {
        const QString qtFolder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
        // The test is skipped when Qt's German base translation is absent, since the context menu
        // check needs it.
        if (!QFile::exists(qtFolder + QStringLiteral("/qtbase_de.qm"))) {
            QSKIP("Qt's translations are missing (Debian package qt6-translations-l10n)");
        }
        const quillaby::TLanguage loaded =
            quillaby::InstallTranslations(*QCoreApplication::instance(), QLocale(QLocale::German),
                                          qtFolder, QLatin1String(quillaby::kOwnTranslations));
        QVERIFY(loaded.QtTexts);
        QVERIFY(loaded.OwnTexts);
        QCOMPARE(quillaby::Tr(quillaby::kConvertBarCaption),
                 QStringLiteral("Klicken, um Text in HTML umzuwandeln"));
        QCOMPARE(quillaby::CountLine(1), QStringLiteral("1 Zeichen"));
        QCOMPARE(quillaby::ConvertedAnnouncement(145),
                 QStringLiteral("145 Zeichen umgewandelt; das Ergebnis ist in der Zwischenablage"));
        // SystemReason(ENOENT) gives the system's reason for a missing file, and it comes back in
        // German inside the translated message.
        QCOMPARE(
            quillaby::CannotOpenFileText(QStringLiteral("/a.html"), quillaby::SystemReason(ENOENT)),
            QStringLiteral("Die Datei /a.html kann nicht geöffnet werden: Datei oder "
                           "Verzeichnis nicht gefunden"));
        QVERIFY(quillaby::HelpText().startsWith(QStringLiteral("Die Webseite")));

        QPlainTextEdit pane;
        // createStandardContextMenu gives a new menu the caller owns, so the unique_ptr deletes
        // it.
        const std::unique_ptr<QMenu> menu(pane.createStandardContextMenu());
        QStringList items;
        for (const QAction* action : menu->actions()) {
            // Each item's text is cut at the tab, dropping the shortcut, and its '&' mnemonic
            // marks are removed, leaving the words as shown.
            items << action->text().section(u'\t', 0, 0).remove(u'&');
        }
        // Two of Qt's own menu items in German show that Qt's translation is installed; on failure
        // the message lists every item found.
        QVERIFY2(items.contains(QStringLiteral("Rückgängig")), qPrintable(items.join(u'|')));
        QVERIFY2(items.contains(QStringLiteral("Einfügen")), qPrintable(items.join(u'|')));
    }
};

QTEST_MAIN(LanguageTest)
#include "language_test.moc"
