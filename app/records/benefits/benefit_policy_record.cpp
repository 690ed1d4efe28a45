/*
 * Keeps one benefit policy row in step with its bands of service months and with the employee rows
 * that point at it. The caller sets PolicyID to pick the row; the other fields are a copy in
 * memory that Load fills and WriteRow puts back. Save, RunDelete and ChangeLock each open a
 * transaction guard and commit as their last database step, so an early return or an exception
 * leaves the work uncommitted. After a successful deletion or restore the object is emptied and
 * PolicyID is 0, so it must be aimed at a row again before it is reused.
 */
#include "app/records/benefits/benefit_policy_record.h"

#include <optional>

#include "app/records/benefits/emp_benefit_policy_record.h"
#include "app/records/base/key_allocation.h"
#include "app/records/benefits/reason_lookup.h"
#include "app/records/benefits/reason_record.h"
#include "app/records/record_errors.h"
#include "app/records/base/scratch_query.h"
#include "app/records/base/statement_text.h"
#include "app/records/data/table_registry.h"
#include "app/records/table_state_guards.h"
#include "app/records/base/transaction_guard.h"
#include "app/records/user_notices.h"
#include "engine/components/at_scope_end.h"
#include "engine/components/query_component.h"
#include "engine/components/table_component.h"
#include "engine/foundation/core/engine_error.h"
#include "platform/dataset/fields/field.h"

