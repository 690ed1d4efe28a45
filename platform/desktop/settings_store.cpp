/*
 * Turns registry-style key paths into an INI file and a group inside it, and reads and writes
 * values there through QSettings. The TSettingsKey constructor does the mapping once; an unmapped
 * path leaves file_ empty, which the other methods check through Mapped, directly or by way of
 * Readable, Writable or Exists. Each access opens its own QSettings object, and changes are
 * followed by sync and a status check, so a key object holds only names and no cached values.
 */
#include "platform/desktop/settings_store.h"

#include <unistd.h>

#include <QDir>
#include <QSettings>
#include <QStringList>
#include <QVariant>
#include <filesystem>
#include <memory>

namespace desktop {

namespace {

std::string WithName(const char* text, std::string_view name) {
    return std::string(text) + " '" + std::string(name) + "'";
}

// The texts of the registry's errors, as the registry class words them.
ERegistryException InvalidDataType(std::string_view name) {
    return ERegistryException(WithName("Invalid data type for", name));
}

QString Text(std::string_view text) {
    // The length is passed along because a string_view need not end in a NUL.
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// The file, positioned at the key's group.
std::unique_ptr<QSettings> OpenAt(const std::string& file, const std::string& group) {
    auto settings = std::make_unique<QSettings>(QString::fromStdString(file), QSettings::IniFormat);
    // An empty group leaves the settings at the top level of the file, where the program's own key
    // keeps its values.
    settings->beginGroup(QString::fromStdString(group));
    return settings;
}

QString FirstConfigDir() {
    // Only the first folder counts; a variable that is unset or holds nothing but colons falls
    // back to /etc/xdg.
    const QStringList folders = qEnvironmentVariable("XDG_CONFIG_DIRS").split(':', Qt::SkipEmptyParts);
    return folders.isEmpty() ? QStringLiteral("/etc/xdg") : folders.first();
}

QString UserConfigHome() {
    const QString home = qEnvironmentVariable("XDG_CONFIG_HOME");
    return home.isEmpty() ? QDir::homePath() + "/.config" : home;
}

// The registry counts a string with its terminating NUL, and a list of
// strings with one after each and one more at the end.
TRegDataInfo InfoOf(const QVariant& value) {
    switch (value.typeId()) {
        case QMetaType::QString:
            // Sizes count UTF-8 bytes, not characters: "abc" gives 3 + 1 = 4.
            return {rdString, static_cast<int32_t>(value.toString().toUtf8().size()) + 1};
        case QMetaType::QStringList: {
            // The 1 is the closing NUL of the list: "ab" and "c" give 1 + 3 + 2 = 6.
            int32_t size = 1;
            for (const QString& item : value.toStringList()) size += item.toUtf8().size() + 1;
            return {rdMultiString, size};
        }
        case QMetaType::QByteArray:
            return {rdBinary, static_cast<int32_t>(value.toByteArray().size())};
        case QMetaType::Int:
        case QMetaType::UInt:
            return {rdInteger, 4};
        default:
            return {rdUnknown, 0};
    }
}

// The folder a new file would be created in, or the first of its parents
// that exists.
std::filesystem::path NearestExisting(std::filesystem::path path) {
    // With an error code, a path that cannot be examined counts as missing instead of throwing,
    // and the climb goes on. It ends at the root, which has no relative part left.
    std::error_code error;
    while (!std::filesystem::exists(path, error) && path.has_relative_path()) path = path.parent_path();
    return path;
}

}  // namespace

ERegistryException FailedToSetData(std::string_view name) {
    return ERegistryException(WithName("Failed to set data for", name));
}

std::string SettingsFolder(TSettingsScope scope) {
    const QString folder = scope == TSettingsScope::CurrentUser ? UserConfigHome() : FirstConfigDir();
    return QDir::cleanPath(folder).toStdString();
}

TSettingsKey::TSettingsKey(TSettingsScope scope, std::string_view path) {
    // Skipping empty parts is what allows the leading "\". "\Software\A\B\C\D" maps to the file
    // "A/B.conf" in the scope's folder and the group "C/D", as QSettings separates groups with
    // "/".
    const QStringList keys = Text(path).split('\\', Qt::SkipEmptyParts);
    if (keys.size() < 3 || keys[0].compare("Software", Qt::CaseInsensitive) != 0) return;
    file_ = SettingsFolder(scope) + "/" + (keys[1] + "/" + keys[2] + ".conf").toStdString();
    group_ = keys.mid(3).join('/').toStdString();
}

bool TSettingsKey::Exists() const {
    if (!Mapped() || !std::filesystem::exists(file_)) return false;
    // The program's own key counts as existing as soon as its file does, without a look at its
    // contents.
    if (group_.empty()) return true;
    const std::unique_ptr<QSettings> settings = OpenAt(file_, group_);
    return !settings->childKeys().isEmpty() || !settings->childGroups().isEmpty();
}

bool TSettingsKey::Readable() const {
    return Mapped() && access(file_.c_str(), R_OK) == 0;
}

bool TSettingsKey::Writable() const {
    if (!Mapped()) return false;
    const std::filesystem::path place = NearestExisting(file_);
    // An existing file must itself be writable; for a missing one, the nearest existing folder
    // must allow both writing and searching, which creating an entry in it takes.
    return place == file_ ? access(file_.c_str(), W_OK) == 0 : access(place.c_str(), W_OK | X_OK) == 0;
}

std::optional<TRegDataInfo> TSettingsKey::DataInfo(std::string_view name) const {
    if (!Readable()) return std::nullopt;
    const QVariant value = OpenAt(file_, group_)->value(Text(name));
    if (!value.isValid()) return std::nullopt;
    // The caller gets the kind and size of a value that is not a string too, which is how
    // ReadString can refuse it.
    return InfoOf(value);
}

std::string TSettingsKey::ReadString(std::string_view name) const {
    const std::optional<TRegDataInfo> info = DataInfo(name);
    if (!info) return {};
    // Whatever its size, a value of another kind is not read as text.
    if (info->RegData != rdString && info->RegData != rdExpandString) throw InvalidDataType(name);
    const std::string text = OpenAt(file_, group_)->value(Text(name)).toString().toStdString();
    // The registry hands back a string up to its first NUL.
    return text.substr(0, text.find('\0'));
}

void TSettingsKey::WriteString(std::string_view name, std::string_view value) const {
    if (!Mapped()) throw FailedToSetData(name);
    const std::unique_ptr<QSettings> settings = OpenAt(file_, group_);
    settings->setValue(Text(name), Text(value));
    // setValue only changes the settings in memory; sync writes them out, so the status tells
    // about the file only after it.
    settings->sync();
    if (settings->status() != QSettings::NoError) throw FailedToSetData(name);
}

bool TSettingsKey::DeleteValue(std::string_view name) const {
    if (!Writable()) return false;
    const std::unique_ptr<QSettings> settings = OpenAt(file_, group_);
    settings->remove(Text(name));
    settings->sync();
    // Removing a value that is not there is no error, so it also returns true.
    return settings->status() == QSettings::NoError;
}

bool TSettingsKey::Delete() const {
    if (!Exists()) return false;
    // Opened at the top level rather than through OpenAt, because remove takes the group's full
    // name from there and drops its subgroups with it.
    QSettings settings(QString::fromStdString(file_), QSettings::IniFormat);
    if (group_.empty())
        settings.clear();
    else
        settings.remove(QString::fromStdString(group_));
    settings.sync();
    return settings.status() == QSettings::NoError;
}

}  // namespace desktop
