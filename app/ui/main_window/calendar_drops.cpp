/*
 * Checks and carries out drops on the calendar, writing the record first and changing the cells
 * only once the write has succeeded. For an entry, BeginEntryDrag fills the drag with the row and
 * its place in the origin cell, then MoveEntry or TrashEntry locks that row and finishes. An index
 * of -1 marks a drag with nothing left to do. DropReason needs no drag state, since it creates its
 * entries from the reason alone.
 */
#include "app/ui/main_window/calendar_drops.h"

#include "app/records/record_errors.h"
#include "app/ui/application_globals.h"
#include "app/ui/entry/editable_days.h"
#include "app/ui/common/hourglass.h"
#include "app/ui/common/message_box.h"
#include "app/ui/user_rights.h"

namespace holvane {

namespace {

TDisplayRecType DisplayOf(THolvaneRecClass& entry) {
    // An entry with a blank type is shown as the employee's own.
    return {entry.GetReasonName(), entry.ReasonID(), entry.RecType().empty() ? "E" : entry.RecType(),
            entry.GetReasonColor(), entry.Comments()};
}

void ShowDuplicate(const EDuplicateHVKeyError& error) {
    ShowMessageBox("Duplicate entry error", error.Message(), mkInformation, widgets::mbOK);
}

// The day of the cell gets a new entry; false when it has one of the reason.
bool SaveNewEntry(TCalendarCells& cells, TCellPos cell, int32_t reasonID, int32_t empID) {
    THolvaneRecClass entry;
    entry.EmpID = empID;
    entry.SetReasonID(reasonID);
    entry.SetHours(PrefDefaultHours);
    entry.SetWeekDate(cells.CellDate(cell));
    try {
        // A save can fail in two ways: a false answer is passed on silently, while a duplicate is
        // reported to the user first. In both cases the cell stays as it was.
        if (!entry.Save(CurrentUser)) return false;
    } catch (const EDuplicateHVKeyError& error) {
        ShowDuplicate(error);
        return false;
    }
    cells.Entries(cell).push_back(DisplayOf(entry));
    return true;
}

}  // namespace

bool DayOpenForEntries(const TEmployeeRecClass& employee, rtl::TDateTime day) {
    return employee.IsEmployedOn(day) && day >= OldestEditableDay();
}

bool MayDropOnCell(const TCalendarCells& cells, TCellPos cell, TDragSource source, bool draggingGlobal,
                   const TEmployeeRecClass& employee) {
    switch (source) {
        case TDragSource::Other:
            return false;
        case TDragSource::Calendar:
            return !draggingGlobal && DayOpenForEntries(employee, cells.CellDate(cell));
        case TDragSource::ReasonList:
            break;
    }
    if (!cells.Selected(cell)) return DayOpenForEntries(employee, cells.CellDate(cell));
    // One closed day refuses the whole drop, because DropReason would write to every selected day.
    for (const TCellPos selected : cells.SelectedCells())
        if (!DayOpenForEntries(employee, cells.CellDate(selected))) return false;
    return true;
}

bool MayDragFromCell(const TCalendarCells& cells, TCellPos cell, const TEmployeeRecClass& employee) {
    // The test for 0 keeps a blank employee record from matching a user whose own employee ID is
    // 0.
    return !cells.Entries(cell).empty() && (UserRights & RightEditOwn) != 0 && employee.EmpID != 0 &&
           employee.EmpID == UserEmpID && cells.CellDate(cell) >= OldestEditableDay();
}

void BeginEntryDrag(const TCalendarCells& cells, TCellPos cell, const TEmployeeRecClass& employee,
                    TEntryDrag& drag) {
    // The cell must hold at least one entry, since back() on an empty list is undefined;
    // MayDragFromCell tests for that.
    const TDisplayRecType& entry = cells.Entries(cell).back();
    drag.Record.Clear();
    drag.Record.SetReasonID(entry.ReasonID);
    // Global entries are stored under employee 0. TrashEntry later reads this same value to choose
    // the kind of delete.
    drag.Record.EmpID = entry.RecType == "G" ? 0 : employee.EmpID;
    drag.Record.SetWeekDate(cells.CellDate(cell));
    drag.Record.Load();
    drag.Origin = cell;
    drag.Index = static_cast<int>(cells.Entries(cell).size()) - 1;
}

int DropReason(TCalendarCells& cells, TCellPos cell, int32_t reasonID, const TEmployeeRecClass& employee) {
    if (!MayDropOnCell(cells, cell, TDragSource::ReasonList, false, employee)) return 0;
    if (!cells.Selected(cell)) return SaveNewEntry(cells, cell, reasonID, employee.EmpID) ? 1 : 0;
    // The targets are copied before the selection is cleared; afterwards SelectedCells would
    // return nothing.
    const std::vector<TCellPos> targets = cells.SelectedCells();
    cells.ClearCellSelection();
    int written = 0;
    for (const TCellPos target : targets)
        if (SaveNewEntry(cells, target, reasonID, employee.EmpID)) ++written;
    return written;
}

bool MoveEntry(TCalendarCells& cells, TEntryDrag& drag, TCellPos cell) {
    if (cell == drag.Origin || drag.Index < 0) return false;
    if (!drag.Record.Lock(CurrentUser)) return false;
    // Another copy may have changed the entry while it was dragged: the move
    // keeps what the locked row holds now, not what the drag began with.
    drag.Record.Load();
    // The new date is set after the reload, so that the reload cannot replace it with the stored
    // one.
    drag.Record.SetWeekDate(cells.CellDate(cell));
    bool saved = false;
    try {
        saved = drag.Record.Save(CurrentUser);
    } catch (const EDuplicateHVKeyError& error) {
        ShowDuplicate(error);
    }
    // Reached after a save, a refusal or a reported duplicate, so the lock is released in each of
    // these cases.
    drag.Record.Unlock(CurrentUser);
    if (!saved) return false;
    auto& from = cells.Entries(drag.Origin);
    cells.Entries(cell).push_back(DisplayOf(drag.Record));
    // The index still fits, because the new entry went to another cell's list and the origin's
    // list has not changed since.
    from.erase(from.begin() + drag.Index);
    // A second drop of the same drag now does nothing.
    drag.Index = -1;
    return true;
}

bool TrashEntry(TCalendarCells& cells, TEntryDrag& drag, const TEmployeeRecClass& employee) {
    if (drag.Index < 0 || !drag.Record.Lock(CurrentUser)) return false;
    bool deleted = false;
    try {
        // A global row is shared by other employees, so only this employee is taken out of it, and
        // the row is unlocked either way. An employee's own row is deleted outright, and unlocked
        // here only if Delete answers false.
        if (drag.Record.EmpID == 0) {
            deleted = drag.Record.DeleteGlobalForEmployee(CurrentUser, employee.EmpID);
            drag.Record.Unlock(CurrentUser);
        } else {
            deleted = drag.Record.Delete(CurrentUser);
            if (!deleted) drag.Record.Unlock(CurrentUser);
        }
    } catch (const ERecDeleteFailedError& error) {
        drag.Record.Unlock(CurrentUser);
        // The normal cursor comes back before the message waits for the user.
        RestoreDefaultCursor();
        ShowMessageBox("Delete error", error.Message(), mkWarning, widgets::mbOK);
        return false;
    }
    if (!deleted) return false;
    auto& from = cells.Entries(drag.Origin);
    from.erase(from.begin() + drag.Index);
    drag.Index = -1;
    return true;
}

}  // namespace holvane