namespace holvane {

namespace {

// Save searches the engine's error text for this piece to tell a repeated name from other
// failures. The quote is left open, so an index name that merely begins with PolicyName matches
// too.
constexpr std::string_view kDuplicateNameIndex = "index 'PolicyName";

// Marks the reason as using policies. When its flag was off, its save runs
// the switch-on inside the caller's transaction; the answers are not looked
// at.
void SwitchReasonOn(int32_t reasonID, const std::string& user) {
    TReasonRecClass reason;
    reason.ReasonID = reasonID;
    reason.Load();
    reason.SetPolicyFlag(true);
    reason.Lock(user);
    reason.Save(user);
    reason.Unlock(user);
}

}  // namespace

TBenefitRecClass::TBenefitRecClass() {
    Clear();
    SetRecordDesc("Benefit Policy");
    SetDataSetName("tblBenefit");
}

void TBenefitRecClass::Clear() {
    TSQLRecClass::Clear();
    ClearDetails();
    reasonID_ = 0;
    defaultPolicy_ = false;
    PolicyCount = 0;
    policyName_.clear();
    accrualCode_.clear();
    validateCode_.clear();
    RateIncrease.clear();
}

// Only a different value raises the modified flag, and setting the old value again does not lower
// it: going from 5 to 6 and back to 5 still leaves the record to be saved. The other setters work
// the same way.
void TBenefitRecClass::SetReasonID(int32_t value) {
    if (value != reasonID_) SetModifiedFlag(true);
    reasonID_ = value;
}

void TBenefitRecClass::SetPolicyName(const std::string& value) {
    if (value != policyName_) SetModifiedFlag(true);
    policyName_ = value;
}

void TBenefitRecClass::SetDefaultPolicy(bool value) {
    if (value != defaultPolicy_) SetModifiedFlag(true);
    defaultPolicy_ = value;
}

void TBenefitRecClass::SetAccrualCode(const std::string& value) {
    if (value != accrualCode_) SetModifiedFlag(true);
    accrualCode_ = value;
}

void TBenefitRecClass::SetValidateCode(const std::string& value) {
    if (value != validateCode_) SetModifiedFlag(true);
    validateCode_ = value;
}

// Appends the band as it is, with no check for overlapping or repeated start months. The policy's
// own modified flag is not touched, so Load can build the list without making a freshly read
// policy look changed.
bool TBenefitRecClass::AddDetail(std::unique_ptr<TBenefitDetailRecClass> band) {
    details_.push_back(std::move(band));
    return true;
}

// Save asks this besides the policy's own flag, so editing one band is enough to have the whole
// policy written.
bool TBenefitRecClass::DetailsModified() const {
    for (const auto& band : details_)
        if (band->Modified()) return true;
    return false;
}

// The start counts and the end does not: with bands 0-12 and 12-24, 12 months falls in the second.
// The loop runs on after a hit, so with 0-24 followed by 12-36, month 18 gives the second one. The
// pointer is borrowed from the list and is dead once ClearDetails has run.
const TBenefitDetailRecClass* TBenefitRecClass::FindDetail(int32_t months) const {
    const TBenefitDetailRecClass* found = nullptr;
    for (const auto& band : details_)
        if (band->StartMonths() <= months && months < band->EndMonths()) found = band.get();
    return found;
}

void TBenefitRecClass::Load() {
    Clear();
    // Key 0 means a policy not stored yet, so the caller gets an empty record here and no
    // ERecNotFoundError.
    if (PolicyID == 0) return;
    zeltra::TZELTRATable& live = *LiveTable();
    {
        TTableViewGuard view(live);
        if (!FindLiveRow())
            throw ERecNotFoundError("Could not locate the " + RecordDesc() + " record for PolicyID " +
                                    std::to_string(PolicyID) + ".");
        reasonID_ = live.FieldByName("ReasonID").AsInteger();
        policyName_ = live.FieldByName("PolicyName").AsString();
        defaultPolicy_ = live.FieldByName("DefaultPolicy").AsBoolean();
        accrualCode_ = live.FieldByName("AccrualCode").AsString();
        validateCode_ = live.FieldByName("ValidateCode").AsString();
        RateIncrease = live.FieldByName("RateIncrease").AsString();
        ReadLockedBy();
        // Filtering comes after the last field is read, because it can move the table off the
        // policy's row. The count takes in this policy too: a reason with policies 4 and 7 gives 2
        // for either of them.
        ApplyFilter(live, FilterColumnEquals("ReasonID", reasonID_));
        PolicyCount = live.RecordCount();
    }
    // The reason's only policy is its default, whatever is stored.
    if (PolicyCount == 1) defaultPolicy_ = true;
    if (!LoadDetails()) ClearDetails();
}

// Gathers the start months first and loads the bands only after the view guard has gone, so that
// loading a band cannot disturb the walk over the table. It adds to the list without emptying it;
// Load has cleared it beforehand.
bool TBenefitRecClass::LoadDetails() {
    zeltra::TZELTRATable& bands = *FindTableComponent("tblBenefitDetail");
    std::vector<int32_t> starts;
    {
        TTableViewGuard view(bands);
        bands.SetIndexName("");
        ApplyFilter(bands, FilterColumnEquals("PolicyID", PolicyID));
        for (bands.First(); !bands.Eof(); bands.Next())
            starts.push_back(bands.FieldByName("StartMonths").AsInteger());
    }
    for (const int32_t start : starts) {
        auto band = std::make_unique<TBenefitDetailRecClass>();
        band->PolicyID = PolicyID;
        band->SetStartMonths(start);
        try {
            band->Load();
        } catch (const ERecNotFoundError&) {
            // A band that went missing since the walk ends the loading. The bands added before it
            // are still in the list, which is why Load empties it on False.
            return false;
        }
        AddDetail(std::move(band));
    }
    return true;
}

// Deleting all stored bands first means that changed start months and bands dropped from the list
// need no tracking; an empty list leaves the policy without bands. It relies on the transaction
// opened by Save: on its own, a failure after the delete would lose the old bands.
bool TBenefitRecClass::SaveDetails(const std::string& user) {
    TScratchQuery(*LiveTable()).Exec("Delete from BenefitDetail where PolicyID = " + SqlInteger(PolicyID));
    for (const auto& band : details_) {
        // A new policy has no number until WriteRow has posted its row, so the bands take the key
        // only here.
        band->PolicyID = PolicyID;
        // The stored rows have just been deleted, so a band that was not changed has to be written
        // again as well.
        band->MarkForRewrite();
        if (!band->Save(user)) return false;
    }
    return true;
}

// Expects the live table to be in append or edit state already, with the PolicyID field set for an
// append, as Save arranges it.
void TBenefitRecClass::WriteRow() {
    zeltra::TZELTRATable& live = *LiveTable();
    live.FieldByName("ReasonID").SetAsInteger(reasonID_);
    live.FieldByName("PolicyName").SetAsString(policyName_);
    live.FieldByName("DefaultPolicy").SetAsBoolean(defaultPolicy_);
    live.FieldByName("AccrualCode").SetAsString(accrualCode_);
    live.FieldByName("ValidateCode").SetAsString(validateCode_);
    live.FieldByName("RateIncrease").SetAsString(RateIncrease);
    // Emptied in the same post as the data, so saving the policy also gives up its row lock.
    live.FieldByName("LockedBy").Clear();
    live.Post();
    // Read back after the post because the bands and the default-mark update in Save need the
    // final number.
    PolicyID = live.FieldByName("PolicyID").AsInteger();
}

bool TBenefitRecClass::Save(const std::string& user) {
    if (!Modified() && !DetailsModified()) return true;
    zeltra::TZELTRATable& live = *LiveTable();
    TTransactionGuard transactions(live.Database(), nullptr);
    TTableViewGuard view(live);
    // Guards are destroyed in reverse order, so on an early return the pending append or edit is
    // dealt with before the table's view and the transaction.
    TPendingChangeGuard pending(live);
    const zeltra::TAtScopeEnd normalCursor([] { RecordsUi().SetBusyCursor(false); });
    if (!OpenRowForSave(user, PolicyID != 0, true)) return false;
    // An edited row keeps its key. An append with PolicyID 0 draws the next number, while one with
    // PolicyID 12 is written under 12, so rows that refer to 12 still fit.
    if (live.State() == dataset::TDataSetState::dsInsert)
        live.FieldByName("PolicyID").SetAsInteger(PolicyID == 0 ? GetNextID("Benefit") : PolicyID);
    try {
        // The row goes before the bands, since it settles the PolicyID they are stored under.
        WriteRow();
        if (!SaveDetails(user)) return false;
        // A new default takes the mark from the reason's other policies.
        if (defaultPolicy_)
            TScratchQuery(live).Exec("Update BenefitPolicy set DefaultPolicy = False where ReasonID = " +
                                     SqlInteger(reasonID_) + "   and PolicyID <> " + SqlInteger(PolicyID));
        SwitchReasonOn(reasonID_, user);
        transactions.Commit();
    } catch (const zeltra::EZELTRAEngineError& error) {
        // A repeated name is rolled back and thrown, so the caller can ask for another one. Any
        // other engine error is shown to the user here and answered with False.
        if (std::string_view(error.what()).find(kDuplicateNameIndex) != std::string_view::npos) {
            transactions.Rollback();
            throw EDupPolicyNameError(
                "This Benefit Policy Name has already been used.  Please try another one.");
        }
        ShowRecordWarning(" save error", "The following error occurred saving the " + RecordDesc() +
                                             " record: \r\r" + EngineErrorText(error) +
                                             ".\r\rThe record was NOT saved.");
        return false;
    }
    // Reached only after the commit, so a policy whose save failed still counts as modified and
    // can be saved again.
    SetModified(false);
    return true;
}

bool TBenefitRecClass::Delete(const std::string& user) {
    // The user's own deletion needs the table to itself; a cascaded one runs
    // inside its parent's.
    std::optional<TExclusiveUse> exclusive;
    if (DeletedByTag().empty()) {
        try {
            // The optional is declared outside this block, so the exclusive use lasts until
            // RunDelete has returned.
            exclusive.emplace(*LiveTable());
        } catch (const zeltra::EZELTRAEngineError&) {
            ShowNotice("Record delete needs exclusive access",
                       "Other users are currently working in Holvane.  You must have exclusive access to "
                       "Holvane to delete a Benefit Policy entry.\r\rPlease check with the other users "
                       "and try again later.",
                       TNoticeKind::Warning);
            return false;
        }
    }
    return RunDelete(user);
}

bool TBenefitRecClass::RunDelete(const std::string& user) {
    zeltra::TZELTRATable& live = *LiveTable();
    TTableViewGuard view(live);
    if (!FindLiveRow())
        throw ERecDeleteFailedError("Could not locate " + RecordDesc() + " record for Policy ID " +
                                    std::to_string(PolicyID) + ".");
    // Both databases take part because rows leave the live tables and enter their twins; Save
    // writes live tables only and guards just one.
    TTransactionGuard transactions(live.Database(), TwinTable()->Database());
    TPendingChangeGuard pending(live);
    const std::string failure = "The following error occurred deleting the " + RecordDesc() + " record: \r\r";
    try {
        // Bands, the policy's own row and the employees' rows go in that order. The first step
        // that answers False ends the chain, and the return skips the commit.
        if (!DeleteDetails(user) || !TSQLRecClass::Delete(user) || !DeleteEmployeePolicies(user))
            return false;
        transactions.Commit();
    } catch (const ERecDeleteDuplicateError&) {
        throw ERecDeleteFailedError("You have already deleted a " + RecordDesc() + " record for " +
                                    LookUpReason(live.FieldByName("ReasonID").AsInteger()).Name + " - " +
                                    live.FieldByName("PolicyName").AsString() +
                                    ".  This record cannot be deleted.");
    } catch (const ERecDeleteFailedError& error) {
        throw ERecDeleteFailedError(failure + error.what() + ".");
    } catch (const zeltra::EZELTRAEngineError& error) {
        throw ERecDeleteFailedError(failure + EngineErrorText(error) + ".");
    }
    Clear();
    // Clear keeps the key, so it is reset separately; a Load on this object would now give an
    // empty record.
    PolicyID = 0;
    return true;
}

// Goes by the list in memory and not by the table, so the policy has to be loaded before it is
// deleted, as DeleteTaggedPolicies does.
bool TBenefitRecClass::DeleteDetails(const std::string& user) {
    for (const auto& band : details_) {
        band->SetDeletedByTag(DeletedByTag());
        if (!band->Delete(user)) return false;
    }
    return true;
}

bool TBenefitRecClass::DeleteEmployeePolicies(const std::string& user) {
    TScratchQuery query(*LiveTable());
    zeltra::TZELTRAQuery& rows =
        query.Open("select EmpID, ReasonID from EmpBenefit  where PolicyID = " + SqlInteger(PolicyID));
    TEmpBenefitPolicyRecClass employeePolicy;
    // Policy 12 marks these rows "B12". RestoreEmployeePolicies filters on the same tag, so an
    // employee policy that was deleted by itself is not brought back with this one.
    employeePolicy.SetDeletedByTag(TCascadeTag{TCascadeKind::Benefit, PolicyID}.Text());
    for (rows.First(); !rows.Eof(); rows.Next()) {
        // A successful Delete sets both keys to 0, so the shared object is aimed anew for each
        // row.
        employeePolicy.EmpID = rows.FieldByName("EmpID").AsInteger();
        employeePolicy.ReasonID = rows.FieldByName("ReasonID").AsInteger();
        try {
            // False also comes back when the twin already holds a row for this employee and
            // reason. It travels up to RunDelete, which then leaves without a commit.
            if (!employeePolicy.Lock(user) || !employeePolicy.Delete(user)) return false;
        } catch (const ERecDeleteFailedError& error) {
            ShowRecordWarning(" delete error", error.what());
            return false;
        }
    }
    return true;
}

bool TBenefitRecClass::Restore(const std::string& user) {
    zeltra::TZELTRATable& twin = *TwinTable();
    TTableViewGuard view(twin);
    if (!FindTwinRow())
        throw ERecRestoreFailedError("Could not locate " + RecordDesc() + " record for Policy ID " +
                                     std::to_string(PolicyID) + ".");
    // Copied now because the restore moves the row out of the twin, while the cascade may still
    // ask for the name. The callbacks refer to these locals, so they must not outlive this call.
    const std::string deletedName = twin.FieldByName("PolicyName").AsString();
    const int32_t deletedReason = twin.FieldByName("ReasonID").AsInteger();
    TCascade cascade;
    cascade.Name = [&] { return LookUpReason(deletedReason).Name + " - " + deletedName; };
    cascade.First = [&] {
        TakeDeletedBands(deletedName);
        return RestoreDetails(user);
    };
    cascade.Children = [&] { return RestoreEmployeePolicies(user); };
    if (!RestoreWithCascade(user, cascade)) return false;
    Clear();
    PolicyID = 0;
    return true;
}

// Rebuilds the list from the twin with just the key and the policy's name in each band, which is
// what RestoreDetails needs to have them restore themselves. The keys are collected before any
// restore, since restoring takes rows out of the twin being walked.
void TBenefitRecClass::TakeDeletedBands(const std::string& deletedName) {
    // The bands are found by key, whatever their tag.
    ClearDetails();
    std::vector<int32_t> starts;
    {
        zeltra::TZELTRATable& bandTwin = *FindTableComponent("tblBenefitDetailDelete");
        TTableViewGuard view(bandTwin);
        ApplyFilter(bandTwin, FilterColumnEquals("PolicyID", PolicyID));
        for (bandTwin.First(); !bandTwin.Eof(); bandTwin.Next())
            starts.push_back(bandTwin.FieldByName("StartMonths").AsInteger());
    }
    for (const int32_t start : starts) {
        auto band = std::make_unique<TBenefitDetailRecClass>();
        band->PolicyID = PolicyID;
        band->SetStartMonths(start);
        band->PolicyName = deletedName;
        AddDetail(std::move(band));
    }
}

bool TBenefitRecClass::RestoreDetails(const std::string& user) {
    for (const auto& band : details_)
        if (!band->Restore(user)) return false;
    return true;
}

bool TBenefitRecClass::RestoreEmployeePolicies(const std::string& user) {
    zeltra::TZELTRATable& twin = *FindTableComponent("tblEmpBenefitDelete");
    TTableViewGuard view(twin);
    ApplyFilter(twin, FilterDeletedBy({TCascadeKind::Benefit, PolicyID}));
    TEmpBenefitPolicyRecClass employeePolicy;
    // Each restore takes the row out of the filtered twin.
    for (twin.First(); !twin.Eof(); twin.First()) {
        employeePolicy.EmpID = twin.FieldByName("EmpID").AsInteger();
        employeePolicy.ReasonID = twin.FieldByName("ReasonID").AsInteger();
        // A refused row must end the loop: it would stay first in the filtered twin and be met
        // again without end.
        if (!employeePolicy.Restore(user)) return false;
    }
    return true;
}

bool TBenefitRecClass::Lock(const std::string& user) {
    return ChangeLock(user, true);
}

bool TBenefitRecClass::Unlock(const std::string& user) {
    return ChangeLock(user, false);
}

// Runs the lock or unlock in a transaction of its own, on the live database alone. The base class
// is named outright because a plain Lock or Unlock would reach the overrides above and come
// straight back here.
bool TBenefitRecClass::ChangeLock(const std::string& user, bool lock) {
    TTransactionGuard transactions(LiveTable()->Database(), nullptr);
    if (!(lock ? TKeyedRecClass::Lock(user) : TKeyedRecClass::Unlock(user))) return false;
    transactions.Commit();
    return true;
}

}  // namespace holvane
