/*
 * Deletes and restores the policies, accrual starts and dated entries that hang on a reason,
 * marked with one cascade tag. Deletions walk a query handed in by the caller; restores walk a
 * delete twin filtered to the tag. For each row a record object is aimed at the key and does the
 * actual move. The first failure ends the walk with False, and rows already handled are not put
 * back here, so undoing them is up to the caller's transaction.
 */
#include "app/records/benefits/reason_cascades.h"

#include <functional>

#include "app/records/benefits/benefit_policy_record.h"
#include "app/records/benefits/emp_accrual_record.h"
#include "app/records/time_off/holvane_record.h"
#include "app/records/record_errors.h"
#include "app/records/data/table_registry.h"
#include "app/records/table_state_guards.h"
#include "app/records/user_notices.h"
#include "engine/components/query_component.h"
#include "engine/components/table_component.h"
#include "platform/dataset/fields/field.h"

namespace holvane {

namespace {

using TRowAction = std::function<bool(const dataset::TDataSet& row)>;

// missingEnds decides what a vanished row means: if the second of three rows is gone, False goes
// on to the third and True stops there with False. A failed deletion is shown to the user and
// stops the walk either way. No rows at all counts as success.
bool DeleteEachRow(zeltra::TZELTRAQuery& rows, bool missingEnds, const TRowAction& deleteRow) {
    for (rows.First(); !rows.Eof(); rows.Next()) {
        try {
            if (!deleteRow(rows)) return false;
        } catch (const ERecNotFoundError&) {
            if (missingEnds) return false;
        } catch (const ERecDeleteFailedError& error) {
            ShowNotice("Reason delete error", error.what(), TNoticeKind::Warning);
            return false;
        }
    }
    return true;
}

// The callback must take its row out of the filtered twin before it answers True; otherwise First
// would find the same row again and the loop would not end. A twin without tagged rows gives True.
bool RestoreEachTagged(const std::string& twinName, const TCascadeTag& tag, const TRowAction& restore) {
    zeltra::TZELTRATable& twin = *FindTableComponent(twinName);
    TTableViewGuard view(twin);
    ApplyFilter(twin, FilterDeletedBy(tag));
    // Each restore takes its row out of the filtered twin.
    for (twin.First(); !twin.Eof(); twin.First())
        if (!restore(twin)) return false;
    return true;
}

int32_t Integer(const dataset::TDataSet& row, const char* field) {
    return row.FieldByName(field).AsInteger();
}

// The entry of the row's employee and date for the reason.
void AimAtEntry(THolvaneRecClass& entry, const dataset::TDataSet& row, int32_t reasonID) {
    entry.EmpID = Integer(row, "EmpID");
    entry.SetWeekDate(row.FieldByName("WeekDate").AsDateTime());
    entry.SetReasonID(reasonID);
}

}  // namespace

bool DeleteTaggedPolicies(zeltra::TZELTRAQuery& rows, const TCascadeTag& tag, const std::string& user) {
    TBenefitRecClass policy;
    // The tag also tells the policy's Delete that it runs inside a parent's deletion, so it does
    // not ask for exclusive use of the table.
    policy.SetDeletedByTag(tag.Text());
    return DeleteEachRow(rows, true, [&](const dataset::TDataSet& row) {
        policy.PolicyID = Integer(row, "PolicyID");
        // Needed for more than the check that the row exists: it fills the band list that the
        // deletion goes through.
        policy.Load();
        return policy.Lock(user) && policy.Delete(user);
    });
}

bool DeleteTaggedAccrualStarts(zeltra::TZELTRAQuery& rows, const TCascadeTag& tag, const std::string& user) {
    TEmpAccrualRecClass start;
    start.SetDeletedByTag(tag.Text());
    return DeleteEachRow(rows, false, [&](const dataset::TDataSet& row) {
        start.EmpID = Integer(row, "EmpID");
        // The tag's key is the reason itself, so the query has to supply only EmpID.
        start.SetReasonID(tag.Key);
        // Without this the Delete below would find nothing loaded, clear the object and answer
        // True with the row still in place.
        start.Load();
        return start.Lock(user) && start.Delete(user);
    });
}

bool DeleteTaggedEntries(zeltra::TZELTRAQuery& rows, const TCascadeTag& tag, const std::string& user) {
    return DeleteEachRow(rows, false, [&](const dataset::TDataSet& row) {
        // Made anew for each row, so nothing of the previous entry carries over.
        THolvaneRecClass entry;
        entry.SetDeletedByTag(tag.Text());
        AimAtEntry(entry, row, tag.Key);
        entry.Load();
        return entry.Lock(user) && entry.Delete(user);
    });
}

bool RestoreTaggedPolicies(const TCascadeTag& tag, const std::string& user) {
    return RestoreEachTagged("tblBenefitDelete", tag, [&](const dataset::TDataSet& row) {
        // Not loaded, since the live row is gone; Restore finds the policy in the twin by PolicyID
        // alone.
        TBenefitRecClass policy;
        policy.PolicyID = Integer(row, "PolicyID");
        return policy.Restore(user);
    });
}

bool RestoreTaggedAccrualStarts(const TCascadeTag& tag, const std::string& user) {
    return RestoreEachTagged("tblEmpAccrualDelete", tag, [&](const dataset::TDataSet& row) {
        TEmpAccrualRecClass start;
        start.EmpID = Integer(row, "EmpID");
        start.SetReasonID(tag.Key);
        return start.Restore(user);
    });
}

bool RestoreTaggedEntries(const TCascadeTag& tag, const std::string& user) {
    return RestoreEachTagged("tblHolvaneDelete", tag, [&](const dataset::TDataSet& row) {
        THolvaneRecClass entry;
        AimAtEntry(entry, row, tag.Key);
        return entry.Restore(user);
    });
}

}  // namespace holvane
