#pragma once
// What the calendar's drag and drop does, apart from the dragging itself:
// whether a source may drop on a cell, and the drops: a reason onto the
// selected days (new entries), an entry onto another day (a move), an entry
// onto the trash (a delete, or for a global entry the employee's opt-out).
// Every change is written through the time-off record at once and shown in
// the cells; messages go through the message box.
//
// A drag holds no lock: the drop locks the dragged row, changes it and
// releases it, whatever the outcome.
#include <cstdint>

#include "app/records/people/employee_record.h"
#include "app/records/time_off/holvane_record.h"
#include "app/ui/main_window/calendar_cells.h"

namespace holvane {

enum class TDragSource { ReasonList, Calendar, Other };

// The entry being dragged: where it came from and its row, loaded unlocked.
struct TEntryDrag {
    TCellPos Origin;
    // Its index in the origin cell's entries.
    int Index = -1;
    THolvaneRecClass Record;
};

// Entries may be written on the day: the employee is employed then and it
// is not before today minus PrefEmpDaysPast.
bool DayOpenForEntries(const TEmployeeRecClass& employee, rtl::TDateTime day);

// A drop of the source on the cell is accepted. A reason dropped on a
// selected cell goes to the whole selection, so every selected day must be
// open; an entry dragged from the calendar must be the employee's own.
bool MayDropOnCell(const TCalendarCells& cells, TCellPos cell, TDragSource source, bool draggingGlobal,
                   const TEmployeeRecClass& employee);

// An entry drag may start from the cell: it shows entries, the user may edit
// his own, the employee is the user's, and the day is not too far back.
bool MayDragFromCell(const TCalendarCells& cells, TCellPos cell, const TEmployeeRecClass& employee);

// Loads the cell's last entry into the drag without locking it.
void BeginEntryDrag(const TCalendarCells& cells, TCellPos cell, const TEmployeeRecClass& employee,
                    TEntryDrag& drag);

// New entries of the reason with PrefDefaultHours on the selected days when
// the cell is one of them (the selection then ends), else on the cell alone.
// Nothing is written when a target day is not open. A day that already has
// an entry of the reason is told ("Duplicate entry error") and the others
// still get theirs. Answers how many entries were written.
int DropReason(TCalendarCells& cells, TCellPos cell, int32_t reasonID, const TEmployeeRecClass& employee);

// Moves the dragged entry to the cell's day, with the hours and comments its
// row holds once locked; nothing onto its own cell.
bool MoveEntry(TCalendarCells& cells, TEntryDrag& drag, TCellPos cell);

// Deletes the dragged entry (a global one only for this employee). False
// when it was not deleted.
bool TrashEntry(TCalendarCells& cells, TEntryDrag& drag, const TEmployeeRecClass& employee);

}  // namespace holvane
