/*
 * Loads, saves, deletes and restores one band row keyed by policy and starting month. The object
 * holds two starts: startMonths_ is the value being edited, LoadedStartMonths the one the row is
 * stored under. Load and Restore search by the first, while RowKey gives the second, which also
 * decides whether a save expects an existing row. The setters raise the modified flag without
 * taking the base's lock, and Save does nothing while the flag is down. Assigning a public field
 * such as EarnedHours does not raise it.
 */
#include "app/records/benefits/benefit_detail_record.h"

#include "app/records/record_errors.h"
#include "app/records/table_state_guards.h"
#include "app/records/user_notices.h"
#include "engine/components/at_scope_end.h"
#include "engine/components/table_component.h"
#include "engine/foundation/core/engine_error.h"
#include "platform/dataset/fields/field.h"

namespace holvane {

namespace {

// The order of the values is policy, then start. The start is narrowed to 16 bits, so it must lie
// within -32768 to 32767.
TRecordKey BandKey(int32_t policyID, int32_t startMonths) {
    return {dataset::Variant(policyID), dataset::Variant(static_cast<int16_t>(startMonths))};
}

}  // namespace

TBenefitDetailRecClass::TBenefitDetailRecClass() {
    Clear();
    SetRecordDesc("Benefit Policy Detail");
    SetDataSetName("tblBenefitDetail");
}

// Assigns the members directly, since the setters would raise the modified flag again. PolicyID
// and startMonths_ must survive, because Load clears first and then searches by them.
void TBenefitDetailRecClass::Clear() {
    TSQLRecClass::Clear();
    LoadedStartMonths = kNotStored;
    endMonths_ = 0;
    EarnedHours = 0;
    CarryOverHours = 0;
    MaximumHours = 0;
    displayStartPeriod_ = "M";
    displayEndPeriod_ = "Y";
    DisplayEarnedPeriod = "Y";
    DisplayEarnedHours = 0;
}

// Uses the stored start, not the edited one: a band loaded at 12 and changed to 24 still has its
// row under 12.
TRecordKey TBenefitDetailRecClass::RowKey() const {
    return BandKey(PolicyID, LoadedStartMonths);
}

std::string TBenefitDetailRecClass::MoveErrorText(const zeltra::EZELTRAEngineError& error) const {
    return error.what();
}

// Setting the value it already has leaves the band unmodified, so a later save is skipped. This
// holds for the other setters too.
void TBenefitDetailRecClass::SetStartMonths(int32_t value) {
    if (value != startMonths_) SetModifiedFlag(true);
    startMonths_ = value;
}

void TBenefitDetailRecClass::SetEndMonths(int32_t value) {
    if (value != endMonths_) SetModifiedFlag(true);
    endMonths_ = value;
}

void TBenefitDetailRecClass::SetDisplayStartPeriod(const std::string& value) {
    if (value != displayStartPeriod_) SetModifiedFlag(true);
    displayStartPeriod_ = value;
}

void TBenefitDetailRecClass::SetDisplayEndPeriod(const std::string& value) {
    if (value != displayEndPeriod_) SetModifiedFlag(true);
    displayEndPeriod_ = value;
}

// Both steps are needed: without the flag Save would return at once and the band would not be
// appended.
void TBenefitDetailRecClass::MarkForRewrite() {
    LoadedStartMonths = kNotStored;
    SetModifiedFlag(true);
}

// When the row is missing, the error leaves the object with default values but with the key it was
// asked for.
void TBenefitDetailRecClass::Load() {
    Clear();
    zeltra::TZELTRATable& live = *LiveTable();
    if (!FindOnPrimary(live, BandKey(PolicyID, startMonths_)))
        throw ERecNotFoundError("Could not locate the " + RecordDesc() + " record for PolicyID " +
                                std::to_string(PolicyID) + " and Start Months " +
                                std::to_string(startMonths_));
    // Set only once the row is found; from here on the band counts as stored.
    LoadedStartMonths = startMonths_;
    // The members are filled directly, so a freshly loaded band is unmodified.
    endMonths_ = live.FieldByName("EndMonths").AsInteger();
    EarnedHours = static_cast<float>(live.FieldByName("EarnedHours").AsFloat());
    CarryOverHours = static_cast<float>(live.FieldByName("CarryOverHours").AsFloat());
    MaximumHours = static_cast<float>(live.FieldByName("MaximumHours").AsFloat());
    displayStartPeriod_ = live.FieldByName("DisplayStartPeriod").AsString();
    displayEndPeriod_ = live.FieldByName("DisplayEndPeriod").AsString();
    DisplayEarnedPeriod = live.FieldByName("DisplayEarnedPeriod").AsString();
    DisplayEarnedHours = static_cast<float>(live.FieldByName("DisplayEarnedHours").AsFloat());
}

bool TBenefitDetailRecClass::Save(const std::string& user) {
    if (!Modified()) return true;
    zeltra::TZELTRATable& live = *LiveTable();
    TPendingChangeGuard pending(live);
    // Declared before the try so that the normal cursor comes back on each way out, the early
    // return and the error return included.
    const zeltra::TAtScopeEnd normalCursor([] { RecordsUi().SetBusyCursor(false); });
    try {
        if (!OpenRowForSave(user, LoadedStartMonths != kNotStored, true)) return false;
        // The policy is written only into a new row; an existing row keeps its own. StartMonths is
        // written in both cases, which is how a band moved from 12 to 24 gets its new key.
        if (live.State() == dataset::TDataSetState::dsInsert)
            live.FieldByName("PolicyID").SetAsInteger(PolicyID);
        live.FieldByName("StartMonths").SetAsInteger(startMonths_);
        live.FieldByName("EndMonths").SetAsInteger(endMonths_);
        live.FieldByName("EarnedHours").SetAsFloat(EarnedHours);
        live.FieldByName("CarryOverHours").SetAsFloat(CarryOverHours);
        live.FieldByName("MaximumHours").SetAsFloat(MaximumHours);
        live.FieldByName("DisplayStartPeriod").SetAsString(displayStartPeriod_);
        live.FieldByName("DisplayEndPeriod").SetAsString(displayEndPeriod_);
        live.FieldByName("DisplayEarnedPeriod").SetAsString(DisplayEarnedPeriod);
        live.FieldByName("DisplayEarnedHours").SetAsFloat(DisplayEarnedHours);
        // An engine error here or in the assignments above gives a warning and False, and the
        // modified flag stays up, so the save can be tried again.
        live.Post();
    } catch (const zeltra::EZELTRAEngineError& error) {
        ShowRecordWarning(" save error", "The following error occurred saving the " + RecordDesc() +
                                             " record: \r\r" + EngineErrorText(error) +
                                             "\r\rThe record was NOT saved.");
        return false;
    }
    // Passing False only lowers the flag; the base locks on True alone.
    SetModified(false);
    return true;
}

bool TBenefitDetailRecClass::Delete(const std::string& user) {
    // A band that was not stored has no row to move, so emptying the object is the whole deletion
    // and counts as success.
    if (LoadedStartMonths == kNotStored) {
        Clear();
        PolicyID = 0;
        return true;
    }
    // A missing row is raised as an error, whereas a move that fails with False is passed back as
    // False.
    if (!FindLiveRow())
        throw ERecDeleteFailedError("Could not locate " + RecordDesc() + " record for Policy ID " +
                                    std::to_string(PolicyID) + " and Start Months " +
                                    std::to_string(LoadedStartMonths) + ".");
    // A duplicate passes on: the policy's deletion reports it.
    if (!MoveRow(TRowMove::ToTwin, user)) return false;
    // Done only after a successful move, so a failed delete leaves the object with its key and
    // values.
    Forget();
    return true;
}

bool TBenefitDetailRecClass::Restore(const std::string& user) {
    zeltra::TZELTRATable& twin = *TwinTable();
    // Searches by startMonths_, not LoadedStartMonths, so the caller sets PolicyID and StartMonths
    // before restoring.
    if (!FindOnPrimary(twin, BandKey(PolicyID, startMonths_)))
        throw ERecRestoreFailedError("Could not locate " + RecordDesc() + " record for Policy ID " +
                                     std::to_string(PolicyID) + " and Start Months " +
                                     std::to_string(startMonths_) + ".");
    // Delete hands over no such handler. Here a duplicate means the live table has a band under
    // this key again, and the user is told so with the policy's name, which the caller must have
    // filled in.
    const auto alreadyThere = [this] {
        ShowRecordWarning(" restore error",
                          "The " + PolicyName + " " + RecordDesc() +
                              " record has already been re-created.  This record can not be "
                              "restored.");
        return false;
    };
    if (!MoveRow(TRowMove::FromTwin, user, {.OnDuplicate = alreadyThere})) return false;
    Forget();
    return true;
}

// Clear keeps the key, so it is dropped here. The start becomes -1 because 0 is a real starting
// month, that of a band from the first day of service.
void TBenefitDetailRecClass::Forget() {
    Clear();
    PolicyID = 0;
    startMonths_ = kNotStored;
}

}  // namespace holvane
