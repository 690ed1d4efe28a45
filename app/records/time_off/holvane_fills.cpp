/*
 * Turns stored entries into the lines and rows the windows show. The grid comes from one joined
 * query, from which opted-out global entries are dropped in memory. The deleted entries come from
 * the twin table, filtered for as long as a TDeletedEntriesView lives. The day list runs an outer
 * query over the entries and, for each global one, an inner query for the employees who see it.
 */
#include "app/records/time_off/holvane_fills.h"

#include "app/records/data/blank_query.h"
#include "app/records/base/display_text.h"
#include "app/records/time_off/global_removals.h"
#include "app/records/data/main_data_module.h"
#include "app/records/benefits/reason_lookup.h"
#include "app/records/base/statement_text.h"
#include "app/records/data/table_registry.h"
#include "app/records/table_state_guards.h"
#include "app/ui/application_globals.h"
#include "app/ui/user_rights.h"
#include "engine/components/query_component.h"
#include "engine/components/table_component.h"
#include "platform/dataset/fields/field.h"
#include "platform/datelib/accelerator_text.h"

namespace holvane {

namespace {

// The twin of the entries, shown only with the rows the user deleted for the
// employee while the scope lasts.
class TDeletedEntriesView {
public:
    // By the time the body sets the filter, view_ has already taken the twin's own settings, so
    // they are given back even if a step here throws.
    explicit TDeletedEntriesView(int32_t empID)
        : twin_(*FindTableComponent("tblHolvaneDelete")), view_(twin_) {
        twin_.SetFilterText(FilterColumnEquals("EmpID", empID) + " and " + FilterDeletedByUser());
        twin_.SetFiltered(true);
        // Leaves the cursor on the first matching row: the users of this view test Eof or start
        // their loop without a First of their own.
        twin_.First();
    }
    zeltra::TZELTRATable& Rows() { return twin_; }

private:
    zeltra::TZELTRATable& twin_;
    // Must stay declared after twin_, from which it is initialised.
    TTableViewGuard view_;
};

std::string Text(const dataset::TDataSet& rows, std::string_view field) {
    return rows.FieldByName(field).AsString();
}

// "Last, First", the comma only between two names.
std::string FullName(const dataset::TDataSet& rows) {
    const std::string last = Text(rows, "LastName");
    const std::string first = Text(rows, "FirstName");
    return last + (!last.empty() && !first.empty() ? ", " : "") + first;
}

// " (comments)" on one line, or nothing.
std::string CommentsPart(const dataset::TDataSet& rows) {
    std::string comments = Text(rows, "Comments");
    // The search goes on at the blank just written, so each line break gives its own blank:
    // "a\r\n\r\nb" becomes "a", two blanks, "b".
    for (size_t at = comments.find("\r\n"); at != std::string::npos; at = comments.find("\r\n", at))
        comments.replace(at, 2, " ");
    return comments.empty() ? "" : " (" + comments + ")";
}

// The employees employed on the date who see the global entry: those the
// rights show the user, less those who opted out of it.
std::vector<std::string> GlobalEntryEmployees(rtl::TDateTime date, int32_t reasonID) {
    const std::string day = SqlDate(date);
    // Both ends count, so someone whose EndDate is this very day is still listed. A NULL StartDate
    // fails the comparison and leaves the employee out.
    std::vector<std::string> lines = {"select LastName, FirstName from Employee where StartDate <= " + day +
                                      " and (EndDate is Null or EndDate >= " + day + ")"};
    if ((UserRights & RightViewDept) != 0)
        lines.push_back(" and DeptID = " + SqlInteger(UserDeptID));
    else if ((UserRights & RightViewAll) == 0)
        lines.push_back(" and EmpID = " + SqlInteger(UserEmpID));
    // An opt-out row of -7 becomes 7 and excludes that employee. The subselect also meets the
    // global row itself (0) and own entries (7 becomes -7), but neither value is an employee's
    // key, so they exclude nobody.
    lines.push_back(" and EmpID not in (select (EmpID * -1) from Holvane       where ReasonID = " +
                    SqlInteger(reasonID));
    lines.push_back("        and WeekDate = " + day + ")");
    return lines;
}

}  // namespace

bool FillHolvaneGrid(IGridSink& grid, int32_t empID, rtl::TDateTime fromDate, rtl::TDateTime toDate) {
    grid.Clear();
    // Global entries as such (EmpID 0) have no opt-outs to apply, so the list stays empty and each
    // of them is shown.
    const TGlobalRemovals removals =
        empID > 0 ? LoadGlobalRemovals(empID, fromDate, toDate) : TGlobalRemovals{};
    {
        // The outer join keeps an entry whose reason row is gone, with a substitute name and
        // colour. Opt-out rows have a negative EmpID and so match neither side of the EmpID
        // condition. CommentFlag says whether there are comments without fetching their text.
        TBlankQuery blank(
            {"select EmpID, T.ReasonID, WeekDate, Hours, RecType,   IfNull(Comments, 'N', 'Y') as "
             "CommentFlag,   IfNull(Reason, '<Reason Not Found>', Reason) as Reason,   "
             "IfNull(DisplayColor, -16777208, DisplayColor) as DisplayColor from Holvane T LEFT "
             "OUTER JOIN Reason R    on (T.ReasonID = R.ReasonID) where (EmpID = 0 or EmpID = " +
             SqlInteger(empID) + ")   and WeekDate between " + SqlDate(fromDate) + " and " + SqlDate(toDate) +
             " order by WeekDate"});
        zeltra::TZELTRAQuery& rows = blank.Query();
        for (rows.First(); !rows.Eof(); rows.Next()) {
            const std::string recType = Text(rows, "RecType");
            const rtl::TDateTime weekDate = rows.FieldByName("WeekDate").AsDateTime();
            const int32_t reasonID = rows.FieldByName("ReasonID").AsInteger();
            if (IsGlobalRemoved(removals, recType, empID, weekDate, reasonID)) continue;
            grid.AddRow({ProgramDateText(weekDate), datelib::AndAdjustment(Text(rows, "Reason")).str(),
                         HourText(rows.FieldByName("Hours").AsFloat()),
                         recType + (Text(rows, "CommentFlag") == "Y" ? "*" : ""), std::to_string(reasonID),
                         std::to_string(rows.FieldByName("DisplayColor").AsInteger())});
        }
    }
    // Asked of the twin and not of the rows above: an empty grid can still have entries to
    // restore.
    return HasDeletedHolvane(empID);
}

std::vector<TDeletedEntry> DeletedHolvaneEntries(int32_t empID) {
    std::vector<TDeletedEntry> entries;
    TDeletedEntriesView deleted(empID);
    zeltra::TZELTRATable& rows = deleted.Rows();
    for (; !rows.Eof(); rows.Next()) {
        TDeletedEntry entry;
        entry.ReasonID = rows.FieldByName("ReasonID").AsInteger();
        entry.WeekDate = rows.FieldByName("WeekDate").AsDateTime();
        // In an employee's list, "G" rows are the copies DeleteGlobalForEmployee put into the
        // twin; his own entries carry "E" there and are shown as "T".
        entry.Kind = empID == 0 || Text(rows, "RecType") == "G" ? 'G' : 'T';
        entry.Text = ProgramDateText(entry.WeekDate) + "|" + entry.Kind + LookUpReason(entry.ReasonID).Name +
                     "|" + HourText(rows.FieldByName("Hours").AsFloat());
        entries.push_back(std::move(entry));
    }
    return entries;
}

void FillDeletedHolvaneList(IListSink& list, int32_t empID) {
    list.Clear();
    // The entries are a finished copy: the twin has its own filter back before the first Add.
    for (const TDeletedEntry& entry : DeletedHolvaneEntries(empID)) list.Add(entry.Text, entry.ReasonID);
}

bool HasDeletedHolvane(int32_t empID) {
    TDeletedEntriesView deleted(empID);
    return !deleted.Rows().Eof();
}

void FillDayView(IListSink& list, rtl::TDateTime date) {
    list.Clear();
    zeltra::TZELTRAQuery& entries = *HolvaneDataMod->Query("qryDayView");
    // Closed first, because the parameters are set anew for each date before the query is opened
    // again.
    entries.Close();
    entries.Params()[0].SetAsDate(date);
    // Parameter 1 takes a department key with RightViewDept and an employee key without it; with
    // RightViewAll it is not set here.
    if ((UserRights & RightViewAll) == 0)
        entries.Params()[1].SetAsInteger((UserRights & RightViewDept) != 0 ? UserDeptID : UserEmpID);
    TOpenQuery open(entries);
    for (entries.First(); !entries.Eof(); entries.Next()) {
        // Built before the employees are read, since the "G" lines of one global entry share its
        // reason and comments.
        const std::string tail = " - " + Text(entries, "Reason") + CommentsPart(entries);
        if (entries.FieldByName("EmpID").AsInteger() != 0) {
            list.Add("E" + FullName(entries) + tail, 0);
            continue;
        }
        // Runs on a query other than qryDayView, so the outer loop keeps its place. A global entry
        // seen by three employees gives three lines, and one seen by nobody gives none.
        TBlankQuery employees(GlobalEntryEmployees(date, entries.FieldByName("ReasonID").AsInteger()));
        zeltra::TZELTRAQuery& rows = employees.Query();
        for (rows.First(); !rows.Eof(); rows.Next()) list.Add("G" + FullName(rows) + tail, 0);
    }
}

}  // namespace holvane
