#pragma once
// The registry of the program, kept in INI files through QSettings.
//
// Two scopes stand for the registry's two roots: this user's settings in
// $XDG_CONFIG_HOME (else ~/.config) and the machine's in the first folder of
// $XDG_CONFIG_DIRS (else /etc/xdg); tests point both variables at fresh
// folders. A key path "Software\<maker>\<program>\<key>\..." lives in the file
// "<maker>/<program>.conf" of its scope, its keys below the program's key as
// the file's groups; no other key paths exist here.
//
// Invariants:
// - Every call reads the file as it is on disk now, and a write has reached
//   the file before it returns (or raised): two copies of the program never
//   work on each other's stale settings.
// - Values are written as strings only. A value the file holds in another
//   form (a typed "@Variant(...)" value, or a list, as QSettings reads an
//   unquoted comma) never reads as a string: the caller gets its kind, not a
//   guess at its text.
// - A key has no place of its own in an INI file: it exists while it holds a
//   value or a key with one, and creating a key only checks that the scope
//   may be written.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/rtl/exceptions.h"

namespace desktop {

enum class TSettingsScope { CurrentUser, LocalMachine };

// The kinds of data a value holds, numbered as the registry numbers them.
enum TRegDataType : int32_t {
    rdUnknown = 0,
    rdString = 1,
    rdExpandString = 2,
    rdBinary = 3,
    rdInteger = 4,
    rdMultiString = 7,
};

struct TRegDataInfo {
    TRegDataType RegData = rdUnknown;
    // Bytes of the value as the registry counts them: a string with its terminator.
    int32_t DataSize = 0;
};

// A failed read or write of a value, or a value of the wrong kind.
class ERegistryException : public rtl::Exception {
public:
    using rtl::Exception::Exception;
};

// "Failed to set data for '%s'" with the value's name.
ERegistryException FailedToSetData(std::string_view name);

// The folder that holds a scope's settings files.
std::string SettingsFolder(TSettingsScope scope);

// One key of one scope, named by its path with "\" between the keys (a
// leading "\" is allowed). Value names and values are UTF-8, as the native
// paths stored among them are.
class TSettingsKey {
public:
    TSettingsKey(TSettingsScope scope, std::string_view path);

    // The path names a key under "Software\<maker>\<program>".
    bool Mapped() const { return !file_.empty(); }
    // The key holds a value or a key with one.
    bool Exists() const;
    bool Readable() const;
    // The scope's file may be written, or created where it is missing.
    bool Writable() const;

    std::optional<TRegDataInfo> DataInfo(std::string_view name) const;
    // Empty when the value does not exist; ERegistryException "Invalid data
    // type for '%s'" when it is not a string, "Failed to get data for '%s'"
    // when the file cannot be read.
    std::string ReadString(std::string_view name) const;
    // ERegistryException "Failed to set data for '%s'" when the value does
    // not reach the file.
    void WriteString(std::string_view name, std::string_view value) const;
    // Removes one value; false when the file could not be written.
    bool DeleteValue(std::string_view name) const;
    // Removes the key with all its values and keys; false when it did not
    // exist or the file could not be written.
    bool Delete() const;

private:
    std::string file_;   // empty when the path is not mapped
    std::string group_;  // "" for the program's own key
};

}  // namespace desktop
