#pragma once
// The entries as the windows list them: the time list grid, the entries
// deleted in this run, and the day list of the main window.
#include <cstdint>
#include <string>
#include <vector>

#include "app/records/base/item_sinks.h"
#include "platform/rtl/date_time.h"

namespace holvane {

// The grid's rows, one per entry of the period (an employee's with the
// global entries he did not opt out of; EmpID 0: the global ones): date,
// reason, hours, kind ("*" added when it has comments), reason key, reason
// colour. Answers whether the employee has entries to restore.
bool FillHolvaneGrid(IGridSink& grid, int32_t empID, rtl::TDateTime fromDate, rtl::TDateTime toDate);

// The entries the user deleted in this run for the employee (EmpID 0: the
// global ones): "date|<kind><reason>|hours" with the reason's key; kind "G"
// for a global entry the employee opted out of, "T" for his own.
void FillDeletedHolvaneList(IListSink& list, int32_t empID);

// One of those entries: its text as listed, and its key and kind beside it,
// so that a list need never read them back out of a text in some date format.
struct TDeletedEntry {
    std::string Text;
    int32_t ReasonID = 0;
    rtl::TDateTime WeekDate = 0;
    char Kind = 'T';
};
std::vector<TDeletedEntry> DeletedHolvaneEntries(int32_t empID);

// The employee has entries the user deleted in this run.
bool HasDeletedHolvane(int32_t empID);

// The day list of one date, by the current user's rights: "E" lines for
// employees' entries, and for each global entry a "G" line per employee
// employed that day who did not opt out of it.
void FillDayView(IListSink& list, rtl::TDateTime date);

}  // namespace holvane
