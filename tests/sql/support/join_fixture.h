#pragma once
// Two small tables to join, in the fixture's database, and the joined rows
// of a query as texts:
//   Dept: (1, Sales) (2, Ops) (3, Empty); primary index on DeptID.
//   Emp:  Adams and Baker in 1, Clark in 2, Davis in none (NULL); Active
//         TRUE, FALSE, TRUE, NULL; primary index on EmpID, ByDept on DeptID.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/sql/data_query.h"
#include "sql/support/sql_fixture.h"

namespace zeltra::testing {

struct TEmpRow {
    int32_t EmpID = 0;
    std::string Name;
    std::optional<int32_t> DeptID;
    std::optional<bool> Active;
};

class JoinFixture : public SqlFixture {
protected:
    JoinFixture();

    // Parses sql and prepares its joined rows as a canned SELECT does: its
    // tables opened, JOIN clauses and WHERE made join steps, in join order.
    TDataQuery& OpenJoin(std::string_view sql);
    // OpenJoin, then the rest of WHERE applied in its two passes as an
    // execution applies it, the plan written when asked.
    TDataQuery& PrepareWhere(std::string_view sql, bool plan = false);
    // Where the WHERE and ON parts went: "inner Dept>Emp: cond", "row Emp: cond", "joined: cond",
    // "filter Emp: cond", "candidate: cond", one after another.
    static std::string Placement(TDataQuery& query);
    // Every joined row that passes the joined-row and candidate-row conditions, "Adams|Sales" (the Name of
    // each table in FROM order, NULL for none), from the first on or, backward, from the last.
    static std::vector<std::string> Walk(TDataQuery& query, bool backward = false);
    // Parses and prepares sql as a statement does.
    TDataQuery& Prepared(std::string_view sql, bool requestLive = false);
    // The engine error that preparing sql raises; a failure when none is raised.
    EZELTRAEngineError PreparationError(std::string_view sql);
    // Deletes the Emp row of that name through a cursor of its own.
    void DeleteEmp(std::string_view name);
};

// Makes Emp with the given rows (Dept with its three rows besides when withDept).
void CreateEmp(TDataDirectory& database, const std::vector<TEmpRow>& rows);
// Dept with (1, Sales) (2, Ops) (3, Empty) and, beyond three, (n, "D<n>").
void CreateDept(TDataDirectory& database, int32_t count = 3);
// A column of the table's current row read as the statement reads it.
std::string TextColumn(TSourceTable& source, std::string_view field);
std::optional<int32_t> IntColumn(TSourceTable& source, std::string_view field);

}  // namespace zeltra::testing
