#pragma once
// The program's registry class: opens a key with the rights it is given, and
// falls back to smaller read rights where full reading is not allowed, then
// reads and writes string values of it. The keys live in the settings store
// (platform/desktop/settings_store.h), this user's or the machine's.
//
// An object has at most one key open at a time; opening another closes it.
// Only strings are read and written: no other kind of value is used by the
// program.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/desktop/settings_store.h"

namespace holvane {

// The registry's access rights, as masks.
inline constexpr uint32_t KEY_QUERY_VALUE = 0x0001;
inline constexpr uint32_t KEY_SET_VALUE = 0x0002;
inline constexpr uint32_t KEY_CREATE_SUB_KEY = 0x0004;
inline constexpr uint32_t KEY_READ = 0x20019;
// Standard read rights with querying values and listing keys.
inline constexpr uint32_t KEY_READ_AND_ENUMERATE = 0x20009;
inline constexpr uint32_t KEY_ALL_ACCESS = 0xF003F;

class TAltRegistry {
public:
    // This user's settings, full access.
    TAltRegistry() = default;
    ~TAltRegistry() { CloseKey(); }
    TAltRegistry(const TAltRegistry&) = delete;
    TAltRegistry& operator=(const TAltRegistry&) = delete;

    void CloseKey();
    // Closes the current key when the root changes.
    void SetRootKey(desktop::TSettingsScope root);
    desktop::TSettingsScope RootKey() const { return root_; }
    const std::string& CurrentPath() const { return currentPath_; }
    uint32_t Access() const { return access_; }

    // A key beginning with "\" is taken from the root, any other from the
    // current key when one is open. With CanCreate a missing key is created
    // (it holds a place once a value is written to it). Opening needs the
    // object's access rights; on success the key becomes the current one.
    bool OpenKey(std::string_view key, bool canCreate);
    // Opens an existing key with the largest of the read rights that is
    // granted, which then becomes the object's access.
    bool OpenKeyReadOnly(std::string_view key);

    // Kind and size of a value of the current key; false when it does not exist.
    bool GetDataInfo(std::string_view name, desktop::TRegDataInfo& info) const;
    // The size of the value, -1 when it does not exist.
    int32_t GetDataSize(std::string_view name) const;

    // ERegistryException "Failed to set data for '%s'" when it cannot be written.
    void WriteString(std::string_view name, std::string_view value);
    // Empty when the value does not exist; ERegistryException "Invalid data
    // type for '%s'" when it is not a string.
    std::string ReadString(std::string_view name) const;

    // Removes a key (taken as OpenKey takes it) with all its values and keys;
    // false when it does not exist or cannot be removed.
    bool DeleteKey(std::string_view key);

private:
    // The full path a key name stands for, without a leading "\".
    std::string Resolve(std::string_view key) const;
    bool Open(const std::string& path, uint32_t access, bool canCreate);

    desktop::TSettingsScope root_ = desktop::TSettingsScope::CurrentUser;
    std::optional<desktop::TSettingsKey> current_;
    std::string currentPath_;
    uint32_t access_ = KEY_ALL_ACCESS;
};

}  // namespace holvane
