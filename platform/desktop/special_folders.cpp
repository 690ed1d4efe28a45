/*
 * Turns a shell folder number into a native path. FolderOf picks the XDG location,
 * FindSpecialFolder normalises it or reports none, and GetSpecialFolder builds on that answer to
 * create the folder, with "/" as its last resort.
 */
#include "platform/desktop/special_folders.h"

#include <QDir>
#include <QStandardPaths>
#include <QString>

namespace desktop {

namespace {

// XDG_DATA_DIRS lists the shared data folders in order of preference; its
// default applies when it is unset or empty.
QString FirstSharedDataFolder() {
    // Empty parts are skipped, so ":/opt/share:/usr/share" gives "/opt/share", and a lone ":" ends
    // in the default just as an unset variable does.
    const QStringList folders = qEnvironmentVariable("XDG_DATA_DIRS").split(':', Qt::SkipEmptyParts);
    return folders.isEmpty() ? QStringLiteral("/usr/local/share") : folders.first();
}

QString FolderOf(int32_t csidl) {
    switch (csidl) {
        case CSIDL_PERSONAL:
            return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
        case CSIDL_LOCAL_APPDATA:
            return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
        case CSIDL_COMMON_APPDATA:
            return FirstSharedDataFolder();
        default:
            return {};
    }
}

}  // namespace

std::optional<std::string> FindSpecialFolder(int32_t csidl) {
    const QString folder = QDir::cleanPath(FolderOf(csidl));
    if (folder.isEmpty() || folder == ".") return std::nullopt;
    return folder.toStdString();
}

std::string GetSpecialFolder(int32_t csidl) {
    const std::optional<std::string> folder = FindSpecialFolder(csidl);
    // mkpath also succeeds for a folder that already exists, so "/" is left for an unknown number
    // or a failed creation.
    if (!folder || !QDir().mkpath(QString::fromStdString(*folder))) return "/";
    return *folder;
}

}  // namespace desktop
