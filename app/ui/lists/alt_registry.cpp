/*
 * Keeps one settings key current and sends value reads, writes and queries to it. Key names pass
 * through Resolve first, so a relative name means something different once another key is open.
 * Open tests the rights before it replaces the current key, and access_ then decides whether
 * WriteString may write.
 */
#include "app/ui/lists/alt_registry.h"

namespace holvane {

namespace {

// Rights that change a key need the settings file to be writable.
bool Writes(uint32_t access) {
    // KEY_ALL_ACCESS (0xF003F) contains both bits; KEY_READ (0x20019) contains neither, so opening
    // with it does not ask for a writable store.
    return (access & (KEY_SET_VALUE | KEY_CREATE_SUB_KEY)) != 0;
}

}  // namespace

void TAltRegistry::CloseKey() {
    current_.reset();
    currentPath_.clear();
}

void TAltRegistry::SetRootKey(desktop::TSettingsScope root) {
    if (root == root_) return;
    root_ = root;
    CloseKey();
}

std::string TAltRegistry::Resolve(std::string_view key) const {
    // With "A" open, "B" gives "A\B", "\B" gives "B", and an empty name gives "A" itself.
    if (key.starts_with('\\')) return std::string(key.substr(1));
    if (!current_) return std::string(key);
    if (key.empty()) return currentPath_;
    return currentPath_ + "\\" + std::string(key);
}

bool TAltRegistry::Open(const std::string& path, uint32_t access, bool canCreate) {
    desktop::TSettingsKey key(root_, path);
    const bool opens =
        canCreate ? key.Writable() : key.Exists() && key.Readable() && (!Writes(access) || key.Writable());
    // A failed open leaves the previous key current. Past this point CloseKey empties
    // currentPath_, so path must not be a reference to that member; Resolve returns a fresh
    // string.
    if (!opens) return false;
    CloseKey();
    current_ = key;
    currentPath_ = path;
    return true;
}

bool TAltRegistry::OpenKey(std::string_view key, bool canCreate) {
    return Open(Resolve(key), access_, canCreate && !key.empty());
}

bool TAltRegistry::OpenKeyReadOnly(std::string_view key) {
    const std::string path = Resolve(key);
    for (uint32_t access : {KEY_READ, KEY_READ_AND_ENUMERATE, KEY_QUERY_VALUE}) {
        if (Open(path, access, false)) {
            access_ = access;
            return true;
        }
    }
    return false;
}

bool TAltRegistry::GetDataInfo(std::string_view name, desktop::TRegDataInfo& info) const {
    const std::optional<desktop::TRegDataInfo> found = current_ ? current_->DataInfo(name) : std::nullopt;
    if (found) info = *found;
    return found.has_value();
}

int32_t TAltRegistry::GetDataSize(std::string_view name) const {
    desktop::TRegDataInfo info;
    return GetDataInfo(name, info) ? info.DataSize : -1;
}

void TAltRegistry::WriteString(std::string_view name, std::string_view value) {
    if (!current_ || !Writes(access_)) throw desktop::FailedToSetData(name);
    current_->WriteString(name, value);
}

std::string TAltRegistry::ReadString(std::string_view name) const {
    return current_ ? current_->ReadString(name) : std::string();
}

bool TAltRegistry::DeleteKey(std::string_view key) {
    const std::string path = Resolve(key);
    // The current key is let go before it is deleted, so current_ does not go on standing for a
    // removed key.
    if (current_ && path == currentPath_) CloseKey();
    return desktop::TSettingsKey(root_, path).Delete();
}

}  // namespace holvane
