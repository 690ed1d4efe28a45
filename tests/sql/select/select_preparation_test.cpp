// The preparation of SELECT statements on Dept, Emp and Work: the live or
// canned decision, result names, the checks of the select list and its
// clauses, the join order, and the result table.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cursor/support/cursor_fixture.h"
#include "engine/cursor/data_cursor.h"
#include "engine/foundation/core/error_codes.h"
#include "engine/sql/statement_kinds.h"
#include "sql/support/join_fixture.h"

namespace zeltra::testing {
namespace {

using Names = std::vector<std::string>;

// Dept and Emp, and Work: hours and memo notes per employee.
class SelectPreparation : public JoinFixture {
protected:
    // Work is created with no records: the tests need its field types, above all the memo, and not
    // its data. It goes into the same database as Dept and Emp, so one statement can name all
    // three.
    SelectPreparation() {
        TTableDesign design;
        design.Fields = {cursortest::Field(1, "EmpID", fieldtype::Integer),
                         cursortest::Field(2, "Hours", fieldtype::Integer),
                         cursortest::Field(3, "Notes", fieldtype::Blob)};
        // Fields is indexed from 0 while field numbers start at 1, so Fields[2] is field 3, Notes.
        // The key {1} of the primary index below is a field number and means EmpID.
        design.Fields[2].SetSubType(fieldsubtype::Memo);
        design.Indexes[kPrimaryIndexSlot] = cursortest::Index("", {1});
        TDataCursor cursor(database_);
        cursor.SetTableName("Work");
        cursor.Exclusive = true;
        cursor.CreateTable(design, false);
    }

