/*
 * Reads and writes one named text on two paths chosen by InTable: program settings for the two
 * sections, a row of the live table for psTable. Each table path first calls FindRow, and the
 * field access that follows relies on the position it leaves. Load and Clear set the value without
 * touching the modified flag; SetValue raises it and a posted row lowers it. Engine errors while
 * writing or deleting a row become a notice and a False result.
 */
#include "app/records/preferences/preference_record.h"

#include "app/records/data/database_schema.h"
#include "app/records/record_messages.h"
#include "app/records/user_notices.h"
#include "engine/components/table_component.h"
#include "engine/foundation/core/engine_error.h"
#include "platform/dataset/fields/field.h"
#include "platform/desktop/program_settings.h"
#include "platform/desktop/settings_store.h"

namespace holvane {

namespace {

constexpr std::string_view kPreferID = "PreferID";
constexpr std::string_view kPreferValue = "PreferValue";

// The table on the row of that name, found on the primary index as the
// table stands now: another program may have added or removed it since this
// one last looked. False leaves the table where it was.
bool FindRow(zeltra::TZELTRATable& table, const std::string& name) {
    table.SetIndexName("");
    table.Refresh();
    return table.FindKey({dataset::Variant(name)});
}

// Empty text is stored as null, and Load turns null back into empty text, so callers see one
// value.
void SetText(dataset::TField& field, const std::string& text) {
    if (text.empty())
        field.Clear();
    else
        field.SetAsString(text);
}

std::string EngineErrorText(const zeltra::EZELTRAEngineError& error) {
    return std::to_string(error.ErrorCode) + " - " + error.what();
}

}  // namespace

TPreferenceRecClass::TPreferenceRecClass() {
    Clear();
    // Needed although storage_ already starts with this value: section_ is filled only by
    // SetStorage.
    SetStorage(psInitialization);
    SetRecordDesc("Preferences");
    SetDataSetName("tblPreferences");
}

void TPreferenceRecClass::SetStorage(TPreferenceStorage kind) {
    storage_ = kind;
    section_ = kind == psFolders ? "Folders" : "Initialization";
}

void TPreferenceRecClass::SetValue(std::string value) {
    // Compared before the move below. The flag is not lowered here: "0" to "1" and back to "0"
    // still ends modified.
    if (value != value_) SetModifiedFlag(true);
    value_ = std::move(value);
}

void TPreferenceRecClass::Clear() {
    value_.clear();
}

bool TPreferenceRecClass::Load() {
    if (!InTable()) {
        std::string found;
        try {
            found = desktop::ReadProgramSetting(section_, name_);
        } catch (const desktop::ERegistryException&) {
            // A value stored in another form than text is no value of the
            // program's: the preference's default stands, as for a missing one.
        }
        if (found.empty()) return false;
        value_ = std::move(found);
        return true;
    }
    // Unlike a setting, a missing row leaves the value empty, because it is cleared before the
    // search.
    Clear();
    zeltra::TZELTRATable& table = *LiveTable();
    if (!FindRow(table, name_)) return false;
    const dataset::TField& value = table.FieldByName(kPreferValue);
    const dataset::TField& holder = table.FieldByName(kLockedByField);
    value_ = value.IsNull() ? "" : value.AsString();
    SetLockedBy(holder.IsNull() ? "" : holder.AsString());
    return true;
}

bool TPreferenceRecClass::Save(const std::string& user) {
    if (!InTable()) {
        desktop::WriteProgramSetting(section_, name_, value_);
        return true;
    }
    zeltra::TZELTRATable& table = *LiveTable();
    try {
        // A missing row is appended without asking the record base; an existing one is edited only
        // after the base's Save has agreed.
        if (!FindRow(table, name_)) {
            table.Append();
            table.FieldByName(kPreferID).SetAsString(name_);
        } else {
            if (!TSQLRecClass::Save(user)) return false;
            table.Edit();
        }
        SetText(table.FieldByName(kPreferValue), value_);
        // Goes out in the same post as the value, so a saved row is left unlocked.
        table.FieldByName(kLockedByField).Clear();
        table.Post();
        // Reached only after Post succeeds, so a failed save leaves the change marked for another
        // try.
        SetModifiedFlag(false);
        return true;
    } catch (const zeltra::EZELTRAEngineError& error) {
        table.Cancel();
        ShowNotice(std::string(msg::kSaveError),
                   std::string("The following error occurred saving the preference: ") + error.what() +
                       std::string(msg::kParagraph) + "The record was NOT saved.",
                   TNoticeKind::Warning);
        return false;
    }
}

bool TPreferenceRecClass::Delete(const std::string&) {
    if (!InTable()) return desktop::DeleteProgramSetting(section_, name_);
    zeltra::TZELTRATable& table = *LiveTable();
    // A missing row gives False without a notice; an engine failure shows one.
    if (!FindRow(table, name_)) return false;
    try {
        table.Delete();
    } catch (const zeltra::EZELTRAEngineError& error) {
        ShowNotice("Delete error",
                   "The following error occurred deleting the " + RecordDesc() +
                       " record: " + std::string(msg::kParagraph) + EngineErrorText(error) + ".",
                   TNoticeKind::Warning);
        return false;
    }
    // Comes after the row is gone, so a failed delete keeps the value in the record.
    Clear();
    return true;
}

bool TPreferenceRecClass::Lock(const std::string& user) {
    if (!InTable()) return true;
    if (FindRow(*LiveTable(), name_)) return TSQLRecClass::Lock(user);
    // No row exists to carry the lock, so the holder is noted in this record alone.
    SetLockedBy(user);
    return true;
}

bool TPreferenceRecClass::Unlock(const std::string& user) {
    if (!InTable()) return true;
    if (FindRow(*LiveTable(), name_)) return TSQLRecClass::Unlock(user);
    SetLockedBy("");
    return true;
}

}  // namespace holvane
