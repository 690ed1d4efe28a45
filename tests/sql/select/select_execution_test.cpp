// SELECT statements run end to end on small tables: rows, names, grouping
// and aggregates, TOP, DISTINCT, the set operations, sub-queries, live
// results, plans and a progress abort.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "engine/foundation/core/engine_error.h"
#include "engine/foundation/core/error_codes.h"
#include "engine/storage/filters/filter.h"
#include "sql/support/select_fixture.h"

namespace zeltra {
namespace {

using TextRows = std::vector<std::string>;
using testing::TTestColumn;

// Dept (1, Sales) (2, Ops) (3, Empty); Emp (EmpID, LastName, DeptID, Hours,
// Notes memo) = (1, Adams, 1, 8) (2, Baker, 1, 4) (3, Clark, 2, NULL)
// (4, Davis, NULL, 6); Nums (v) = 2, 4, 4, 4, 5, 5, 7, 9.
class SelectExecution : public testing::SelectFixture {
protected:
    // An empty cell, written {}, is stored as NULL. The expected values lean on two of them: Clark
    // has no Hours and Davis has no DeptID, so Hours sums to 18 over three values and the DeptID
    // groups are NULL, 1 and 2. Changing a row here changes expectations in nearly every test of
    // this fixture.
    SelectExecution() {
        MakeTable("Dept", {{"DeptID", fieldtype::Integer}, {"Name", fieldtype::String, 20}},
                  {{"1", "Sales"}, {"2", "Ops"}, {"3", "Empty"}}, true);
        MakeTable("Emp",
                  {{"EmpID", fieldtype::Integer},
                   {"LastName", fieldtype::String, 20},
                   {"DeptID", fieldtype::Integer},
                   {"Hours", fieldtype::Integer},
                   {"Notes", fieldtype::Blob, 0, fieldsubtype::Memo}},
                  {{"1", "Adams", "1", "8", {}},
                   {"2", "Baker", "1", "4", {}},
                   {"3", "Clark", "2", {}, {}},
                   {"4", "Davis", {}, "6", {}}},
                  true);
        std::vector<testing::TTextRow> nums;
        // Eight values with mean 5 whose squared deviations 9, 1, 1, 1, 0, 0, 4 and 16 add up to
        // 32. The sample deviation is therefore the root of 32 / 7, the 2.13809 that
        // AggregateArithmetic expects.
        for (const char* v : {"2", "4", "4", "4", "5", "5", "7", "9"}) nums.push_back({v});
        MakeTable("Nums", {{"v", fieldtype::Float}}, nums);
    }
    // The rows of sql; none, and a failure that names the error, when it raises.
    TextRows RowsOrNone(std::string_view sql) {
        // Only an engine error is caught here. ADD_FAILURE does not leave the function, so a loop
        // over cases goes on to its next statement after one has raised.
        try {
            return Rows(sql);
        } catch (const EZELTRAEngineError& e) {
            ADD_FAILURE() << e.what();
        }
        // Reached only after an error. A case that expects rows then fails its comparison as well,
        // while one that expects none still fails through the recorded error.
        return {};
    }
};

// Sql is a borrowed pointer, so a text built at run time must outlive the array of cases. Expected
// holds one string per row, its columns joined by "|" and a NULL written as the word NULL.
// HavingTakesNullAsWhereDoes puts only a condition in Sql and builds the statements around it.
struct TRowsCase {
    const char* Sql;
    TextRows Expected;
};

TEST_F(SelectExecution, RowsOfPlainJoinedGroupedAndSetStatements) {
    // Several cases pin how this engine treats NULL, which is not the three-valued logic of
    // standard SQL. DeptID = NULL finds Davis, NOT (Hours < 5) keeps Clark although his Hours are
    // NULL, and NOT IN keeps Davis. Aggregates skip NULL: COUNT(Hours) is 3 and AVG(Hours) is 18 /
    // 3 = 6. A SUM over no rows is NULL, while COUNT(*) over none is 0.
    const TRowsCase cases[] = {
        {"SELECT LastName FROM Emp WHERE DeptID = 1 ORDER BY LastName", {"Adams", "Baker"}},
        {"SELECT e.LastName, d.Name FROM Emp e LEFT OUTER JOIN Dept d ON e.DeptID = d.DeptID ORDER BY "
         "e.LastName",
         {"Adams|Sales", "Baker|Sales", "Clark|Ops", "Davis|NULL"}},
        {"SELECT d.Name, COUNT(*), SUM(e.Hours) FROM Dept d JOIN Emp e ON e.DeptID = d.DeptID GROUP BY "
         "d.Name",
         {"Ops|1|NULL", "Sales|2|12"}},
        {"SELECT d.Name, COUNT(*), SUM(e.Hours) FROM Dept d JOIN Emp e ON e.DeptID = d.DeptID GROUP BY "
         "d.Name "
         "HAVING COUNT(*) > 1",
         {"Sales|2|12"}},
        {"SELECT COUNT(Hours), AVG(Hours) FROM Emp", {"3|6"}},
        {"SELECT LastName, Hours FROM Emp ORDER BY Hours DESC TOP 2", {"Adams|8", "Davis|6"}},
        {"SELECT DeptID FROM Dept EXCEPT SELECT DeptID FROM Emp", {"3"}},
        {"SELECT DeptID FROM Dept UNION SELECT DeptID FROM Emp", {"1", "2", "3", "NULL"}},
        {"SELECT DeptID FROM Dept INTERSECT SELECT DeptID FROM Emp", {"1", "2"}},
        {"SELECT LastName FROM Emp WHERE DeptID IN (SELECT DeptID FROM Dept WHERE Name = 'Sales')",
         {"Adams", "Baker"}},
        {"SELECT LastName FROM Emp WHERE DeptID = NULL", {"Davis"}},
        {"SELECT LastName FROM Emp WHERE NOT (Hours < 5)", {"Adams", "Clark", "Davis"}},
        {"SELECT SUM(Hours), COUNT(*) FROM Emp WHERE DeptID = 9", {"NULL|0"}},
        {"SELECT LastName FROM Emp WHERE DeptID NOT IN (SELECT DeptID FROM Dept WHERE DeptID > 1)",
         {"Adams", "Baker", "Davis"}},
    };
    for (const TRowsCase& c : cases) {
        SCOPED_TRACE(c.Sql);
        // Both texts searched for below must be present to pick out a set operation: the joins and
        // sub-queries also read Dept, but only EXCEPT, UNION and INTERSECT contain "SELECT DeptID
        // FROM Emp". Sorting is by text, which puts "NULL" after the digits, as the UNION case
        // lists it.
        TextRows rows = RowsOrNone(c.Sql);
        // The set operations' order is the merge's; their rows are compared as a set.
        if (std::string_view(c.Sql).find(" FROM Dept ") != std::string_view::npos &&
            std::string_view(c.Sql).find("SELECT DeptID FROM Emp") != std::string_view::npos)
            std::ranges::sort(rows);
        EXPECT_EQ(rows, c.Expected);
    }
    // UNION ALL removes nothing: three Dept rows and four Emp rows give seven, Davis's NULL
    // included.
    EXPECT_EQ(Rows("SELECT DeptID FROM Dept UNION ALL SELECT DeptID FROM Emp").size(), 7u);
}

// A condition on the grouped column keeps the same groups in HAVING as in
// WHERE, NULL constants included; an aggregate compares to NULL as well.
TEST_F(SelectExecution, HavingTakesNullAsWhereDoes) {
    // The groups to choose from are NULL with one row, 1 with two and 2 with one. A NULL inside an
    // IN list matches the NULL group, so NOT IN (2, NULL) leaves only 1|2. A NULL bound makes
    // BETWEEN keep nothing at either end, and a bare NULL as the condition counts as false.
    const TRowsCase cases[] = {
        {"DeptID IS NULL", {"NULL|1"}},
        {"DeptID IS NOT NULL", {"1|2", "2|1"}},
        {"DeptID = NULL", {"NULL|1"}},
        {"DeptID <> NULL", {"1|2", "2|1"}},
        {"DeptID IN (2, NULL)", {"2|1", "NULL|1"}},
        {"DeptID NOT IN (2, NULL)", {"1|2"}},
        {"DeptID BETWEEN NULL AND 1", {}},
        {"DeptID BETWEEN 1 AND NULL", {}},
        {"NULL", {}},
    };
    // The order of groups is not what this test is about, and filtering before or after grouping
    // might change it, so both results are sorted as text before they are compared.
    const auto sorted = [this](const std::string& sql) {
        TextRows rows = Rows(sql);
        std::ranges::sort(rows);
        return rows;
    };
    for (const TRowsCase& c : cases) {
        SCOPED_TRACE(c.Sql);
        // The try stands inside the loop so that a condition the engine rejects is reported under
        // its own trace and the remaining conditions still run.
        try {
            const TextRows having =
                sorted(std::string("SELECT DeptID, COUNT(*) FROM Emp GROUP BY DeptID HAVING ") + c.Sql);
            EXPECT_EQ(having, c.Expected);
            // The same condition now removes rows before they are grouped. As it names only the
            // grouping column, it drops either all the rows of a group or none, so the counts must
            // agree with those of HAVING.
            EXPECT_EQ(having, sorted(std::string("SELECT DeptID, COUNT(*) FROM Emp WHERE ") + c.Sql +
                                     " GROUP BY DeptID"));
        } catch (const EZELTRAEngineError& e) {
            ADD_FAILURE() << e.what();
        }
    }
    // Group 2 consists of Clark alone, whose Hours are NULL, so its sum is NULL. The other sums
    // are 6 for the NULL group and 12 for group 1. The NULL is thus in the aggregate and not in
    // the grouping column.
    EXPECT_EQ(Rows("SELECT DeptID, SUM(Hours) FROM Emp GROUP BY DeptID HAVING SUM(Hours) IS NULL"),
              (TextRows{"2|NULL"}));
    EXPECT_EQ(Rows("SELECT DeptID, SUM(Hours) FROM Emp GROUP BY DeptID HAVING SUM(Hours) = NULL"),
              (TextRows{"2|NULL"}));
}

TEST_F(SelectExecution, ResultColumnNames) {
    TQueryStatement& statement =
        Run("SELECT d.Name, COUNT(*), SUM(e.Hours) FROM Dept d JOIN Emp e ON e.DeptID = d.DeptID GROUP BY "
            "d.Name");
    // The table alias is left out of a generated name: e.Hours becomes "Sum Of Hours" and d.Name
    // becomes "Name".
    EXPECT_EQ(ColumnNames(*statement.GetResultCursor()), (TextRows{"Name", "Count Of *", "Sum Of Hours"}));
}

TEST_F(SelectExecution, AggregateArithmetic) {
    // Two sets of equal values whose deviation must come out as exactly 0. Neither 0.1 nor
    // 100000000.1 has an exact binary form, so a method that subtracts two large rounded totals
    // could leave a small remainder, or a negative one under the root. The cases pick a set with v
    // < 1 or v > 1.
    MakeTable("Spread", {{"v", fieldtype::Float}},
              {{"0.1"},
               {"0.1"},
               {"0.1"},
               {"100000000.1"},
               {"100000000.1"},
               {"100000000.1"},
               {"100000000.1"},
               {"100000000.1"}});
    // A NULL comes first and the real values are all negative. A maximum that started from 0, or
    // from the NULL read as 0, would answer 0 here instead of -2.
    MakeTable("Neg", {{"g", fieldtype::Integer}, {"x", fieldtype::Integer}},
              {{"1", {}}, {"1", "-5"}, {"1", "-2"}});
    // STDDEV divides by n - 1, so the single row v = 9 is an edge case that must give 0 and not a
    // division by zero. RUNSUM adds up in group order: 6 for the NULL group, then 6 + 12 = 18,
    // then 18 again as group 2 adds nothing. With HAVING COUNT(*) > 1, group 1 still shows 18, so
    // the total includes the 6 of a group that HAVING drops.
    const TRowsCase cases[] = {
        {"SELECT STDDEV(v) FROM Nums", {"2.13809"}},
        {"SELECT STDDEV(v) FROM Nums WHERE v = 9", {"0"}},
        {"SELECT STDDEV(v) FROM Spread WHERE v < 1", {"0"}},
        {"SELECT STDDEV(v) FROM Spread WHERE v > 1", {"0"}},
        {"SELECT COUNT(Notes) FROM Emp", {"0"}},
        {"SELECT g, MAX(x) FROM Neg GROUP BY g", {"1|-2"}},
        {"SELECT MAX(x) FROM Neg", {"-2"}},
        {"SELECT LIST(LastName, '; ') FROM Emp WHERE DeptID = 1", {"Adams; Baker"}},
        {"SELECT LIST(LastName) FROM Emp", {"Adams,Baker,Clark,Davis"}},
        // A group whose sum is NULL shows the total so far.
        {"SELECT DeptID, RUNSUM(Hours) FROM Emp GROUP BY DeptID", {"NULL|6", "1|18", "2|18"}},
        {"SELECT DeptID, RUNSUM(Hours), COUNT(*) FROM Emp GROUP BY DeptID HAVING COUNT(*) > 1", {"1|18|2"}},

        {"SELECT AVG(Hours) FROM Emp UNION SELECT AVG(Hours) FROM Emp", {"6"}},
        {"SELECT SUM(Hours) + 1 FROM Emp", {"19"}},
    };
    for (const TRowsCase& c : cases) {
        SCOPED_TRACE(c.Sql);
        EXPECT_EQ(Rows(c.Sql), c.Expected);
    }
}

TEST_F(SelectExecution, ACountWithWhereIsTheFilteredRecordCount) {
    TQueryStatement& statement = Run("SELECT COUNT(*) FROM Emp WHERE DeptID = 1");
    // Answered by the count through the WHERE filter: no candidate is read.
    EXPECT_TRUE(statement.Query()->AggregateShortcut);
    // The source table's record buffer serves as the witness: a candidate row read into it would
    // leave non-zero bytes. Both an unallocated buffer and one still all zero therefore mean that
    // no row was fetched.
    EXPECT_TRUE(statement.Query()->FirstSourceTable()->RecordBuffer.empty() ||
                std::ranges::all_of(statement.Query()->FirstSourceTable()->RecordBuffer,
                                    [](uint8_t b) { return b == 0; }));
    EXPECT_EQ(ReadRows(*statement.GetResultCursor()), (TextRows{"2"}));
}

TEST_F(SelectExecution, ACountAppliesEachPartOfItsWhereOnceWhetherAnIndexServesItOrNot) {
    struct TCountCase {
        const char* Sql;
        const char* Count;
    };
    // EmpID is indexed, DeptID and Hours are not.
    const TCountCase cases[] = {
        {"SELECT COUNT(*) FROM Emp WHERE EmpID <= 3", "3"},
        {"SELECT COUNT(*) FROM Emp WHERE Hours >= 5", "2"},
        {"SELECT COUNT(*) FROM Emp WHERE EmpID <= 3 AND Hours >= 5", "1"},
        {"SELECT COUNT(*) FROM Emp WHERE DeptID = 1 OR Hours IS NULL", "3"},
    };
    for (const TCountCase& c : cases) {
        SCOPED_TRACE(c.Sql);
        // The last argument asks for the plan, which is left in lastPlan_ and searched below. The
        // statement must stay alive as well, because the filters are read from its source table's
        // cursor after the run.
        TQueryStatement& statement = Run(c.Sql, false, nullptr, true);
        EXPECT_EQ(ReadRows(*statement.GetResultCursor()), (TextRows{c.Count}));
        const auto filters = statement.Query()->FirstSourceTable()->Cursor->Filters();
        // The right count alone would not show a condition applied twice, since filtering again by
        // the same test changes no row. Exactly one active filter on the cursor shows that the
        // indexed and the unindexed parts were not each set up a second time.
        EXPECT_EQ(std::ranges::count_if(filters, [](const auto& filter) { return filter->Active(); }), 1);
        std::size_t entries = 0;
        // Each search resumes one character past the last match, so every occurrence in the plan
        // is counted once and the loop ends at npos.
        for (std::size_t at = lastPlan_.find("The expression:"); at != std::string::npos;
             at = lastPlan_.find("The expression:", at + 1))
            ++entries;
        EXPECT_EQ(entries, 1u) << lastPlan_;
    }
}

TEST_F(SelectExecution, ParametersTakeTheirValuesAtEachRun) {
    TQueryStatement& statement = NewStatement();
    statement.Prepare("SELECT LastName FROM Emp WHERE DeptID = ? ORDER BY LastName", 1, 1);
    TFieldDefinition definition;
    // The definition and the buffer must agree: an Integer takes 4 bytes of storage, and the value
    // handed over in the loop is exactly that long.
    definition.SetFieldType(fieldtype::Integer);
    definition.SetStorageSize(4);
    const TFieldDefinition definitions[] = {definition};
    TDataCursor* result = nullptr;
    std::string plan;
    // The statement is prepared once and executed twice with different values. The second run must
    // give Clark alone, with neither the first value nor the first run's rows carried over.
    for (const auto& [deptID, expected] :
         {std::pair{1, TextRows{"Adams", "Baker"}}, {2, TextRows{"Clark"}}}) {
        // The parameter's four bytes start at offset 1, behind a leading byte set to 1, which is
        // why the buffer is one byte longer than the declared storage size.
        uint8_t buffer[5] = {1};
        std::memcpy(buffer + 1, &deptID, sizeof deptID);
        // An ASSERT, because the next line dereferences the result pointer, which is null until a
        // run has set it.
        ASSERT_TRUE(statement.Execute(result, {definitions, buffer, {}}, false, plan, false, false, false));
        EXPECT_EQ(ReadRows(*result), expected);
    }
}

TEST_F(SelectExecution, IdentityAndSubQueriesOfEitherKind) {
    // @@IDENTITY is answered from the session's last identity value, so the test plants a number
    // that no table here contains. The statement has no FROM and must still give one row with a
    // column named Identity.
    session_.LastIdentityValue = 42;
    TQueryStatement& identity = Run("SELECT @@IDENTITY");
    EXPECT_EQ(ColumnNames(*identity.GetResultCursor()), (TextRows{"Identity"}));
    EXPECT_EQ(ReadRows(*identity.GetResultCursor()), (TextRows{"42"}));
    // A canned sub-query (its item is computed) is filtered per outer row as a live one is.
    EXPECT_EQ(
        Rows("SELECT LastName FROM Emp WHERE DeptID IN (SELECT DeptID + 0 FROM Dept WHERE Name = 'Ops')"),
        (TextRows{"Clark"}));
    // The multiplication makes the sub-query's item computed while leaving its values at 1, 2 and
    // 3. That rules out Adams, Baker and Clark; Davis's NULL equals none of them and so passes NOT
    // IN.
    EXPECT_EQ(Rows("SELECT LastName FROM Emp WHERE DeptID NOT IN (SELECT DeptID * 1 FROM Dept) ORDER BY "
                   "LastName"),
              (TextRows{"Davis"}));
}

TEST_F(SelectExecution, TopDistinctAndRowLimits) {
    // Among equal keys the earlier row stays.
    EXPECT_EQ(Rows("SELECT LastName, DeptID FROM Emp ORDER BY DeptID TOP 2"),
              (TextRows{"Davis|NULL", "Adams|1"}));
    TQueryStatement& statement = NewStatement();
    // The limit counts result rows and not rows read. The DeptID values are 1, 1, 2 and NULL; if
    // the repeated 1 used up the limit of two, the result would hold only the 1.
    statement.SetMaxRowCount(2);
    statement.Prepare("SELECT DISTINCT DeptID FROM Emp", 1, 1);
    TDataCursor* result = nullptr;
    std::string plan;
    ASSERT_TRUE(statement.Execute(result, {}, false, plan, false, false, false));
    EXPECT_EQ(ReadRows(*result), (TextRows{"1", "2"}));
    // With three sevens against two, the ALL forms work on the number of copies: EXCEPT ALL leaves
    // 3 - 2 = 1 and INTERSECT ALL keeps the smaller count, 2. Plain EXCEPT drops the value
    // altogether, since it occurs on the right at all.
    MakeTable("Three", {{"x", fieldtype::Integer}}, {{"7"}, {"7"}, {"7"}});
    MakeTable("Two", {{"x", fieldtype::Integer}}, {{"7"}, {"7"}});
    EXPECT_EQ(Rows("SELECT x FROM Three EXCEPT ALL SELECT x FROM Two"), (TextRows{"7"}));
    EXPECT_EQ(Rows("SELECT x FROM Three EXCEPT SELECT x FROM Two"), TextRows{});
    EXPECT_EQ(Rows("SELECT x FROM Three INTERSECT ALL SELECT x FROM Two"), (TextRows{"7", "7"}));
}

// TOP over an order no index gives keeps exactly the first rows of the whole
// ordered result: ties in the order the rows came, NULLs where the order puts them.
TEST_F(SelectExecution, TopWithoutAnIndexKeepsTheFirstRowsOfTheWholeOrder) {
    // (n, k, s) arriving with ties interleaved and NULL keys.
    const std::vector<testing::TTextRow> ties = {
        {"1", "5", "b"}, {"2", "3", "a"}, {"3", {}, "c"},  {"4", "5", "a"}, {"5", "3", "b"},
        {"6", "7", "a"}, {"7", {}, "a"},  {"8", "5", "c"}, {"9", "1", "b"}, {"10", "5", "b"}};
    MakeTable("Ties", {{"n", fieldtype::Integer}, {"k", fieldtype::Integer}, {"s", fieldtype::String, 10}},
              ties);
    // Many rows entering and leaving a TOP 10: keys repeat every 7 rows, arriving in a scattered order.
    std::vector<testing::TTextRow> many;
    // As 37 and 300 share no factor, n * 37 % 300 takes each value from 0 to 299 once, and the
    // remainder by 7 turns these into keys 0 to 6. Row 1 gets 37 % 7 = 2 and row 9 gets 33 % 7 =
    // 5. Key 6 has 42 rows, so a TOP 10 by k DESC lies wholly inside one tie and depends on
    // keeping the earliest arrivals.
    for (int32_t n = 1; n <= 300; ++n)
        many.push_back({std::to_string(n), std::to_string(n * 37 % 300 % 7), std::to_string(n % 3)});
    MakeTable("Many", {{"n", fieldtype::Integer}, {"k", fieldtype::Integer}, {"s", fieldtype::String, 10}},
              many);
    // Letters that differ only in case separate the NOCASE order from the plain one, and the
    // negative fractions next to NULL show whether f is compared as a number.
    MakeTable("Mixed", {{"n", fieldtype::Integer}, {"s", fieldtype::String, 10}, {"f", fieldtype::Float}},
              {{"1", "b", {}}, {"2", "a", {}}, {"3", "c", "2.5"}, {"4", "A", "-1"}, {"5", "B", "-0.5"}});
    struct TTopCase {
        const char* Sql;
        int32_t Count;
        TextRows Expected;  // empty: only compared with the whole order
    };
    // Among the counts are the edges: 0 gives no rows, and 20 is more than the ten rows of Ties.
    // For k with TOP 6, the NULL rows 3 and 7 come first, then 9 with key 1, 2 and 5 with key 3,
    // and last row 1, the earliest of the four rows with key 5.
    const TTopCase cases[] = {
        {"SELECT n, k FROM Ties ORDER BY k", 3, {"3|NULL", "7|NULL", "9|1"}},
        {"SELECT n, k FROM Ties ORDER BY k", 6, {"3|NULL", "7|NULL", "9|1", "2|3", "5|3", "1|5"}},
        {"SELECT n, k FROM Ties ORDER BY k DESC", 3, {"6|7", "1|5", "4|5"}},
        {"SELECT n, k FROM Ties ORDER BY k DESC", 9, {}},
        {"SELECT n, k, s FROM Ties ORDER BY k DESC, s", 4, {"6|7|a", "4|5|a", "1|5|b", "10|5|b"}},
        {"SELECT n, k, s FROM Ties ORDER BY s DESC, k", 5, {}},
        {"SELECT n, s FROM Ties ORDER BY s", 1, {"2|a"}},
        {"SELECT n, k FROM Ties ORDER BY k", 0, {}},
        {"SELECT n, k FROM Ties ORDER BY k DESC", 20, {}},
        {"SELECT DISTINCT k FROM Ties ORDER BY k DESC", 2, {"7", "5"}},
        {"SELECT DISTINCT s, k FROM Ties ORDER BY k", 4, {}},
        {"SELECT n, k FROM Many ORDER BY k DESC", 10, {}},
        {"SELECT n, k, s FROM Many ORDER BY k, s DESC", 10, {}},
        {"SELECT n, k, s FROM Many WHERE k <> 6 ORDER BY k DESC, s", 25, {}},
        // Computed columns, ordered by and not.
        {"SELECT n, k * 2 + n FROM Many ORDER BY 2 DESC", 10, {}},
        {"SELECT n, n * 2, k FROM Many ORDER BY k, n DESC", 10, {}},
        // One column ordered by: judged on its value in the record, in its own order.
        {"SELECT n, s FROM Mixed ORDER BY s NOCASE", 3, {"2|a", "4|A", "1|b"}},
        {"SELECT n, s FROM Mixed ORDER BY s", 3, {"4|A", "5|B", "2|a"}},
        {"SELECT n, f FROM Mixed ORDER BY f DESC", 3, {"3|2.5", "5|-0.5", "4|-1"}},
        {"SELECT n, f FROM Mixed ORDER BY f", 2, {"1|NULL", "2|NULL"}},
        {"SELECT n, CAST(f AS INTEGER) FROM Mixed ORDER BY 2 DESC", 3, {}},
        {"SELECT m.n, t.k FROM Mixed m JOIN Ties t ON t.n = m.n ORDER BY t.k DESC", 2, {"1|5", "4|5"}},
        // Several columns ordered by: judged on their values in their records, each in its own order.
        {"SELECT n, f, s FROM Mixed ORDER BY f, s DESC", 3, {"1|NULL|b", "2|NULL|a", "4|-1|A"}},
        {"SELECT n, s, f FROM Mixed ORDER BY s, f DESC NOCASE", 3, {}},
        {"SELECT m.s, t.k, t.s FROM Mixed m JOIN Ties t ON t.n = m.n ORDER BY t.k DESC, m.s", 3, {}},
        {"SELECT n, k, n * 2 FROM Many ORDER BY k, 3 DESC", 10, {}},
    };
    for (const TTopCase& c : cases) {
        const std::string top = std::string(c.Sql) + " TOP " + std::to_string(c.Count);
        SCOPED_TRACE(top);
        // The same statement without TOP supplies the expected rows, so a case needs no list of
        // its own and ties are held to the order of the full result.
        TextRows whole = Rows(c.Sql);
        // The minimum matters when TOP asks for more rows than there are: resizing to the larger
        // count would pad the expectation with empty strings, which would never match.
        whole.resize(std::min<std::size_t>(whole.size(), static_cast<std::size_t>(c.Count)));
        const TextRows rows = Rows(top);
        EXPECT_EQ(rows, whole);
        // The written rows guard against both runs being wrong in the same way, which comparing
        // them with each other cannot show.
        if (!c.Expected.empty()) {
            EXPECT_EQ(rows, c.Expected);
        }
    }
}

TEST_F(SelectExecution, TopWithoutAnIndexJudgesEachOrderColumnAsTheResultOrdersIt) {
    // Ties on every column, NULLs, negative numbers, and texts whose locale
    // order is not their byte order (case and accents).
    const char* const texts[] = {"b", "B", "a", "A", "\351a", "eb", "E", "ab", "\311", "e"};
    // Gives a cell that is NULL when the condition holds and the text otherwise. The text is built
    // in either case, so its expression must be valid for every n.
    const auto unless = [](bool null, std::string text) -> std::optional<std::string> {
        if (null) return std::nullopt;
        return text;
    };
    std::vector<testing::TTextRow> rows;
    // Each column repeats on its own cycle, so ties on one column meet different values in the
    // next. Row 1 gets the date 2024-01-04, w = 13 % 7 - 3 = 3, g = 5,000,000,000,000, t = "A" and
    // f = 3 * 0.5 - 1 = 0.5. The g values go far beyond 32 bits, so a comparison cut to that width
    // would misplace them. NULLs fall on multiples of 5, 3, 11 and 4, while w has none.
    for (int32_t n = 1; n <= 60; ++n) {
        rows.push_back({std::to_string(n), unless(n % 5 == 0, "2024-01-0" + std::to_string(1 + n * 7 % 4)),
                        std::to_string(n * 13 % 7 - 3),
                        unless(n % 3 == 0, std::to_string((n * 7919 % 11 - 5) * 1000000000000LL)),
                        unless(n % 11 == 0, texts[n * 3 % 10]),
                        unless(n % 4 == 0, std::to_string(n * 3 % 5 * 0.5 - 1))});
    }
    MakeTable("Kinds",
              {{"n", fieldtype::Integer},
               {"d", fieldtype::Date},
               {"w", fieldtype::SmallInt},
               {"g", fieldtype::LargeInt},
               {"t", fieldtype::String, 8},
               {"f", fieldtype::Float}},
              rows);
    // Most of these mix ascending and descending columns of different types, so a comparison that
    // applied one direction or one type to the whole key would keep the wrong rows.
    const char* const orders[] = {
        "SELECT n, d, t FROM Kinds ORDER BY d DESC, t",
        "SELECT n, t, w FROM Kinds ORDER BY t, w DESC",
        "SELECT n, t, d, f FROM Kinds ORDER BY t DESC, d, f DESC",
        "SELECT n, w, g, f FROM Kinds ORDER BY w, g DESC, f",
        "SELECT n, g, t FROM Kinds ORDER BY g, t DESC",
        "SELECT t, n FROM Kinds ORDER BY t NOCASE",
        "SELECT RecordID, t FROM Kinds ORDER BY t DESC, RecordID DESC",
        "SELECT n, f, w FROM Kinds WHERE w <> 0 ORDER BY f, w",
    };
    for (const char* order : orders) {
        for (const char* locale : {"", " LOCALE CODE 1033"}) {
            // The full result is computed once per order and locale, and all three counts are
            // checked against its beginning. It must use the same locale as the TOP statement, or
            // the two would differ rightly.
            const TextRows whole = Rows(std::string(order) + locale);
            for (const int32_t count : {1, 7, 25}) {
                // LOCALE follows TOP in the statement, so the count has to be inserted between the
                // order and the locale text and cannot simply be appended.
                const std::string top = std::string(order) + " TOP " + std::to_string(count) + locale;
                SCOPED_TRACE(top);
                const TextRows expected(whole.begin(),
                                        whole.begin() + std::min<std::ptrdiff_t>(count, std::ssize(whole)));
                EXPECT_EQ(Rows(top), expected);
            }
        }
    }
    // Candidates that arrive once the result is full are judged in the
    // locale, which orders "B" after "ab" and ignores accents; bytes do neither.
    EXPECT_EQ(Rows("SELECT t FROM Kinds WHERE n IN (2, 3, 4, 7, 8, 9) ORDER BY t TOP 3 LOCALE CODE 1033"),
              (TextRows{"a", "ab", "B"}));
}

TEST_F(SelectExecution, ASumItsColumnCannotHoldIsAnError) {
    // 33,000 times 65,535 is 2,162,655,000, just over the 2,147,483,647 that a signed 32-bit
    // integer can hold. With 32,768 rows the sum would be 2,147,450,880 and still fit, so the
    // number of rows must not be lowered below that.
    std::vector<testing::TTextRow> rows(33000, testing::TTextRow{"65535"});
    MakeTable("Words", {{"w", fieldtype::Word}}, rows);
    try {
        Run("SELECT SUM(w) FROM Words");
        // Reached only if the statement returns normally; without this line a sum that silently
        // wrapped round would pass the test.
        ADD_FAILURE() << "no error";
    } catch (const EZELTRAEngineError& e) {
        // The message has to contain "Sum", so an unrelated engine error does not satisfy the
        // test.
        EXPECT_NE(std::string(e.what()).find("Sum"), std::string::npos) << e.what();
    }
}

// UNION ALL copies every member's memo values whole: short ones, ones over
// many BLOB blocks, empty and NULL ones; beside another column of one type
// in both members or of two, with the members' results live or canned.
TEST_F(SelectExecution, UnionAllKeepsEveryMembersMemos) {
    std::string longA;
    std::string longB;
    // Every piece carries its own number, so a block that is lost, repeated or swapped changes the
    // text. The two memos come to 4,390 and 1,640 characters. Neither contains a quote, which lets
    // them be placed directly in the INSERT literals below.
    for (int i = 0; i < 300; ++i) {
        longA += "line " + std::to_string(i) + " of A; ";
        longB += "B" + std::to_string(i * 7) + " ";
    }
    Run("CREATE TABLE A (K INTEGER, Notes MEMO, S SMALLINT)");
    Run("CREATE TABLE B (K INTEGER, I INTEGER, S SMALLINT, Notes MEMO)");
    Run("INSERT INTO A VALUES (1, 'short a', 11)");
    Run("INSERT INTO A VALUES (2, '" + longA + "', 12)");
    Run("INSERT INTO A VALUES (3, NULL, 13)");
    Run("INSERT INTO A VALUES (4, 'to empty', 14)");
    // Row 4 first holds text and is then emptied, which is a different path from row 3, whose memo
    // was NULL from the start.
    Run("UPDATE A SET Notes = '' WHERE K = 4");
    Run("INSERT INTO B VALUES (5, 50, 15, 'short b')");
    Run("INSERT INTO B VALUES (6, 60, 16, '" + longB + "')");
    Run("INSERT INTO B VALUES (7, 70, 17, NULL)");
    // The emptied memo reads as NULL, as any SELECT of it gives it.
    const TextRows aNotes{"short a", longA, "NULL", "NULL"};
    const TextRows aSmall{"11", "12", "13", "14"};
    const TextRows bNotes{"short b", longB, "NULL"};
    const TextRows bSmall{"15", "16", "17"};
    const TextRows bNumbers{"50", "60", "70"};
    // A member's rows, from its two columns.
    const auto pairs = [](const TextRows& left, const TextRows& right) {
        TextRows rows;
        // Walks by the length of left, so right must have at least as many entries.
        for (std::size_t i = 0; i < left.size(); ++i) rows.push_back(left[i] + "|" + right[i]);
        return rows;
    };
    // The members' rows together, sorted as the results are.
    const auto merged = [](std::initializer_list<TextRows> members) {
        TextRows rows;
        for (const TextRows& member : members) rows.insert(rows.end(), member.begin(), member.end());
        std::ranges::sort(rows);
        return rows;
    };
    // The WHERE K > 0 keeps every row and only changes how the members are run. In the join, b.K -
    // 4 maps 5, 6 and 7 to 1, 2 and 3, so each row of B appears exactly once. The last case reads
    // B's memos in two members, and each must get its own full copies.
    const TRowsCase cases[] = {
        {"SELECT Notes, S FROM A UNION ALL SELECT Notes, S FROM B",
         merged({pairs(aNotes, aSmall), pairs(bNotes, bSmall)})},
        {"SELECT Notes, S FROM A UNION ALL SELECT Notes, I FROM B",
         merged({pairs(aNotes, aSmall), pairs(bNotes, bNumbers)})},
        {"SELECT S, Notes FROM A WHERE K > 0 UNION ALL SELECT I, Notes FROM B WHERE K > 0",
         merged({pairs(aSmall, aNotes), pairs(bNumbers, bNotes)})},
        {"SELECT a.Notes, a.S FROM A a UNION ALL SELECT b.Notes, b.I FROM B b JOIN A a ON a.K = b.K - 4",
         merged({pairs(aNotes, aSmall), pairs(bNotes, bNumbers)})},
        {"SELECT Notes, S FROM A UNION ALL SELECT Notes, S FROM B UNION ALL SELECT Notes, I FROM B",
         merged({pairs(aNotes, aSmall), pairs(bNotes, bSmall), pairs(bNotes, bNumbers)})},
    };
    for (const TRowsCase& c : cases) {
        SCOPED_TRACE(c.Sql);
        TextRows rows = RowsOrNone(c.Sql);
        std::ranges::sort(rows);
        EXPECT_EQ(rows, c.Expected);
    }
}

TEST_F(SelectExecution, ACannedStatementRunTwiceGivesItsRowsOnceAndALiveOneEditsItsTable) {
    TQueryStatement& canned = Run("SELECT LastName FROM Emp WHERE DeptID = 1 ORDER BY LastName");
    TDataCursor* result = nullptr;
    std::string plan;
    // Run has already executed the statement once. This second execution must replace those rows:
    // if it added to them, four would be read and RowsAffected would be 4.
    ASSERT_TRUE(canned.Execute(result, {}, false, plan, false, false, false));
    EXPECT_EQ(ReadRows(*result), (TextRows{"Adams", "Baker"}));
    EXPECT_EQ(canned.RowsAffected(), 2);

    TQueryStatement& live = Run("SELECT LastName FROM Emp WHERE Hours > 5", true);
    // Asking for a live result is only a request, so the test stops here if it was not granted;
    // editing a canned copy would leave Emp unchanged.
    ASSERT_TRUE(live.LiveResult());
    TDataCursor& cursor = *live.GetResultCursor();
    EXPECT_EQ(ReadRows(cursor), (TextRows{"Adams", "Davis"}));
    std::vector<uint8_t> record(cursor.RecordSize());
    // ReadRows has walked the cursor to its end, so it is set back to the beginning, and the next
    // record is then Adams, the first row with Hours above 5.
    cursor.SetToBegin();
    ASSERT_EQ(cursor.GetNextRecord(record.data()), 0);
    cursor.GetCurrentRecord(record.data(), true);
    const std::string name = "Allen";
    // Field 1 is counted in the result, where LastName is the only column selected; in Emp it is
    // the second. The name is passed as a null-terminated string, and nothing reaches the table
    // until ModifyRecord.
    cursor.SetFieldValue(1, record.data(), false, false, reinterpret_cast<const uint8_t*>(name.c_str()));
    cursor.ModifyRecord(record.data(), {});
    // A separate statement on Emp finds the new name under Adams's EmpID, so the edit went through
    // to the table and not just to the result.
    EXPECT_EQ(Rows("SELECT LastName FROM Emp WHERE EmpID = 1"), (TextRows{"Allen"}));
}

TEST_F(SelectExecution, PlanLines) {
    bool complete = false;
    Run("SELECT LastName FROM Emp WHERE Hours > 5", true, &complete, true);
    EXPECT_TRUE(complete);
    // A copy is kept because the next Run puts its own plan in lastPlan_.
    const std::string live = lastPlan_;
    // The 82 characters are the rule of 80 equals signs and the two of its line end.
    EXPECT_EQ(live.substr(0, 82), std::string(80, '=') + "\r\n");
    EXPECT_NE(live.find("SQL statement (Executed with 4.30 Build 2)"), std::string::npos);
    EXPECT_NE(live.find("Result Set Generation\r\n---------------------\r\n\r\nResult set will be live"),
              std::string::npos);
    EXPECT_NE(live.find(">>>>> 2 rows affected in "), std::string::npos);
    Run("SELECT e.LastName, d.Name FROM Emp e JOIN Dept d ON e.DeptID = d.DeptID ORDER BY e.LastName", false,
        &complete, true);
    const std::string canned = lastPlan_;
    // The driver table, the order's temporary index and the row count are each looked for
    // separately, so their order in the plan is not checked. The inner join affects 3 rows and not
    // 4, as Davis has no department.
    for (const char* line :
         {"Result set will be canned", "Join Ordering", "The driver table is the Emp table (e)",
          "using a case-sensitive \r\ntemporary index:\r\n\r\nLastName ASC",
          "Costs ARE NOT being taken into account when executing this join", ">>>>> 3 rows affected in "})
        EXPECT_NE(canned.find(line), std::string::npos) << line << "\n" << canned;
}

TEST_F(SelectExecution, AnAbortStopsTheRowsAndTheStatement) {
    TQueryStatement& statement = NewStatement();
    // The flag is assigned at every report, so it stays false until the progress reaches 50
    // percent and rows already built are there to be kept.
    statement.SetQueryProgressCallback(
        {[](void*, int32_t percent, bool& abort) { abort = percent >= 50; }, nullptr});
    statement.Prepare("SELECT LastName FROM Emp ORDER BY LastName", 1, 1);
    TDataCursor* result = nullptr;
    std::string plan;
    // An abort shows as a false return and not as an exception. The third argument is true in this
    // run, whose plan is then searched for the footer.
    EXPECT_FALSE(statement.Execute(result, {}, true, plan, false, false, false));
    // The rows built up to the abort stay; the plan has no footer.
    EXPECT_EQ(ReadRows(*statement.GetResultCursor()), (TextRows{"Adams", "Baker", "Clark"}));
    EXPECT_EQ(plan.find(">>>>>"), std::string::npos);

    // An aborted sub-query stops the statement that holds it before its own rows.
    TQueryStatement& outer = NewStatement();
    // This callback aborts at the very first report. The computed DeptID + 0 makes the sub-query a
    // canned one that is built before the outer rows, so the abort falls there; the outer result
    // cursor exists but counts 0 rows.
    outer.SetQueryProgressCallback({[](void*, int32_t, bool& abort) { abort = true; }, nullptr});
    outer.Prepare("SELECT LastName FROM Emp WHERE DeptID IN (SELECT DeptID + 0 FROM Dept)", 1, 1);
    EXPECT_FALSE(outer.Execute(result, {}, false, plan, false, false, false));
    EXPECT_EQ(outer.GetResultCursor()->GetRecordCount(), 0);
}

// A built result counts its rows and walks them in its order from either
// end, also the rows a run kept before it raised part-way; enough rows that
// the result's index splits its pages.
TEST_F(SelectExecution, ABuiltResultCountsAndWalksItsRowsFromEitherEnd) {
    constexpr int kRows = 1200;
    constexpr int kNegative = 1000;
    std::vector<testing::TTextRow> rows;
    // Every v is 49, so SQRT gives 7 and the expected row for k is simply "k|7". Row 1000 holds
    // -1, whose square root raises, and the rows before it are the ones a failed run can have
    // built.
    for (int k = 1; k <= kRows; ++k) rows.push_back({std::to_string(k), k == kNegative ? "-1" : "49"});
    MakeTable("Many", {{"k", fieldtype::Integer}, {"v", fieldtype::Float}}, rows, true);
    const auto walks = [](TDataCursor& result, int count) {
        SCOPED_TRACE(count);
        EXPECT_EQ(result.GetRecordCount(), count);
        TextRows forward;
        for (int k = 1; k <= count; ++k) forward.push_back(std::to_string(k) + "|7");
        EXPECT_EQ(ReadRows(result), forward);
        std::vector<uint8_t> record(result.RecordSize());
        TextRows backward;
        // Starting behind the last row, GetPriorRecord returns 0 for each row it steps back to and
        // something else past the first. The rows collected in that direction are reversed and
        // must equal the forward list, so a row missing or doubled in either direction shows.
        result.SetToEnd();
        while (result.GetPriorRecord(record.data()) == 0) {
            bool isNull = true;
            int32_t k = 0;
            result.GetFieldValue(1, record.data(), isNull, reinterpret_cast<uint8_t*>(&k));
            backward.push_back(std::to_string(k) + "|7");
        }
        std::ranges::reverse(backward);
        EXPECT_EQ(backward, forward);
    };
    TQueryStatement& statement = NewStatement();
    statement.Prepare("SELECT k, SQRT(v) FROM Many WHERE k <= ?", 1, 1);
    // The runs take 600 and then 999 rows, the latter stopping just short of the row that raises.
    // Each is walked at once, so rows left from the shorter run would show as a wrong count.
    for (const int count : {kRows / 2, kNegative - 1}) {
        EXPECT_EQ(ExecuteWith(statement, {count}), count);
        walks(*lastResult_, count);
    }
    // The reference is taken before the failing run and used after it, so the result cursor has to
    // outlive the exception. The limit of 1,200 takes in row 1000, and the walk afterwards must
    // find exactly rows 1 to 999 in order.
    TDataCursor& held = *lastResult_;
    EXPECT_THROW(ExecuteWith(statement, {kRows}), std::exception);
    walks(held, kNegative - 1);
}

// The program's own statements on a small Holvane, Employee and Reason:
// time off per employee and date, employees, and the reasons.
class ProgramStatements : public testing::SelectFixture {
protected:
    // The rows are chosen to miss their partners: Holvane holds an EmpID of -3 that no Employee
    // has and a ReasonID of 9 that no Reason has. Sick has no color, Baker's employment ends on
    // 2026-12-01, and one Holvane row lies in November.
    ProgramStatements() {
        MakeTable("Reason",
                  {{"ReasonID", fieldtype::Integer},
                   {"Reason", fieldtype::String, 30},
                   {"DisplayColor", fieldtype::Integer}},
                  {{"1", "Vacation", "255"}, {"2", "Sick", {}}}, true);
        MakeTable("Employee",
                  {{"EmpID", fieldtype::Integer},
                   {"LastName", fieldtype::String, 30},
                   {"FirstName", fieldtype::String, 30},
                   {"DeptID", fieldtype::Integer},
                   {"StartDate", fieldtype::Date},
                   {"EndDate", fieldtype::Date}},
                  {{"1", "Adams", "Ann", "1", "2020-01-01", {}},
                   {"2", "Baker", "Bob", "1", "2020-01-01", "2026-12-01"},
                   {"3", "Clark", "Cid", "2", "2021-06-01", {}}},
                  true);
        MakeTable("Holvane",
                  {{"EmpID", fieldtype::Integer},
                   {"WeekDate", fieldtype::Date},
                   {"ReasonID", fieldtype::Integer},
                   {"Hours", fieldtype::Float},
                   {"Comments", fieldtype::Blob, 0, fieldsubtype::Memo}},
                  {{"1", "2026-12-10", "1", "8", {}},
                   {"3", "2026-12-11", "2", "4", {}},
                   {"1", "2026-11-30", "1", "8", {}},
                   {"-3", "2026-12-10", "1", "8", {}},
                   {"2", "2026-12-14", "9", "2", {}}});
    }
};

TEST_F(ProgramStatements, TheStatementFormsTheProgramRuns) {
    // Of the five Holvane rows only two get through: the November row fails the date range, -3
    // finds no employee and reason 9 finds no Reason, so the inner joins drop both.
    const std::string monthCalendar =
        "select WeekDate, Holvane.EmpID, LastName, FirstName, Reason, DisplayColor into "
        "Memory\\MonthCalendar "
        "from Holvane inner join Employee on Holvane.EmpID = Employee.EmpID inner join Reason on "
        "Holvane.ReasonID = Reason.ReasonID where WeekDate between '2026-12-01' and '2026-12-31'";
    // The order matters, as the third case reads the table the first two write. In the NOT IN
    // case, EmpID * -1 turns 1 and -3 into -1 and 3, which excludes Clark; Baker's end date is too
    // early, so Adams is left. The sum of 16 over 2 rows includes the row of -3, since nothing
    // joins it to Employee. In the last case the unmatched NULL names sort ahead of Adams.
    const TRowsCase cases[] = {
        {monthCalendar.c_str(), {"2026-12-10|1|Adams|Ann|Vacation|255", "2026-12-11|3|Clark|Cid|Sick|NULL"}},
        // Run again on the next change of month: the table is replaced, not added to.
        {monthCalendar.c_str(), {"2026-12-10|1|Adams|Ann|Vacation|255", "2026-12-11|3|Clark|Cid|Sick|NULL"}},
        {"select * from Memory\\MonthCalendar order by WeekDate, LastName, FirstName",
         {"2026-12-10|1|Adams|Ann|Vacation|255", "2026-12-11|3|Clark|Cid|Sick|NULL"}},
        {"select EmpID, T.ReasonID, WeekDate, Hours, IfNull(Comments, 'N', 'Y') as CommentFlag, "
         "IfNull(Reason, '<Reason Not Found>', Reason) as Reason, IfNull(DisplayColor, -16777208, "
         "DisplayColor) "
         "as DisplayColor from Holvane T LEFT OUTER JOIN Reason R on (T.ReasonID = R.ReasonID) where (EmpID "
         "= 0 "
         "or EmpID = 2) and WeekDate between '2026-12-01' and '2026-12-31' order by WeekDate",
         {"2|9|2026-12-14|2|N|<Reason Not Found>|-16777208"}},
        {"select max(EmpID) as MaxIDNum from Employee", {"3"}},
        {"select LastName, FirstName from Employee where StartDate <= '2026-12-10' and (EndDate is Null or "
         "EndDate >= '2026-12-10') and EmpID not in (select (EmpID * -1) from Holvane       where ReasonID = "
         "1 "
         "       and WeekDate = '2026-12-10')",
         {"Adams|Ann"}},
        {"select sum(Hours) as TotalHours, count(*) as Reccount from Holvane where ReasonID = 1 and WeekDate "
         "between '2026-12-01' and '2026-12-31'",
         {"16|2"}},
        {"select EmpID from Holvane where Extract(month from WeekDate) = 11", {"1"}},
        {"select ReasonID, Reason, T.EmpID, LastName, FirstName, DeptID from Holvane T INNER JOIN Reason R "
         "on "
         "(T.ReasonID = R.ReasonID) LEFT OUTER JOIN Employee E on (T.EmpID = E.EmpID) where T.WeekDate = "
         "'2026-12-10' order by LastName, FirstName",
         {"1|Vacation|-3|NULL|NULL|NULL", "1|Vacation|1|Adams|Ann|1"}},
    };
    for (const TRowsCase& c : cases) {
        SCOPED_TRACE(c.Sql);
        // The error is caught within the loop, so the statements are cleared after a failed case
        // too and cannot hold the INTO table against the cases that follow.
        try {
            EXPECT_EQ(Rows(c.Sql), c.Expected);
        } catch (const EZELTRAEngineError& e) {
            ADD_FAILURE() << e.what();
        }
        // The query component frees each statement before the next: the INTO table is nobody's then.
        statements_.clear();
    }
}

}  // namespace
}  // namespace zeltra
