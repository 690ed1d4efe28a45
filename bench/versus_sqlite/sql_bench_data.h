#pragma once
// The program's Employee, Reason and Holvane tables for the SQL comparison:
// their definitions taken from the program's schema and written as each
// engine's CREATE statements (the same fields, keys and indexes; dates as
// ISO text on SQLite, as its date functions expect), and one deterministic
// generator of their rows for a number of Holvane entries.
#include <cstdint>
#include <string>
#include <variant>
#include <vector>

namespace zeltra::versus {

// A date as days since 1970-01-01.
struct TDay {
    int32_t Days = 0;
};

// A parameter or column value: NULL, integer, float, date, text or Boolean.
using TSqlValue = std::variant<std::monostate, int64_t, double, TDay, std::string, bool>;
using TSqlRow = std::vector<TSqlValue>;

// The day count of a civil date, and the date as yyyy-mm-dd.
int32_t DaysFromCivil(int32_t year, int32_t month, int32_t day);
std::string IsoDate(TDay day);

enum class TDialect { Ours, Sqlite };

// The CREATE TABLE and CREATE INDEX statements of one of the program's tables
// (Employee, Reason or Holvane), under the name given.
std::vector<std::string> TableStatements(const std::string& schemaTable, const std::string& name,
                                         TDialect dialect);

struct TSqlTableRows {
    std::string Table;
    // The INSERT with one marker per value of a row.
    std::string Insert;
    std::vector<TSqlRow> Rows;
};

// Holvane holds entries rows: fifty per employee, spread over five years of
// weeks from kFirstWeek, twelve reasons.
std::vector<TSqlTableRows> MakeSqlRows(int32_t entries);

inline constexpr int32_t kEntriesPerEmployee = 50;
inline constexpr int32_t kReasons = 12;
inline constexpr int32_t kWeeks = 260;
// A Monday: 4 January 2021.
inline const int32_t kFirstWeek = DaysFromCivil(2021, 1, 4);

}  // namespace zeltra::versus
