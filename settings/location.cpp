#include "settings/location.h"

#include "settings/windowsettings.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace quillaby {

namespace {

bool IsSystemFolder(const QString& folder) {
    const QString path = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
    return path == QLatin1String("/usr") || path.startsWith(QLatin1String("/usr/"));
}

} // namespace

TSettingsPaths ChooseSettingsPaths(const QString& programFolder, bool programFolderWritable,
                                   const QString& userFolder) {
    const QString name = QLatin1String(SettingsFileName);
    const QString beside = QDir(programFolder).absoluteFilePath(name);
    if (programFolderWritable && !IsSystemFolder(programFolder)) {
        return {beside, beside};
    }
    const QString own = QDir(userFolder).absoluteFilePath(name);
    if (!QFileInfo::exists(own) && QFileInfo(beside).isFile()) {
        return {beside, own};
    }
    return {own, own};
}

TSettingsPaths RunningSettingsPaths() {
    const QString programFolder = QCoreApplication::applicationDirPath();
    const QFileInfo folder(programFolder);
    return ChooseSettingsPaths(programFolder, folder.isDir() && folder.isWritable(),
                               QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation));
}

bool MakeSettingsFolder(const TSettingsPaths& paths) {
    return QDir().mkpath(QFileInfo(paths.WriteTo).absolutePath());
}

} // namespace quillaby
