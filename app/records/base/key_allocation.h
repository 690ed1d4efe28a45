#pragma once
// New keys of departments, employees, custom data items, benefit policies,
// reasons and users, from table NextID by series name ("Benefit", "Depts",
// "Emps", "Fields", "Reason", "Users"). Another program may have added rows
// without NextID, so a key is never at or below the largest key its table
// holds.
//
// The series' row is changed under the engine's record lock, and its value
// is read only once that lock is held: two programs allocating from one
// series at once get different keys. No LockedBy lock and no transaction of
// its own.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace holvane {

// A key series: its name in NextID, the table it numbers and that table's key.
struct TKeySeries {
    std::string_view Name;
    std::string_view Table;
    std::string_view KeyField;
};

// Every key series.
std::span<const TKeySeries> KeySeries();

// The key for a new row of the series, from the data module's tblNextID.
int32_t GetNextID(const std::string& series);
// The largest key of the series' table, 0 when it is empty; any unknown
// series stands for "Users".
int32_t GetMaxID(const std::string& series);

}  // namespace holvane
