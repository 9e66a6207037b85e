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
// the user's (missing: every value its default). Without a user's folder
// (empty), nothing is written, and the program folder's file is read if there
// is one.
TSettingsPaths ChooseSettingsPaths(const QString& programFolder, bool programFolderWritable,
                                   const QString& userFolder);

// The program's folder ("quillaby") in the user's configuration folder, by
// the XDG rules:
// under XDG_CONFIG_HOME (xdgConfigHome) when that is an absolute path (a
// relative one is ignored), else under .config in the home folder: home
// (HOME) when it is not empty, else passwordHome (the user's entry in the
// password database). Empty when no home is known or it is the top of the
// file system, where nothing of the user's is written.
QString UserSettingsFolder(const QString& xdgConfigHome, const QString& home,
                           const QString& passwordHome);

// ChooseSettingsPaths for the running program: its executable's folder,
// whatever the current folder, and UserSettingsFolder from the environment
// and the password database.
TSettingsPaths RunningSettingsPaths();

// Creates the folder the file is written to, when missing. False on failure.
bool MakeSettingsFolder(const TSettingsPaths& paths);

} // namespace quillaby
