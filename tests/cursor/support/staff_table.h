#pragma once
// Staff: a table for walking cursors over several orders. Seq (integer,
// unique primary key), Name (string of 60), Dept (string of 20); the
// secondary indexes ByDept (Dept, not unique) and ByNameDown (Name,
// descending). Small index pages make a few hundred rows a tree of several
// levels. Rows are written as a post writes them: the record and a key in
// every index under the table's write lock, then the buffers.
#include <cstdint>
#include <string>
#include <string_view>

#include "cursor/support/cursor_fixture.h"

namespace zeltra::cursortest {

inline constexpr uint8_t kByDept = 1;
inline constexpr uint8_t kByNameDown = 2;

TTableDesign StaffDesign(int32_t indexPageSize = 1024);
// Makes Staff through an exclusive cursor, closed afterwards.
void CreateStaff(TDatabase& database, int32_t indexPageSize = 1024);

struct TStaffRow {
    int32_t Seq = 0;
    std::string Name;
    std::string Dept;
    friend bool operator==(const TStaffRow&, const TStaffRow&) = default;
};

// The writer is an open cursor of Staff; returns the record's slot.
int32_t PostStaffRow(TDataCursor& writer, const TStaffRow& row);
// Removes the row in slot RecordNo: its keys, then the slot joins the free chain.
void DeleteStaffRow(TDataCursor& writer, int32_t recordNo);
// The row a record image holds.
TStaffRow StaffRowOf(const TDataCursor& cursor, const uint8_t* record);

}  // namespace zeltra::cursortest