    // Walks ResultFields in order, and that list also holds the hidden columns added during
    // preparation. A select list that computes with an aggregate would therefore show more names
    // here than it has items.
    static Names ResultNames(const TDataQuery& query) {
        Names names;
        for (const auto& item : query.ResultFields) names.push_back(item->ResultName.str());
        return names;
    }
};

// The second argument of Prepared asks for a live result, and LiveResult tells whether the
// statement got one. A request alone is not enough: the shape of the statement decides.
TEST_F(SelectPreparation, LiveOrCanned) {
    struct TCase {
        const char* Sql;
        bool Live;
    };
    // Neighbouring cases differ in one point. Ordering by EmpID or DeptID stays live while
    // ordering by Name does not. Notes alone stays live, but Notes + 'x' is canned. Computing an
    // item does not by itself rule out a live result, since EmpID + 1 is accepted in
    // ALiveResultShowsTheSelectListThroughTheTablesCursor.
    const TCase cases[] = {
        {"SELECT * FROM Emp WHERE DeptID = 1 ORDER BY EmpID", true},
        {"SELECT Name, DeptID FROM Emp ORDER BY DeptID", true},
        {"SELECT * FROM Emp ORDER BY Name", false},
        {"SELECT * FROM Emp TOP 2", false},
        {"SELECT DISTINCT DeptID FROM Emp", false},
        {"SELECT DeptID, COUNT(*) FROM Emp GROUP BY DeptID", false},
        {"SELECT * FROM Emp e JOIN Dept d ON e.DeptID = d.DeptID", false},
        {"SELECT * INTO Copy FROM Emp", false},
        {"SELECT Notes + 'x' FROM Work", false},
        {"SELECT Notes FROM Work", true},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Sql);
        EXPECT_EQ(Prepared(c.Sql, true).LiveResult, c.Live);
    }
    // The same statement as the first case, but without asking for a live result: it is canned
    // although its shape would allow a live one.
    EXPECT_FALSE(Prepared("SELECT * FROM Emp WHERE DeptID = 1 ORDER BY EmpID").LiveResult);
}

// The outer statements are prepared without asking for a live result, so the sub-query's own flag
// is decided separately. DeptID + 0 has the same values as DeptID, yet being computed is enough to
// make the sub-query canned.
TEST_F(SelectPreparation, AnInSubQueryIsLiveUnlessItComputesAnItem) {
    EXPECT_TRUE(
        Prepared("SELECT * FROM Emp WHERE DeptID IN (SELECT DeptID FROM Dept)").SubQueries[0]->LiveResult);
    EXPECT_FALSE(Prepared("SELECT * FROM Emp WHERE DeptID IN (SELECT DeptID + 0 FROM Dept)")
                     .SubQueries[0]
                     ->LiveResult);
}

TEST_F(SelectPreparation, TheAggregateShortcutTakesALoneCountOrAnIndexedMinOrMax) {
    struct TCase {
        const char* Sql;
        bool Shortcut;
    };
    // The refused cases each break one condition: Name has no index to read an end from, SUM needs
    // every value, and two aggregates are not a lone one. A join or a sub-query in the condition
    // also rules out the shortcut, even for a plain COUNT(*).
    const TCase cases[] = {
        {"SELECT COUNT(*) FROM Emp", true},
        {"SELECT MAX(EmpID) FROM Emp", true},
        {"SELECT MIN(DeptID) FROM Emp", true},
        {"SELECT MAX(Name) FROM Emp", false},
        {"SELECT SUM(EmpID) FROM Emp", false},
        {"SELECT COUNT(*), MAX(EmpID) FROM Emp", false},
        {"SELECT COUNT(*) FROM Emp e JOIN Dept d ON e.DeptID = d.DeptID", false},
        {"SELECT COUNT(*) FROM Emp WHERE DeptID IN (SELECT DeptID FROM Dept)", false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Sql);
        EXPECT_EQ(Prepared(c.Sql).AggregateShortcut, c.Shortcut);
    }
}

TEST_F(SelectPreparation, ResultNamesAreUniqueAndAtMostSixtyCharacters) {
    // Sixty characters is the longest result name, so the second use of this alias has to lose two
    // characters to make room for its suffix: 58 + 2 = 60.
    const std::string sixty(60, 'n');
    struct TCase {
        std::string Sql;
        Names Expected;
    };
    // A repeated name gets _1. RecordID and recordhash get it at their first use, in either case
    // of letters, so those names count as taken before the list is read. An unnamed computed item
    // is called Expression, whereas a computed argument inside an aggregate is called Expr.
    const TCase cases[] = {
        {"SELECT Name x, DeptID x FROM Emp", {"x", "x_1"}},
        {"SELECT MAX(EmpID), MAX(EmpID) FROM Emp", {"Max Of EmpID", "Max Of EmpID_1"}},
        {"SELECT Name AS RecordID, EmpID AS recordhash FROM Emp", {"RecordID_1", "recordhash_1"}},
        {"SELECT LIST(Name + 'x'), SUM(EmpID + 1), COUNT(*) FROM Emp",
         {"List of Expr", "Sum Of Expr", "Count Of *"}},
        {"SELECT EmpID + 1, Name, Name FROM Emp", {"Expression", "Name", "Name_1"}},
        {"SELECT Name " + sixty + ", EmpID " + sixty + " FROM Emp", {sixty, std::string(58, 'n') + "_1"}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Sql);
        EXPECT_EQ(ResultNames(Prepared(c.Sql)), c.Expected);
    }
}

TEST_F(SelectPreparation, StarsExpandInPlaceInFromOrderWhateverTheJoinOrder) {
    // The star is replaced where it stands: d.Name takes Name first, so the Name among Emp's four
    // columns becomes Name_1, and the later d.DeptID becomes DeptID_1.
    EXPECT_EQ(ResultNames(Prepared("SELECT d.Name, e.*, d.DeptID FROM Emp e, Dept d")),
              (Names{"Name", "EmpID", "Name_1", "DeptID", "Active", "DeptID_1"}));
    // The RIGHT OUTER join makes e the driving table, yet the star still lists Dept's columns
    // first. Expansion must follow the FROM clause and not the order in which the tables are
    // walked.
    TDataQuery& reversed = Prepared("SELECT * FROM Dept d RIGHT OUTER JOIN Emp e ON d.DeptID = e.DeptID");
    EXPECT_EQ(reversed.FirstSourceTable()->Alias, "e");
    EXPECT_EQ(ResultNames(reversed), (Names{"DeptID", "Name", "EmpID", "Name_1", "DeptID_1", "Active"}));
}

TEST_F(SelectPreparation, ChecksRaiseTheirMessagesAtTheirTokens) {
    struct TCase {
        const char* Sql;
        const char* Message;
        int32_t Line;
        int32_t Column;
    };
    // Line and Column count from 1 and point at the offending token, not at the start of its
    // clause. In SELECT DISTINCT Notes the name begins at column 17. For too many columns it is
    // the first surplus one: Name at 51 in the IN sub-query, DeptID at 41 in the UNION.
    const TCase cases[] = {
        {"SELECT * FROM Emp a JOIN Dept b ON b.DeptID = c.DeptID JOIN Dept c ON a.DeptID = c.DeptID",
         "Table correlation name c in JOIN clause expression is invalid", 1, 47},
        {"SELECT * FROM Emp e, Emp m LEFT OUTER JOIN Dept d ON m.DeptID = d.DeptID WHERE e.DeptID = d.DeptID",
         "Table correlation name d is the target of multiple join conditions in the WHERE or JOIN clause", 1,
         91},
        {"SELECT * AS X FROM Emp", "Invalid use of column correlation name X", 1, 13},
        {"SELECT EmpID FROM Work GROUP BY EmpID HAVING SUM(Hours) > 8",
         "Expression in HAVING clause not found in source columns", 1, 46},
        {"SELECT Name, DeptID FROM Emp ORDER BY 3", "Expected column number but instead found 3", 1, 39},
        {"SELECT Notes FROM Work ORDER BY Notes", "Invalid ORDER BY BLOB column name", 1, 33},
        {"SELECT Notes FROM Work ORDER BY 1", "Invalid ORDER BY BLOB column number", 1, 33},
        {"SELECT Notes, COUNT(*) FROM Work GROUP BY Notes", "Invalid GROUP BY BLOB column name", 1, 43},
        {"SELECT DISTINCT Notes FROM Work", "Invalid DISTINCT BLOB column", 1, 17},
        {"SELECT * FROM Emp WHERE DeptID IN (SELECT DeptID, Name FROM Dept)",
         "The number of columns in an IN sub-query cannot be more than 1", 1, 51},
        {"SELECT DeptID, COUNT(*) FROM Emp",
         "Invalid use of aggregate function(s), the necessary GROUP BY clause is missing", 1, 16},
        {"SELECT Name FROM Emp HAVING COUNT(*) > 1",
         "A GROUP BY clause must exist in order to use the HAVING clause", 1, 40},
        {"SELECT Name FROM Emp UNION SELECT Name, DeptID FROM Dept",
         "The number of columns in queries involved in a UNION, INTERSECT, or EXCEPT operation must match", 1,
         41},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Sql);
        const EZELTRAEngineError e = PreparationError(c.Sql);
        EXPECT_EQ(e.ErrorCode, ZELTRA_SQLPARSE);
        // The suffix is the same for every case, so the table above holds the messages without it.
        EXPECT_EQ(e.Detail, std::string(c.Message) + " in SELECT SQL statement");
        EXPECT_EQ(e.Line, c.Line);
        EXPECT_EQ(e.Column, c.Column);
    }
}

