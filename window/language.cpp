/*
 * Installs the user's-language translations for Qt's base texts and for the program's own, each
 * loaded from its own folder and handed to the application, and reports which of the two took.
 * InstallSystemTranslations supplies the system locale and the two folders to InstallTranslations.
 */
#include "window/language.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

namespace quillaby {

namespace {

// Loads and installs one translation; the application owns it from then on.
bool Install(QCoreApplication& application, const QLocale& locale, const QString& name,
             const QString& folder) {
    auto* translator = new QTranslator(&application);
    if (!translator->load(locale, name, QStringLiteral("_"), folder) ||
        !QCoreApplication::installTranslator(translator)) {
        // A translator that failed to load or to install is freed at once, so only working
        // translators stay with the application.
        delete translator;
        return false;
    }
    return true;
}

} // namespace

TLanguage InstallTranslations(QCoreApplication& application, const QLocale& locale,
                              const QString& qtFolder, const QString& ownFolder) {
    return {Install(application, locale, QStringLiteral("qtbase"), qtFolder),
            Install(application, locale, QStringLiteral("quillaby"), ownFolder)};
}

TLanguage InstallSystemTranslations(QCoreApplication& application) {
    return InstallTranslations(application, QLocale::system(),
                               QLibraryInfo::path(QLibraryInfo::TranslationsPath),
                               QLatin1String(kOwnTranslations));
}

} // namespace quillaby
