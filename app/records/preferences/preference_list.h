#pragma once
// The preferences the program loads at start-up, each with its place and the
// default that stands while nothing is stored. A default loaded is marked
// modified, so the next save writes it to its place.
//
// Prefer rows are shared by every copy of the program: they are changed only
// while this user holds all their row locks (LockAll), taken in one
// transaction, so a second copy editing preferences at the same time is
// refused as a whole and leaves no row locked.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "app/records/preferences/preference_record.h"

namespace holvane {

class TPreferenceListClass {
public:
    void Clear() { items_.clear(); }
    // Every preference of the program in its order, loaded or defaulted;
    // always True.
    bool LoadAll();

    // The value of a loaded preference; std::invalid_argument for a name
    // LoadAll does not load.
    const std::string& GetValue(std::string_view name) const;
    bool SetValue(std::string_view name, std::string value);
    const TPreferenceRecClass& Preference(std::string_view name) const;
    std::size_t Count() const { return items_.size(); }

    // Saves every modified preference with CurrentUser, in list order; the
    // first failure ends with False.
    bool SaveAll();
    // The same for the settings alone: they take no lock, so they are saved
    // also while the Prefer rows cannot be.
    bool SaveSettingsOnly();
    // Locks every Prefer row for User in one transaction on the main
    // database (unless one runs already); the first refusal rolls back the
    // locks this call took and ends with False.
    bool LockAll(const std::string& user);
    // Unlocks the rows User holds, in one transaction as LockAll.
    bool UnlockAll(const std::string& user);

private:
    TPreferenceRecClass& Find(std::string_view name) const;
    // Saves the modified preferences Choose accepts.
    template <typename Choose>
    bool SaveModified(Choose choose);
    // Runs Step on every preference Choose accepts inside the transaction;
    // False as soon as one fails.
    template <typename Choose, typename Step>
    bool InTransaction(Choose choose, Step step);

    std::vector<std::unique_ptr<TPreferenceRecClass>> items_;
};

}  // namespace holvane
