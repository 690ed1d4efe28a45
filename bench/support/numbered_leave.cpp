/*
 * Builds a table through a single creating cursor: design, optional index, rows, close.
 */
#include "support/numbered_leave.h"

#include <cstdio>
#include <memory>
#include <utility>

namespace zeltra::bench {

void CreateNumberedLeave(const cursortest::TDatabase& database, const TNumberedLeave& leave) {
    std::unique_ptr<TDataCursor> creator = database.NewCursor(leave.Table, true);
    TTableDesign design = cursortest::LeaveDesign();
    if (leave.ByDaysIndex) {
        design.Indexes[1] = cursortest::Index("ByDays", {2});
        design.IndexCount = 1;
    }
    creator->CreateTable(design, true);
    cursortest::PostLeaveRows(*creator, leave.Rows, [&](int32_t n) {
        char name[16];
        // Zero padding makes text order match number order up to 999999.
        std::snprintf(name, sizeof name, "N%06d", n);
        // With a DaysCycle of 1000, row 999 gets 999 and row 1000 gets 0; DaysCycle must not be
        // zero.
        return std::pair{std::string(name), n % leave.DaysCycle};
    });
    creator->CloseCursor();
}

}  // namespace zeltra::bench
