/*
 * Keeps the start-up preferences as one ordered list of records, filled from a fixed table of
 * names, places and defaults and searched by name. LoadAll must run before values are read or set,
 * because Find throws for a name not in the list. Both saves go through SaveModified and differ
 * only in the filter they pass. Both lock calls go through InTransaction, which commits a full
 * pass or leaves at the first refusal. SaveModified opens no transaction of its own, so it does
 * not undo items written before a failure.
 */
#include "app/records/preferences/preference_list.h"

#include <stdexcept>

#include "app/records/data/table_registry.h"
#include "app/records/base/transaction_guard.h"
#include "app/ui/application_globals.h"
#include "app/ui/common/screen_scaling.h"
#include "engine/components/table_component.h"

namespace holvane {

namespace {

struct TPreferenceDefault {
    std::string_view Name;
    TPreferenceStorage Storage;
    std::string_view Default;
};

// In load order. The defaults of "DefaultHours" and "FontSettings" depend on
// the run (below).
constexpr TPreferenceDefault kPreferences[] = {
    {"HourFormat", psInitialization, "#,##0.0"},
    {"EmpDisplay", psInitialization, "0"},
    {"RecordTime", psTable, "0"},
    {"DefaultHours", psInitialization, ""},
    {"EmpDaysPast", psTable, "0"},
    {"ListOrder", psInitialization, "0"},
    {"UserMonth", psTable, "1"},
    {"UserDay", psTable, "1"},
    {"ShowButtonBorder", psInitialization, "1"},
    {"ToolBar", psInitialization, "3"},
    {"FontSettings", psInitialization, ""},
    {"StartupState", psInitialization, "0"},
    {"Printer", psInitialization, "0"},
    {"AdminSecLevel", psTable, "2047"},
    {"ManagerSecLevel", psTable, "23"},
    {"EmpSecLevel", psTable, "3"},
};

// True for psFolders too: whatever lives outside table Prefer.
bool IsSetting(const TPreferenceRecClass& preference) {
    return preference.Storage() != psTable;
}

}  // namespace

bool TPreferenceListClass::LoadAll() {
    Clear();
    for (const TPreferenceDefault& entry : kPreferences) {
        auto preference = std::make_unique<TPreferenceRecClass>();
        preference->SetName(std::string(entry.Name));
        preference->SetStorage(entry.Storage);
        // A Prefer row with an empty value counts as found and keeps it; an empty setting counts
        // as missing and gets the default.
        if (!preference->Load()) {
            // GetValue below searches the items pushed so far, so "RecordTime" must stand before
            // "DefaultHours" in the table or the load would throw.
            std::string fallback(entry.Default);
            // A new entry is a day's worth: 8 hours, or 1 where time is kept in days.
            if (entry.Name == "DefaultHours") fallback = GetValue("RecordTime") == "0" ? "8" : "1";
            if (entry.Name == "FontSettings") fallback = std::to_string(ScreenDpi);
            preference->SetValue(std::move(fallback));
        }
        items_.push_back(std::move(preference));
    }
    return true;
}

// The reference stays good until Clear or LoadAll empties the list; adding items moves the
// pointers, not the records.
TPreferenceRecClass& TPreferenceListClass::Find(std::string_view name) const {
    for (const auto& item : items_)
        if (item->Name() == name) return *item;
    throw std::invalid_argument("No preference " + std::string(name) + " is loaded");
}

const std::string& TPreferenceListClass::GetValue(std::string_view name) const {
    return Find(name).Value();
}

bool TPreferenceListClass::SetValue(std::string_view name, std::string value) {
    Find(name).SetValue(std::move(value));
    return true;
}

const TPreferenceRecClass& TPreferenceListClass::Preference(std::string_view name) const {
    return Find(name);
}

template <typename Choose>
bool TPreferenceListClass::SaveModified(Choose choose) {
    // Save is reached only by items both modified and chosen; a list with none gives True.
    for (const auto& item : items_)
        if (item->Modified() && choose(*item) && !item->Save(CurrentUser)) return false;
    return true;
}

bool TPreferenceListClass::SaveAll() {
    return SaveModified([](const TPreferenceRecClass&) { return true; });
}

bool TPreferenceListClass::SaveSettingsOnly() {
    return SaveModified(IsSetting);
}

template <typename Choose, typename Step>
bool TPreferenceListClass::InTransaction(Choose choose, Step step) {
    const zeltra::TZELTRATable* table = FindTableComponent("tblPreferences");
    TTransactionGuard transaction(table != nullptr ? table->Database() : nullptr, nullptr);
    for (const auto& item : items_)
        if (choose(*item) && !step(*item)) return false;  // the guard rolls back
    transaction.Commit();
    return true;
}

// Settings pass through as well, since their Lock returns True at once.
bool TPreferenceListClass::LockAll(const std::string& user) {
    return InTransaction([](const TPreferenceRecClass&) { return true; },
                         [&](TPreferenceRecClass& preference) { return preference.Lock(user); });
}

// The filter looks at the holder noted in the record, not in the row, so a preference locked while
// its row was missing is released too.
bool TPreferenceListClass::UnlockAll(const std::string& user) {
    return InTransaction([&](const TPreferenceRecClass& preference) { return preference.LockedBy() == user; },
                         [&](TPreferenceRecClass& preference) { return preference.Unlock(user); });
}

}  // namespace holvane
