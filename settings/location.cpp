/*
 * Decides which settings file is read and which is written. ChooseSettingsPaths and
 * UserSettingsFolder decide from their arguments alone; RunningSettingsPaths feeds them the
 * executable's folder, whether it is writable, the environment and, only when HOME is empty, the
 * password database; MakeSettingsFolder creates the parent folder of WriteTo.
 */
#include "settings/location.h"

#include "settings/windowsettings.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <cerrno>
#include <pwd.h>
#include <unistd.h>
#include <vector>

namespace quillaby {

namespace {

bool IsSystemFolder(const QString& folder) {
    // Made absolute and cleaned first, so "/usr/bin/.." counts as "/usr", while "/usrx" fails the
    // "/usr/" prefix.
    const QString path = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
    return path == QLatin1String("/usr") || path.startsWith(QLatin1String("/usr/"));
}

// The running user's home folder in the password database; empty when the
// user has no entry.
QString PasswordDatabaseHome() {
    // sysconf gives -1 when it has no fixed limit; 16384 bytes is then the first try.
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(static_cast<std::size_t>(size > 0 ? size : 16384));
    struct passwd entry {};
    struct passwd* found = nullptr;
    // ERANGE means the buffer was too small, so it doubles and retries; any other error or a
    // missing entry leaves found null and gives an empty result.
    while (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == ERANGE) {
        buffer.resize(buffer.size() * 2);
    }
    return found != nullptr && found->pw_dir != nullptr ? QFile::decodeName(found->pw_dir)
                                                        : QString();
}

QString EnvironmentPath(const char* name) {
    return QFile::decodeName(qgetenv(name));
}

} // namespace

TSettingsPaths ChooseSettingsPaths(const QString& programFolder, bool programFolderWritable,
                                   const QString& userFolder) {
    const QString name = QLatin1String(SettingsFileName);
    const QString beside = QDir(programFolder).absoluteFilePath(name);
    if (programFolderWritable && !IsSystemFolder(programFolder)) {
        return {beside, beside};
    }
    if (userFolder.isEmpty()) {
        return {QFileInfo(beside).isFile() ? beside : QString(), QString()};
    }
    const QString own = QDir(userFolder).absoluteFilePath(name);
    // The program folder's file is read only until the user's own file exists; writes go to the
    // user's file from the start.
    if (!QFileInfo::exists(own) && QFileInfo(beside).isFile()) {
        return {beside, own};
    }
    return {own, own};
}

QString UserSettingsFolder(const QString& xdgConfigHome, const QString& home,
                           const QString& passwordHome) {
    QString config;
    if (QDir::isAbsolutePath(xdgConfigHome)) {
        config = xdgConfigHome;
    } else {
        const QString user = home.isEmpty() ? passwordHome : home;
        // cleanPath turns "//" or "/." into "/", so such homes are refused too.
        if (!QDir::isAbsolutePath(user) || QDir::cleanPath(user) == QLatin1String("/")) {
            return {};
        }
        config = QDir(user).filePath(QStringLiteral(".config"));
    }
    const QString folder = QDir::cleanPath(config);
    // Also catches XDG_CONFIG_HOME values such as "/" or "/a/..".
    if (folder == QLatin1String("/")) {
        return {};
    }
    return QDir(folder).filePath(QStringLiteral("quillaby"));
}

TSettingsPaths RunningSettingsPaths() {
    const QString programFolder = QCoreApplication::applicationDirPath();
    const QFileInfo folder(programFolder);
    const QString home = EnvironmentPath("HOME");
    return ChooseSettingsPaths(
        programFolder, folder.isDir() && folder.isWritable(),
        UserSettingsFolder(EnvironmentPath("XDG_CONFIG_HOME"), home,
                           home.isEmpty() ? PasswordDatabaseHome() : QString()));
}

bool MakeSettingsFolder(const TSettingsPaths& paths) {
    return QDir().mkpath(QFileInfo(paths.WriteTo).absolutePath());
}

} // namespace quillaby
