/*
 * Builds lists of entry objects in two steps: a query finds the rows of the period, then
 * LoadEntryOfRow loads each one through its own record class, after opted-out global entries were
 * skipped. The list for editing is loaded first, then locked, and later saved or unlocked, each
 * step in one transaction on the database of tblHolvane. The report list only reads, with its
 * condition chosen by EmpSelector.
 */
#include "app/records/time_off/holvane_lists.h"

#include "app/records/base/statement_text.h"
#include "app/records/base/transaction_guard.h"
#include "app/records/data/blank_query.h"
#include "app/records/data/main_data_module.h"
#include "app/records/data/table_registry.h"
#include "app/records/time_off/employment_period.h"
#include "app/records/time_off/global_removals.h"
#include "app/records/time_off/holvane_fills.h"
#include "engine/components/query_component.h"
#include "engine/components/table_component.h"
#include "engine/foundation/core/engine_error.h"
#include "platform/dataset/fields/field.h"

namespace holvane {

namespace {

// The end of an open period.
const rtl::TDateTime kLastDate = rtl::EncodeDate(2999, 12, 31);

// The entry of the query's current row, loaded.
std::unique_ptr<THolvaneRecClass> LoadEntryOfRow(const zeltra::TZELTRAQuery& query) {
    // The three key parts must be set before Load, which searches by them.
    auto entry = std::make_unique<THolvaneRecClass>();
    entry->EmpID = query.FieldByName("EmpID").AsInteger();
    entry->SetReasonID(query.FieldByName("ReasonID").AsInteger());
    entry->SetWeekDate(query.FieldByName("WeekDate").AsDateTime());
    entry->Load();
    return entry;
}

bool IsRemovedRow(const zeltra::TZELTRAQuery& query, const TGlobalRemovals& removals, int32_t empID) {
    return IsGlobalRemoved(removals, query.FieldByName("RecType").AsString(), empID,
                           query.FieldByName("WeekDate").AsDateTime(),
                           query.FieldByName("ReasonID").AsInteger());
}

// The transaction of a list operation on the main database.
TTransactionGuard MainTransaction() {
    return TTransactionGuard(FindTableComponent("tblHolvane")->Database(), nullptr);
}

}  // namespace

// EmpID, FromDate and ToDate are kept, because Load clears first and then reads by them.
void THolvaneListClass::Clear() {
    Items.clear();
    TotalHours = 0;
    LockFailed = false;
    HasDeleted = false;
}

bool THolvaneListClass::Load() {
    Clear();
    // Set before the opt-outs are loaded, so that they and the entries cover the same period. The
    // new end stays in ToDate afterwards.
    if (ToDate == 0) ToDate = kLastDate;
    const TGlobalRemovals removals =
        EmpID > 0 ? LoadGlobalRemovals(EmpID, FromDate, ToDate) : TGlobalRemovals{};
    zeltra::TZELTRAQuery& query = *HolvaneDataMod->Query("qryHolvaneList");
    query.Close();
    query.Params().ParamByName("EmpID").SetAsInteger(EmpID);
    query.Params().ParamByName("StartDate").SetAsDate(FromDate);
    query.Params().ParamByName("EndDate").SetAsDate(ToDate);
    {
        TOpenQuery open(query);
        for (query.First(); !query.Eof(); query.Next()) {
            if (IsRemovedRow(query, removals, EmpID)) continue;
            Items.push_back(LoadEntryOfRow(query));
            // Reached only for listed entries, so the hours of an opted-out global entry are not
            // counted.
            TotalHours += Items.back()->Hours();
        }
    }
    HasDeleted = HasDeletedHolvane(EmpID);
    return true;
}

int32_t THolvaneListClass::SaveAll(const std::string& user) {
    // What the rollback undoes must be saved again by the next try.
    std::vector<THolvaneRecClass*> saved;
    int32_t firstSaved = -1;
    const auto unsaveAll = [&saved] {
        for (THolvaneRecClass* item : saved) item->SetModified(true);
    };
    try {
        TTransactionGuard guard = MainTransaction();
        // Suppose items 1 and 3 of four are changed and 3 is refused: saved holds item 1, the
        // rollback takes its row back, item 1 is marked modified again, and the answer is 3.
        for (int32_t index = 0; index < Count(); ++index) {
            THolvaneRecClass& item = GetItem(index);
            // Read before Save, because afterwards the flag no longer tells whether this item
            // wrote a row.
            const bool wasModified = item.Modified();
            if (!item.Save(user)) {
                guard.Rollback();
                unsaveAll();
                return index;
            }
            if (!wasModified) continue;
            if (saved.empty()) firstSaved = index;
            saved.push_back(&item);
        }
        // A refused commit belongs to no single item, so the first changed one is answered (1 in
        // the case above). Without a changed item there is no index to give, and the error passes
        // on.
        try {
            guard.Commit();
        } catch (const zeltra::EZELTRAEngineError& error) {
            // Rolled back by the guard: nothing of the list was saved.
            if (firstSaved < 0) throw;
            unsaveAll();
            GetItem(firstSaved).ShowSaveError(error);
            return firstSaved;
        }
        return -1;
    } catch (...) {
        // An exception from an item's Save arrives here after the guard has left its scope; the
        // items saved before it must count as changed again.
        unsaveAll();
        throw;
    }
}

bool THolvaneListClass::LockAll(const std::string& user) {
    TTransactionGuard guard = MainTransaction();
    for (const auto& item : Items) {
        if (item->LockedBy() == user) continue;
        // A global entry in one employee's list belongs to the other employees too, so it is
        // neither locked nor a reason for failure here.
        const bool editable = item->RecType() == "E" || (item->RecType() == "G" && EmpID == 0);
        if (!editable) continue;
        if (!item->Lock(user)) {
            // Takes back the locks already set on earlier items, so a refusal leaves no
            // half-locked list.
            guard.Rollback();
            LockFailed = true;
            return false;
        }
    }
    guard.Commit();
    return true;
}

bool THolvaneListClass::UnlockAll(const std::string& user) {
    TTransactionGuard guard = MainTransaction();
    for (const auto& item : Items)
        if (!item->Unlock(user)) return false;
    // Reached only when each item was unlocked; a refusal returns earlier and leaves the
    // transaction to the guard.
    guard.Commit();
    return true;
}

bool THolvaneReportListClass::Load() {
    Clear();
    TGlobalRemovals removals;
    if (EmpSelector < 0) {
        removals = LoadGlobalRemovals(0, FromDate, ToDate);
    } else if (EmpSelector > 0) {
        const TEmploymentPeriod employment = LoadEmploymentPeriod(EmpSelector);
        // The cut is written back to the members. With a period of January to December and a start
        // on 1 March, FromDate becomes 1 March. An EndDate of 0 is tested apart, or it would pull
        // ToDate down to 0. If he left before FromDate, the ends cross and the query finds
        // nothing.
        if (FromDate < employment.StartDate) FromDate = employment.StartDate;
        if (employment.EndDate != 0 && ToDate > employment.EndDate) ToDate = employment.EndDate;
        removals = LoadGlobalRemovals(EmpSelector, FromDate, ToDate);
    }
    const std::string period = "WeekDate between " + SqlDate(FromDate) + " and " + SqlDate(ToDate);
    std::string where;
    switch (EmpSelector) {
        case hsEveryRow:
            where = " where " + period;
            break;
        case hsEmployeeEntries:
            where = " where EmpID > 0 and " + period;
            break;
        case hsGlobalEntries:
            where = " where EmpID = 0 and " + period;
            break;
        default:
            where = " where (EmpID = 0 or EmpID = " + SqlInteger(EmpSelector) + ") and " + period;
    }
    TBlankQuery blank({"select * from Holvane", where, " order by WeekDate"});
    zeltra::TZELTRAQuery& query = blank.Query();
    for (query.First(); !query.Eof(); query.Next()) {
        // With a negative selector each row is tested for its own EmpID. A global row (0) or an
        // opt-out row (-7) equals no loaded opt-out (7), so hsEveryRow keeps both.
        const int32_t testedEmp = EmpSelector < 0 ? query.FieldByName("EmpID").AsInteger() : EmpSelector;
        if (!IsRemovedRow(query, removals, testedEmp)) Items.push_back(LoadEntryOfRow(query));
    }
    return true;
}

}  // namespace holvane
