// The user's language: Qt's own texts (dialogs, buttons, the panes' context
// menu) and the window's (window/texts.h) follow the system's locale.
#pragma once

#include <QLocale>
#include <QString>

class QCoreApplication;

namespace quillaby {

// Which translations were installed.
struct TLanguage {
    bool QtTexts = false;  // Qt's own, qtbase_<language>.qm
    bool OwnTexts = false; // the window's, quillaby_<language>.qm
};

// The folder of the window's translations, built into the program.
inline constexpr char kOwnTranslations[] = ":/i18n";

// Installs in application the translations for locale's languages, in the
// order of preference the locale gives: Qt's from qtFolder, the window's from
// ownFolder. A translation that is missing or cannot be read is left out, and
// its texts stay English.
TLanguage InstallTranslations(QCoreApplication& application, const QLocale& locale,
                              const QString& qtFolder, const QString& ownFolder);

// InstallTranslations for the system's locale, from Qt's translations folder
// and the program's own.
TLanguage InstallSystemTranslations(QCoreApplication& application);

} // namespace quillaby
