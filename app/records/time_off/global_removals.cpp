/*
 * Collects the opt-out rows of a period, which lie in Holvane under the negated EmpID, and turns
 * the sign back, so that callers can test their entries against a list in memory instead of
 * running a query for each one.
 */
#include "app/records/time_off/global_removals.h"

#include "app/records/base/statement_text.h"
#include "app/records/data/table_registry.h"
#include "engine/components/query_component.h"
#include "engine/components/table_component.h"
#include "platform/dataset/fields/field.h"

namespace holvane {

TGlobalRemovals LoadGlobalRemovals(int32_t empID, rtl::TDateTime fromDate, rtl::TDateTime toDate) {
    // A query of its own: the callers may be reading qryBlank meanwhile.
    const zeltra::TZELTRATable& entries = *FindTableComponent("tblHolvane");
    zeltra::TZELTRAQuery query(nullptr);
    query.SetSessionName(entries.SessionName());
    query.SetDatabaseName(entries.DatabaseName());
    query.SQL().Add("select * from Holvane");
    // For employee 7 the condition is EmpID = -7. For 0 it is EmpID < 0, which leaves out global
    // entries (0) and employees' own (above 0).
    query.SQL().Add(empID != 0 ? " where EmpID = " + SqlInteger(-empID) : " where EmpID < 0");
    query.SQL().Add(" and WeekDate between " + SqlDate(fromDate) + " and " + SqlDate(toDate));
    query.Open();
    TGlobalRemovals removals;
    for (query.First(); !query.Eof(); query.Next())
        removals.push_back({-query.FieldByName("EmpID").AsInteger(),
                            query.FieldByName("ReasonID").AsInteger(),
                            query.FieldByName("WeekDate").AsDateTime()});
    query.Close();
    return removals;
}

bool IsGlobalRemoved(const TGlobalRemovals& list, const std::string& recType, int32_t empID,
                     rtl::TDateTime weekDate, int32_t reasonID) {
    // An employee's own entry may share date and reason with a global one he opted out of, and
    // must stay listed.
    if (recType == "E") return false;
    for (const TGlobalRemoval& removal : list)
        if (removal.WeekDate == weekDate && removal.ReasonID == reasonID && removal.EmpID == empID)
            return true;
    return false;
}

}  // namespace holvane
