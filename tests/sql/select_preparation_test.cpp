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
    // Runs before each test and after the JoinFixture constructor, so Work is added to a database
    // that already holds that fixture's tables.
    SelectPreparation() {
        TTableDesign design;
        design.Fields = {cursortest::Field(1, "EmpID", fieldtype::Integer),
                         cursortest::Field(2, "Hours", fieldtype::Integer),
                         cursortest::Field(3, "Notes", fieldtype::Blob)};
        // A memo is a BLOB with a subtype, so the type alone in the list above would not do. Notes
        // is field number 3 but sits at index 2.
        design.Fields[2].SetSubType(fieldsubtype::Memo);
        design.Indexes[kPrimaryIndexSlot] = cursortest::Index("", {1});
        TDataCursor cursor(database_);
        cursor.SetTableName("Work");
        cursor.Exclusive = true;
        cursor.CreateTable(design, false);
    }

    // Takes both steps of a preparation: the statement's Prepare parses the text and makes the
    // query, then the query's own Prepare runs. RequestLive must be set before the first, which
    // hands it on to the query.
    TDataQuery& Prepared(std::string_view sql, bool requestLive = false) {
        TQueryStatement& statement = NewStatement();
        statement.RequestLive = requestLive;
        statement.Prepare(sql, 1, 1);
        TDataQuery& query = *statement.Query();
        query.Prepare();
        return query;
    }

    // An error from either step is returned by value, so that a test can look at several of its
    // members. If none comes, the failure is recorded and an empty error returned, and the test
    // goes on.
    EZELTRAEngineError PreparationError(std::string_view sql) {
        try {
            Prepared(sql);
        } catch (const EZELTRAEngineError& e) {
            return e;
        }
        ADD_FAILURE() << "prepared: " << sql;
        return EZELTRAEngineError(TEngineLastError{});
    }

    static Names ResultNames(const TDataQuery& query) {
        Names names;
        for (const auto& item : query.ResultFields) names.push_back(item->ResultName.str());
        return names;
    }
};

TEST_F(SelectPreparation, LiveOrCanned) {
    struct TCase {
        const char* Sql;
        bool Live;
    };
    // Each text runs with a live result requested. Near pairs show what tips the decision: ORDER
    // BY DeptID stays live but ORDER BY Name does not; Notes alone stays live but Notes + 'x' does
    // not.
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
    // The first case again without the request: a statement that could be live is still canned
    // unless asked for.
    EXPECT_FALSE(Prepared("SELECT * FROM Emp WHERE DeptID = 1 ORDER BY EmpID").LiveResult);
}

}  // namespace
}  // namespace zeltra::testing
