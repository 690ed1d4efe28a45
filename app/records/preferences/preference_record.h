#pragma once
// One preference: a named text value kept in one of three places. A user's
// display settings live in the settings section "Initialization", folders in
// "Folders"; both are read as this user stored them first, then as the
// machine holds them, and written for this user, without locks. Settings the
// whole organisation shares live in table Prefer (PreferID = Name,
// PreferValue = Value); changing one takes the row lock of the record base
// on its LockedBy column.
#include <cstdint>
#include <string>

#include "app/records/base/record_base.h"

namespace holvane {

enum TPreferenceStorage : uint8_t { psInitialization = 0, psFolders = 1, psTable = 2 };

class TPreferenceRecClass : public TSQLRecClass {
public:
    TPreferenceRecClass();

    const std::string& Section() const { return section_; }
    const std::string& Name() const { return name_; }
    void SetName(std::string name) { name_ = std::move(name); }
    TPreferenceStorage Storage() const { return storage_; }
    // Chooses the section as well: "Folders" for psFolders, else "Initialization".
    void SetStorage(TPreferenceStorage kind);
    const std::string& Value() const { return value_; }
    // A different value marks the preference modified; no lock is taken.
    void SetValue(std::string value);

    // Empties the value only: the lock state stays as the row last showed it.
    void Clear() override;
    // True when a value was found: a non-empty setting, or the Prefer row
    // (also with an empty value). Not found leaves a setting's value as it was.
    bool Load();
    bool Save(const std::string& user) override;
    // A Prefer row is deleted for good, without a deleted twin.
    bool Delete(const std::string& user) override;
    // Only Prefer rows take locks; a row not there yet counts as locked or
    // unlocked by User.
    bool Lock(const std::string& user) override;
    bool Unlock(const std::string& user) override;

private:
    bool InTable() const { return storage_ == psTable; }

    std::string section_;
    std::string name_;
    TPreferenceStorage storage_ = psInitialization;
    std::string value_;
};

}  // namespace holvane