// SUM(EmpID) + 1 takes two columns, the visible expression and a hidden one for the sum. With 1022
// plain items that makes 1022 + 2 = 1024, exactly the limit; one more EmpID makes 1025 and is
// refused.
TEST_F(SelectPreparation, AtMost1024ColumnsHiddenOnesCounted) {
    std::string items;
    // Each item ends in a comma, so the string must be followed by at least one more item.
    for (int n = 0; n < 1022; ++n) items += "EmpID, ";
    EXPECT_EQ(Prepared("SELECT " + items + "SUM(EmpID) + 1 FROM Emp GROUP BY EmpID").ResultFields.size(),
              1024u);
    const EZELTRAEngineError e =
        PreparationError("SELECT " + items + "EmpID, SUM(EmpID) + 1 FROM Emp GROUP BY EmpID");
    EXPECT_EQ(e.Detail, "Maximum number of columns (1024) exceeded in SELECT SQL statement");
}

TEST_F(SelectPreparation, ACandidateDriverMustHaveFewerRecords) {
    // Dept has 3 records, Emp 4: Dept may drive; an equal count never replaces the driver.
    TDataQuery& fewer = Prepared("SELECT * FROM Emp e JOIN Dept d ON e.DeptID = d.DeptID");
    EXPECT_TRUE(fewer.CanReorderJoins());
    // ReorderJoins returns the table that drove before the call, here e, while FirstSourceTable
    // afterwards gives the new driver, d. The join is turned with it and now hangs below d, still
    // as an inner join.
    EXPECT_EQ(fewer.ReorderJoins()->Alias, "e");
    EXPECT_EQ(fewer.FirstSourceTable()->Alias, "d");
    ASSERT_EQ(fewer.FirstSourceTable()->Joins.size(), 1u);
    EXPECT_EQ(fewer.FirstSourceTable()->Joins[0]->Kind, joinkind::Inner);
    TDataQuery& equal = Prepared("SELECT * FROM Emp e JOIN Emp m ON e.EmpID = m.EmpID");
    EXPECT_FALSE(equal.CanReorderJoins());
    // Calling it when no reordering is possible is allowed: the driver stays, and the returned
    // table is that same first one.
    EXPECT_EQ(equal.ReorderJoins(), equal.FirstSourceTable());
    // The same join that could be reordered above; the NOJOINOPTIMIZE clause alone makes the
    // answer false.
    EXPECT_FALSE(
        Prepared("SELECT * FROM Emp e JOIN Dept d ON e.DeptID = d.DeptID NOJOINOPTIMIZE").CanReorderJoins());
}

