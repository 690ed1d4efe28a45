// Source tables and the walks over joined rows, on Dept and Emp.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "engine/cursor/data_cursor.h"
#include "engine/foundation/core/data_engine.h"
#include "engine/foundation/core/error_codes.h"
#include "engine/sql/statement_kinds.h"
#include "sql/support/join_fixture.h"

namespace zeltra::testing {
namespace {

using Rows = std::vector<std::string>;

class SourceTables : public JoinFixture {};

struct TWalkCase {
    const char* Sql;
    Rows Expected;
};

TEST_F(SourceTables, JoinedRowsForwardAndTheExactReverseBackward) {
    const TWalkCase cases[] = {
        {"SELECT * FROM Dept, Emp",
         {"Sales|Adams", "Sales|Baker", "Sales|Clark", "Sales|Davis", "Ops|Adams", "Ops|Baker", "Ops|Clark",
          "Ops|Davis", "Empty|Adams", "Empty|Baker", "Empty|Clark", "Empty|Davis"}},
        {"SELECT * FROM Emp e LEFT OUTER JOIN Dept d ON e.DeptID = d.DeptID",
         {"Adams|Sales", "Baker|Sales", "Clark|Ops", "Davis|NULL"}},
        {"SELECT * FROM Emp e INNER JOIN Dept d ON e.DeptID = d.DeptID",
         {"Adams|Sales", "Baker|Sales", "Clark|Ops"}},
        // Rows without a department null-fill every table below the outer step.
        {"SELECT * FROM Emp e LEFT OUTER JOIN Dept d ON e.DeptID = d.DeptID "
         "LEFT OUTER JOIN Emp m ON d.DeptID = m.DeptID",
         {"Adams|Sales|Adams", "Adams|Sales|Baker", "Baker|Sales|Adams", "Baker|Sales|Baker",
          "Clark|Ops|Clark", "Davis|NULL|NULL"}},
        // A condition only on the outer row keeps every outer row.
        {"SELECT * FROM Emp e LEFT OUTER JOIN Dept d ON e.Active = TRUE",
         {"Adams|Sales", "Adams|Ops", "Adams|Empty", "Baker|NULL", "Clark|Sales", "Clark|Ops", "Clark|Empty",
          "Davis|NULL"}},
        // A department without employees is no row of an inner join but is of an outer one.
        {"SELECT * FROM Dept d LEFT OUTER JOIN Emp e ON d.DeptID = e.DeptID",
         {"Sales|Adams", "Sales|Baker", "Ops|Clark", "Empty|NULL"}},
        {"SELECT * FROM Dept d JOIN Emp e ON d.DeptID = e.DeptID JOIN Dept x ON e.DeptID = x.DeptID",
         {"Sales|Adams|Sales", "Sales|Baker|Sales", "Ops|Clark|Ops"}},
        // Two NULL keys are equal, as in every comparison; an outer row that is
        // not there (Davis's department above) still finds nothing below it.
        {"SELECT * FROM Emp e JOIN Emp m ON e.DeptID = m.DeptID",
         {"Adams|Adams", "Adams|Baker", "Baker|Adams", "Baker|Baker", "Clark|Clark", "Davis|Davis"}},
        {"SELECT * FROM Emp e LEFT OUTER JOIN Emp m ON m.DeptID = e.DeptID",
         {"Adams|Adams", "Adams|Baker", "Baker|Adams", "Baker|Baker", "Clark|Clark", "Davis|Davis"}},
        {"SELECT * FROM Emp e, Emp m WHERE e.DeptID = m.DeptID",
         {"Adams|Adams", "Adams|Baker", "Baker|Adams", "Baker|Baker", "Clark|Clark", "Davis|Davis"}},
        {"SELECT * FROM Emp e JOIN Emp m ON e.Name = m.Name",
         {"Adams|Adams", "Baker|Baker", "Clark|Clark", "Davis|Davis"}},
        {"SELECT * FROM Emp e JOIN Dept d ON UPPER(e.Name) = UPPER(d.Name)", {}},
        // An outer value of another type is folded to the joined column's for each outer row, NULL too.
        {"SELECT * FROM Emp e JOIN Dept d ON d.DeptID = e.DeptID * 1.0",
         {"Adams|Sales", "Baker|Sales", "Clark|Ops"}},
        {"SELECT * FROM Dept d JOIN Emp e ON e.DeptID = d.DeptID * 1.0",
         {"Sales|Adams", "Sales|Baker", "Ops|Clark"}},
        // RIGHT OUTER runs its joined table first, the other side LEFT OUTER joined to it.
        {"SELECT * FROM Dept d RIGHT OUTER JOIN Emp e ON d.DeptID = e.DeptID",
         {"Adams|Sales", "Baker|Sales", "Clark|Ops", "Davis|NULL"}},
        // A chain turned round: the last table drives, each parent hangs below its former child.
        {"SELECT * FROM Emp e JOIN Dept d ON e.DeptID = d.DeptID RIGHT OUTER JOIN Emp m ON d.DeptID = "
         "m.DeptID",
         {"Adams|Sales|Adams", "Adams|Sales|Baker", "Baker|Sales|Adams", "Baker|Sales|Baker",
          "Clark|Ops|Clark", "Davis|NULL|NULL"}},
    };
    for (const TWalkCase& c : cases) {
        SCOPED_TRACE(c.Sql);
        TDataQuery& query = OpenJoin(c.Sql);
        EXPECT_EQ(Walk(query), c.Expected);
        Rows reversed = c.Expected;
        std::ranges::reverse(reversed);
        EXPECT_EQ(Walk(query, true), reversed);
        // Walking again gives the same rows: the join filters are re-bound, not rebuilt.
        EXPECT_EQ(Walk(query), c.Expected);
    }
}

TEST_F(SourceTables, ARightOuterJoinIsTurnedRound) {
    TDataQuery& query = OpenJoin("SELECT * FROM Dept d RIGHT OUTER JOIN Emp e ON d.DeptID = e.DeptID");
    ASSERT_EQ(query.SourceTables.size(), 2u);
    TSourceTable& emp = *query.SourceTables[0];
    EXPECT_EQ(emp.Alias, "e");
    EXPECT_EQ(emp.Level, 1);
    ASSERT_EQ(emp.Joins.size(), 1u);
    EXPECT_EQ(emp.Joins[0]->Kind, joinkind::LeftOuter);
    EXPECT_EQ(&emp.Joins[0]->Right, query.SourceTables[1].get());
    EXPECT_TRUE(query.SourceTables[1]->Joins.empty());
}

TEST_F(SourceTables, JoinClausesThatCannotBeStepsAreRefusedAtTheirCondition) {
    struct TErrorCase {
        const char* Sql;
        const char* Detail;
    };
    const TErrorCase cases[] = {
        {"SELECT * FROM Emp a JOIN Dept b ON b.DeptID = c.DeptID JOIN Dept c ON a.DeptID = c.DeptID",
         "Table correlation name c in JOIN clause expression is invalid in SELECT SQL statement"},
        {"SELECT * FROM Emp a JOIN Dept b ON b.DeptID = 1",
         "JOIN clause expression for table b is invalid in SELECT SQL statement"},
        {"SELECT * FROM Emp e, Emp m LEFT OUTER JOIN Dept d ON m.DeptID = d.DeptID WHERE e.DeptID = d.DeptID",
         "Table correlation name d is the target of multiple join conditions in the WHERE or JOIN clause in "
         "SELECT SQL statement"},
        // Turned round, the RIGHT OUTER join would hang d under m as well as under e.
        {"SELECT * FROM Emp e LEFT OUTER JOIN Dept d ON e.DeptID = d.DeptID RIGHT OUTER JOIN Emp m ON "
         "d.DeptID = m.DeptID",
         "Table correlation name d is the target of multiple join conditions in the WHERE or JOIN clause in "
         "SELECT SQL statement"},
    };
    for (const TErrorCase& c : cases) {
        SCOPED_TRACE(c.Sql);
        try {
            OpenJoin(c.Sql);
            ADD_FAILURE() << "prepared";
        } catch (const EZELTRAEngineError& error) {
            EXPECT_EQ(error.ErrorCode, ZELTRA_SQLPARSE);
            EXPECT_EQ(error.Detail, c.Detail);
        }
    }
}

// As many tables as a query may name join, each to the one before, to the
// rows of the chain; one more is refused where it is named, in a FROM list
// as after JOIN.
TEST_F(SourceTables, AQueryJoinsUpToItsMostTablesAndRefusesOneMore) {
    // Tables t1 .. tN, each after the first joined to the one before it, or listed after a comma.
    const auto chain = [](std::size_t tables, bool joins) {
        std::string sql = "SELECT * FROM Dept t1";
        for (std::size_t n = 2; n <= tables; ++n) {
            const std::string alias = "t" + std::to_string(n);
            sql += joins ? " JOIN Dept " + alias + " ON " + alias + ".DeptID = t" + std::to_string(n - 1) +
                               ".DeptID"
                         : ", Dept " + alias;
        }
        return sql;
    };
    TDataQuery& joined = OpenJoin(chain(kMaxSourceTables, true));
    EXPECT_EQ(joined.SourceTables.size(), kMaxSourceTables);
    const std::vector<std::string> rows = Walk(joined);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[1].substr(0, 8), "Ops|Ops|");
    for (const bool joins : {true, false}) {
        SCOPED_TRACE(joins ? "JOIN" : "comma");
        const EZELTRAEngineError error = PrepareError(chain(kMaxSourceTables + 1, joins));
        EXPECT_EQ(error.ErrorCode, ZELTRA_SQLPARSE);
        EXPECT_EQ(error.Detail, "Maximum number of tables (256) exceeded in SELECT SQL statement");
        // At the name of the table one too many.
        const std::size_t before = chain(kMaxSourceTables, joins).size();
        EXPECT_EQ(error.Column,
                  static_cast<int32_t>(before + (joins ? std::string(" JOIN ") : ", ").size() + 1));
    }
}

TEST_F(SourceTables, AnOuterRowWithoutMatchReadsNullColumnsAndRecordIDZero) {
    TDataQuery& query = OpenJoin("SELECT * FROM Emp e LEFT OUTER JOIN Dept d ON e.DeptID = d.DeptID");
    TSourceTable& emp = *query.SourceTables[0];
    TSourceTable& dept = *query.SourceTables[1];
    ASSERT_TRUE(query.JoinedFirst());
    EXPECT_EQ(IntColumn(dept, "DeptID"), 1);
    EXPECT_NE(IntColumn(dept, "RecordID"), 0);
    while (TextColumn(emp, "Name") != "Davis") ASSERT_TRUE(query.JoinedNext());
    EXPECT_EQ(IntColumn(dept, "DeptID"), std::nullopt);
    EXPECT_EQ(TextColumn(dept, "Name"), "NULL");
    EXPECT_EQ(IntColumn(dept, "RecordID"), 0);
    EXPECT_FALSE(query.JoinedNext());
}

TEST_F(SourceTables, EachJoinStepAddsOneFilterAndRebindsItPerOuterRow) {
    TDataQuery& query = OpenJoin("SELECT * FROM Emp e LEFT OUTER JOIN Dept d ON e.DeptID = d.DeptID");
    TSourceTable& dept = *query.SourceTables[1];
    EXPECT_EQ(Walk(query).size(), 4u);
    EXPECT_EQ(Walk(query, true).size(), 4u);
    EXPECT_EQ(dept.Cursor->FilterCount(), 1u);
    ASSERT_NE(query.SourceTables[0]->Joins[0]->Filter, nullptr);
    // Dept's key answers the comparison: the step is an index lookup.
    EXPECT_GT(query.SourceTables[0]->Joins[0]->OptimizeLevel, 0);
}

// A step whose filter shows one record or none: the walk moves on to the
// next outer row without asking the joined table for a row past them, in
// either direction. A step that finds several records still walks them all.
// The joined side is computed, so no index answers it and the step filters
// the joined table for every outer row instead of looking its rows up.
TEST_F(SourceTables, AJoinedTableOfOneMatchIsNotReadPastIt) {
    const struct {
        const char* Sql;
        Rows Expected;
        int64_t JoinedSteps;  // the joined table's reads of each walk
    } cases[] = {
        // Davis's NULL department finds no record: one read, at the end, also when his row is kept.
        {"SELECT * FROM Emp e JOIN Dept d ON e.DeptID = d.DeptID + 0",
         {"Adams|Sales", "Baker|Sales", "Clark|Ops"},
         4},
        {"SELECT * FROM Emp e LEFT OUTER JOIN Dept d ON e.DeptID = d.DeptID + 0",
         {"Adams|Sales", "Baker|Sales", "Clark|Ops", "Davis|NULL"},
         4},
        // Sales has two employees, read with the one past them; Ops one, read alone; Empty none.
        {"SELECT * FROM Dept d JOIN Emp e ON d.DeptID = e.DeptID + 0",
         {"Sales|Adams", "Sales|Baker", "Ops|Clark"},
         5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Sql);
        TDataQuery& query = OpenJoin(c.Sql);
        TSourceTable& joined = query.SourceTables[0]->Joins[0]->Right;
        for (const bool backward : {false, true}) {
            Rows expected = c.Expected;
            if (backward) std::ranges::reverse(expected);
            const int64_t before = joined.CursorSteps;
            EXPECT_EQ(Walk(query, backward), expected);
            EXPECT_EQ(joined.CursorSteps - before, c.JoinedSteps) << (backward ? "backward" : "forward");
        }
    }
}

TEST_F(SourceTables, DeletedRecordsArePassedOver) {
    DeleteEmp("Baker");
    EXPECT_EQ(Walk(OpenJoin("SELECT * FROM Emp e JOIN Dept d ON e.DeptID = d.DeptID")),
              (Rows{"Adams|Sales", "Clark|Ops"}));
    EXPECT_EQ(Walk(OpenJoin("SELECT * FROM Dept, Emp")).size(), 9u);
}

// A join onto a larger indexed table, counted: the joined table shows only
// its matching records for each outer row, through one filter answered from
// its index and re-bound per outer row.
class IndexedJoin : public SqlFixture {
protected:
    static constexpr int32_t kOuterRows = 1000;
    static constexpr int32_t kInnerRows = 4000;
    IndexedJoin() {
        CreateDept(database_, kOuterRows);
        std::vector<TEmpRow> rows;
        // Departments 1..1000 get two employees each; the other half of the
        // employees are in departments that do not exist.
        for (int32_t i = 0; i < kInnerRows; ++i) rows.push_back({i + 1, "E", i % (2 * kOuterRows) + 1, true});
        CreateEmp(database_, rows);
    }
};

TEST_F(IndexedJoin, TheJoinedTableShowsOnlyItsMatchesThroughOneIndexedFilter) {
    TDataQuery& query = Parse("SELECT * FROM Dept d JOIN Emp e ON d.DeptID = e.DeptID");
    query.OpenSourceTables();
    query.PrepareJoins();
    TSourceTable& dept = *query.SourceTables[0];
    TSourceTable& emp = *query.SourceTables[1];

    int32_t joinedRows = 0;
    int32_t outerRows = 0;
    int32_t visibleInner = 0;
    int32_t lastOuter = 0;
    for (bool more = query.JoinedFirst(); more; more = query.JoinedNext()) {
        ++joinedRows;
        const int32_t outer = *IntColumn(dept, "DeptID");
        if (outer != lastOuter) {
            ++outerRows;
            visibleInner += emp.Cursor->GetRecordCount();
            lastOuter = outer;
        }
        EXPECT_EQ(IntColumn(emp, "DeptID"), outer);
    }
    EXPECT_EQ(outerRows, kOuterRows);
    EXPECT_EQ(joinedRows, kInnerRows / 2);
    // Only the matching records were ever visible to the joined walk.
    EXPECT_EQ(visibleInner, kInnerRows / 2);
    EXPECT_EQ(emp.Cursor->FilterCount(), 1u);
    EXPECT_EQ(dept.Joins[0]->OptimizeLevel, 2);
}

// ---- Names ---------------------------------------------------------------------------------------

struct TNameCase {
    const char* Given;
    const char* Database;  // nullptr: the statement's database directory
    const char* Table;
    const char* Alias;
};

TEST_F(SourceTables, NamesWithAndWithoutPaths) {
    const TNameCase cases[] = {
        {"Emp", nullptr, "Emp", "Emp"},
        {"emp.dat", nullptr, "emp", "emp"},
        {"data/Emp", "data", "Emp", "Emp"},
        {"data\\Emp.dat", "data", "Emp", "Emp"},
        {".\\Emp", ".", "Emp", "Emp"},
        {"Memory\\Emp", "Memory", "Emp", "Emp"},
        {"C:\\Data\\Emp", "C:\\Data", "Emp", "Emp"},
    };
    TDataQuery& query = Parse("SELECT * FROM Emp");
    for (const TNameCase& c : cases) {
        SCOPED_TRACE(c.Given);
        TSourceTable source(query);
        source.SetTableName(rtl::ShortString(c.Given));
        EXPECT_EQ(source.DatabaseName,
                  c.Database != nullptr ? rtl::ShortString(c.Database) : database_.Directory());
        EXPECT_EQ(source.TableName, c.Table);
        EXPECT_EQ(source.Alias, c.Alias);
    }
}

TEST_F(SourceTables, APathOpensThatDirectoryInALocalSession) {
    std::filesystem::create_directory(folder_.Path() + "/data");
    TDataDirectory& other = session_.OpenDataDirectory("Other", folder_.Path() + "/data", false, false);
    CreateDept(other);
    TSourceTable source(Parse("SELECT * FROM Emp"));
    source.SetTableName(rtl::ShortString(folder_.Path() + "/data/Dept"));
    source.Open(false);
    source.AllocRecordBuffer();
    source.Level = 1;
    Rows names;
    for (bool more = source.JoinFirst(); more; more = source.JoinNext())
        names.push_back(TextColumn(source, "Name"));
    EXPECT_EQ(names, (Rows{"Sales", "Ops", "Empty"}));
}

// A session serving a remote client: names are database names the server
// knows, never paths of the server's machine.
class ServedSourceTables : public JoinFixture {
protected:
    ServedSourceTables() {
        GetDataEngine().IsServer = true;
        session_.SetDatabaseDirectoryCallback(
            {[this](void*, const rtl::ShortString& name, rtl::ShortString& dir) {
                if (name == "Holvane") dir = rtl::ShortString(folder_.Path());
            }});
        session_.SetCheckRightCallback(
            {[this](void*, const rtl::ShortString&, uint32_t right) { checkedRights_.push_back(right); }});
    }
    ~ServedSourceTables() override { GetDataEngine().IsServer = false; }

