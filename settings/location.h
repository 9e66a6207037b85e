// Where the settings file lives.
#pragma once

#include <QString>

namespace quillaby {

struct TSettingsPaths {
    QString ReadFrom; // the file the window's settings are read from
    QString WriteTo;  // the file they are written to
    friend bool operator==(const TSettingsPaths&, const TSettingsPaths&) = default;
};

// "quorvel.ini" beside the program when its folder can be written and is not a
// system folder (under /usr, where files belong to the package manager): a
// portable copy keeps its settings with it. Otherwise the file is written in
// the user's configuration folder, and read from there once it exists; until
// then it is read from the program folder's file if there is one, else from
// the user's (missing: every value its default).
TSettingsPaths ChooseSettingsPaths(const QString& programFolder, bool programFolderWritable,
                                   const QString& userFolder);

// ChooseSettingsPaths for the running program: its executable's folder,
// whatever the current folder, and the application's configuration folder
// (under ~/.config).
TSettingsPaths RunningSettingsPaths();

// Creates the folder the file is written to, when missing. False on failure.
bool MakeSettingsFolder(const TSettingsPaths& paths);

} // namespace quillaby