TEST_F(SelectPreparation, TheResultTableOfAveragesDeviationsAndAnIntersection) {
    TDataQuery& query = Prepared(
        "SELECT DeptID, AVG(EmpID), STDDEV(EmpID) + 1 FROM Emp GROUP BY DeptID "
        "INTERSECT SELECT DeptID, AVG(EmpID), 1.5 FROM Emp GROUP BY DeptID");
    ASSERT_NE(query.ResultCursor, nullptr);
    TDataCursor& result = *query.ResultCursor;
    Names columns;
    for (const TFieldDefinition& def : result.FieldDefs())
        columns.push_back(def.Name().str() + (def.Hidden() ? " hidden" : "") + " " +
                          std::to_string(def.FieldType()));
    // Visible items come first, then the hidden helpers. STDDEV is hidden because its item adds 1
    // to it, and the sum is what shows as Expression. The average keeps a count, the deviation a
    // count and a sum, and INTERSECT a mark. The number ending a helper's name is its position:
    // Sys__Avg__Count5 is the fifth column.
    EXPECT_EQ(columns, (Names{"DeptID 6", "Average Of EmpID 18", "Expression 7", "StdDev Of EmpID hidden 7",
                              "Sys__Avg__Count5 hidden 6", "Sys__StdDev__Count6 hidden 6",
                              "Sys__StdDev__Sum7 hidden 7", "Sys__Intersect__Mark8 hidden 4"}));
    // The primary key is DeptID followed by the record ID, which keeps it unique even where DeptID
    // repeats. The GroupBy index in slot 1 starts with DeptID too but is not unique.
    const TIndexDescriptor& primary = result.GetIndexDesc(kPrimaryIndexSlot);
    ASSERT_EQ(primary.KeyFieldCount(), 2);
    EXPECT_EQ(primary.KeyFieldNo(1), 1);
    EXPECT_EQ(primary.KeyFieldNo(2), TFieldDefinition::kRecordIDFieldNo);
    EXPECT_TRUE(primary.Unique());
    const TIndexDescriptor& groupBy = result.GetIndexDesc(1);
    EXPECT_EQ(groupBy.Name(), "GroupBy");
    EXPECT_EQ(groupBy.KeyFieldNo(1), 1);
    EXPECT_FALSE(groupBy.Unique());
}

// The key has three fields: Name ascending, EmpID descending and the record ID added at the end.
// Direction is kept per field, and one descending field is enough for Descending() to be true for
// the whole index.
TEST_F(SelectPreparation, OrderByIndexesAreDescendingWhenAnyKeyFieldIs) {
    TDataQuery& query = Prepared("SELECT Name, EmpID FROM Emp ORDER BY Name, EmpID DESC");
    const TIndexDescriptor& primary = query.ResultCursor->GetIndexDesc(kPrimaryIndexSlot);
    ASSERT_EQ(primary.KeyFieldCount(), 3);
    EXPECT_FALSE(primary.FieldDescending(1));
    EXPECT_TRUE(primary.FieldDescending(2));
    EXPECT_EQ(primary.KeyFieldNo(3), TFieldDefinition::kRecordIDFieldNo);
    EXPECT_TRUE(primary.Descending());
}

TEST_F(SelectPreparation, SetOperationsCompareVisibleColumnsOnly) {
    TDataQuery& query = Prepared(
        "SELECT DeptID, SUM(EmpID) + 1 FROM Emp GROUP BY DeptID UNION ALL SELECT DeptID, 1 FROM Dept");
    // The first query has three result fields, DeptID, the expression and the hidden sum, against
    // two in the second. Comparing the full lists would refuse this UNION, so the check has to use
    // the visible count, which is 2 on both sides.
    EXPECT_EQ(query.ResultFields.size(), 3u);
    EXPECT_EQ(query.VisibleResultCount(), 2u);
    EXPECT_EQ(query.SetQueries[0]->VisibleResultCount(), 2u);
}