    std::vector<uint32_t> checkedRights_;
};

TEST_F(ServedSourceTables, AKnownDatabaseOpensWithItsReadRightChecked) {
    TDataQuery& query = Parse("SELECT * FROM Emp");
    TSourceTable source(query);
    source.SetTableName("Holvane\\Dept");
    EXPECT_EQ(source.DatabaseName, "Holvane");
    source.Open(false);
    EXPECT_TRUE(source.Cursor->Active());
    EXPECT_EQ(checkedRights_, std::vector<uint32_t>{0});
}

// Each statement asks for the right of its kind on the database it changes.
TEST_F(ServedSourceTables, AStatementAsksTheRightOfItsKind) {
    const std::pair<const char*, std::vector<uint32_t>> cases[] = {
        {"INSERT INTO Dept VALUES (4, 'x')", {0, 1}},
        {"UPDATE Emp SET Name = 'x'", {0, 2}},
        {"DELETE FROM Emp", {0, 3}},
        {"CREATE INDEX byName ON Dept (Name)", {4}},
        {"ALTER TABLE Dept ADD Code INTEGER", {5}},
        {"EMPTY TABLE Dept", {3}},
        {"OPTIMIZE TABLE Dept", {8}},
        {"DROP TABLE Dept", {6}},
        {"RENAME TABLE Dept TO Other", {7}},
    };
    for (const auto& [sql, rights] : cases) {
        SCOPED_TRACE(sql);
        checkedRights_.clear();
        NewStatement().Prepare(sql, 1, 1);
        EXPECT_EQ(checkedRights_, rights);
    }
}

TEST_F(ServedSourceTables, PathsOutsideTheServersDatabasesAreRefusedBeforeAnyFileIsOpened) {
    TDataQuery& query = Parse("SELECT * FROM Emp");
    const std::string outside = folder_.Path() + "/outside";
    std::filesystem::create_directory(outside);
    for (const std::string& name :
         {std::string("..\\Emp"), std::string("Holvane\\..\\..\\Emp"), std::string("\\etc\\Emp"),
          std::string("C:\\Data\\Emp"), outside + "/Emp", std::string("Unknown\\Emp")}) {
        SCOPED_TRACE(name);
        TSourceTable source(query);
        try {
            source.SetTableName(rtl::ShortString(name));
            source.Open(false);
            ADD_FAILURE() << "opened";
        } catch (const EZELTRAEngineError& error) {
            EXPECT_EQ(error.ErrorCode, ZELTRA_REMOTEINVDB);
        }
        EXPECT_EQ(source.Database, nullptr);
        EXPECT_FALSE(source.Cursor);
    }
    EXPECT_TRUE(std::filesystem::is_empty(outside));
    EXPECT_TRUE(checkedRights_.empty());
}

}  // namespace
}  // namespace zeltra::testing