TEST_F(SelectPreparation, OnlyInAndNotInSubQueriesExist) {
    for (const char* sql : {"SELECT * FROM Emp WHERE EXISTS (SELECT DeptID FROM Dept)",
                            "SELECT * FROM Emp WHERE DeptID = ANY (SELECT DeptID FROM Dept)",
                            "SELECT * FROM Emp WHERE DeptID = ALL (SELECT DeptID FROM Dept)"}) {
        SCOPED_TRACE(sql);
        const EZELTRAEngineError e = PreparationError(sql);
        EXPECT_EQ(e.ErrorCode, ZELTRA_SQLPARSE);
        // The wording depends on where parsing stops, so the test fixes just the beginning of the
        // message and prints the whole of it on failure.
        EXPECT_TRUE(e.Detail.starts_with("Expected ") || e.Detail.starts_with("Invalid expression "))
            << e.Detail;
    }
}

TEST_F(SelectPreparation, AnEncryptedResultTableLendsItsPasswordForTheCreationOnly) {
    TDataQuery& query = Prepared("SELECT * FROM Emp ORDER BY Name ENCRYPTED WITH 'secret'");
    ASSERT_NE(query.ResultCursor, nullptr);
    // The result table is still open after preparation although the session no longer holds its
    // password. Reading the result therefore does not depend on the password staying in the
    // session.
    EXPECT_TRUE(query.ResultCursor->Active());
    EXPECT_FALSE(session_.HasPassword("secret"));
}

TEST_F(SelectPreparation, TheTablesOfLastAutoIncAreOpenedAndRefreshed) {
    TDataQuery& query = Prepared("SELECT LASTAUTOINC('Emp') FROM Dept");
    // Emp is named as an argument of the function and not in FROM, so it is kept in IdentityTables
    // with a cursor of its own.
    ASSERT_EQ(query.IdentityTables.size(), 1u);
    ASSERT_TRUE(query.IdentityTables[0]->Cursor);
    EXPECT_TRUE(query.IdentityTables[0]->Cursor->Active());
    query.RefreshIdentityTables();
    // The first refresh has to succeed with the cursor open. Dropping the cursor then provokes the
    // failure, which must come as an execution error and not as a parse error.
    query.IdentityTables[0]->Cursor.reset();
    try {
        query.RefreshIdentityTables();
        ADD_FAILURE() << "refreshed";
    } catch (const EZELTRAEngineError& e) {
        EXPECT_EQ(e.ErrorCode, ZELTRA_SQLEXEC);
        EXPECT_NE(e.Detail.find("Illegal use of LASTAUTOINC() or IDENT_CURRENT() functions"),
                  std::string::npos);
    }
}

TEST_F(SelectPreparation, ALiveResultShowsTheSelectListThroughTheTablesCursor) {
    TDataQuery& query = Prepared("SELECT Name AS Who, EmpID + 1, RecordID FROM Emp WHERE DeptID = 1", true);
    ASSERT_TRUE(query.LiveResult);
    // A live result has no table of its own: ResultCursor points at the cursor the source table
    // holds, so it is valid only as long as that cursor is.
    ASSERT_EQ(query.ResultCursor, query.FirstSourceTable()->Cursor.get());
    Names fields;
    for (const TFieldDefinition& def : query.ResultCursor->FieldDefs())
        fields.push_back(def.Name().str() + " " + std::to_string(def.FieldNumber()) +
                         (def.Calculated() ? " computed" : " " + def.QualifiedName().str()));
    // Fields are renumbered by their place in the select list, so Name, shown as Who, becomes
    // field 1. RecordID is the exception: it keeps its special field number although it stands
    // third, and it is shown as RecordID_1 because its plain name is reserved.
    EXPECT_EQ(fields,
              (Names{"Who 1 Emp.Name", "Expression 2 computed",
                     "RecordID_1 " + std::to_string(TFieldDefinition::kRecordIDFieldNo) + " Emp.RecordID"}));
}

// The statement has no FROM clause and still gets a result table, with a single column whose name
// is fixed and not derived from the text of the item.
TEST_F(SelectPreparation, IdentityHasOneIntegerColumn) {
    TDataQuery& query = Prepared("SELECT @@IDENTITY");
    ASSERT_NE(query.ResultCursor, nullptr);
    ASSERT_EQ(query.ResultCursor->FieldCount(), 1);
    EXPECT_EQ(query.ResultCursor->FieldDefs()[0].Name(), "Identity");
    EXPECT_EQ(query.ResultCursor->FieldDefs()[0].FieldType(), fieldtype::Integer);
}

}  // namespace
}  // namespace zeltra::testing
