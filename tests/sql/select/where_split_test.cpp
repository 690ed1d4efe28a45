// Where each part of a WHERE clause goes, and the rows that come out, on Dept and Emp.
#include <gtest/gtest.h>

#include "sql/support/join_fixture.h"

namespace zeltra::testing {
namespace {

using Rows = std::vector<std::string>;

// Prepares SELECTs over Dept and Emp and checks each from up to three sides: a one-line summary of
// the step that took each condition, the rows a walk yields, and the plan text. PrepareWhere hands
// back a query whose conditions are already placed, so the summary and the WHERE entries of the
// plan can be read at once. Walk then runs the join steps, and these append their own entries to
// the same plan text. Tests of join entries therefore note the text's length before walking and
// compare only what was added.
class WhereSplit : public JoinFixture {};

struct TWhereCase {
    const char* Sql;
    // Steps are separated by "; ", with joins ahead of filters and candidate tests. In "inner d>e"
    // the driving table stands before the sign and the table looked up after it; "joined" marks a
    // condition tested on the combined row.
    const char* Placement;
    // Values are joined by "|" in FROM order, with NULL spelled out. The order of the rows counts,
    // because the vectors are compared element by element.
    Rows Expected;
};

TEST_F(WhereSplit, EachPartGoesWhereItCostsLeastAndTheRowsAreRight) {
    // Adams and Baker have DeptID 1, Clark has 2, and Davis matches no department. So d.DeptID =
    // e.DeptID + 1 pairs Adams (1 + 1 = 2) with Ops and Clark (2 + 1 = 3) with Empty. After a LEFT
    // OUTER JOIN, d.DeptID = 1 has to wait for the candidate rows: restricting Dept beforehand
    // would turn Clark's row into Clark|NULL instead of dropping it.
    const TWhereCase cases[] = {
        {"SELECT * FROM Dept d, Emp e WHERE d.DeptID = e.DeptID",
         "inner d>e: d.DeptID = e.DeptID",
         {"Sales|Adams", "Sales|Baker", "Ops|Clark"}},
        {"SELECT * FROM Dept d, Emp e WHERE d.DeptID = e.DeptID + 1",
         "joined: d.DeptID = e.DeptID + 1",
         {"Ops|Adams", "Ops|Baker", "Empty|Clark"}},
        {"SELECT * FROM Dept d, Emp e WHERE d.DeptID = 1 OR e.DeptID = 2",
         "joined: d.DeptID = 1 OR e.DeptID = 2",
         {"Sales|Adams", "Sales|Baker", "Sales|Clark", "Sales|Davis", "Ops|Clark", "Empty|Clark"}},
        {"SELECT * FROM Emp e LEFT OUTER JOIN Dept d ON e.DeptID = d.DeptID WHERE d.DeptID = 1",
         "outer e>d: e.DeptID = d.DeptID; candidate: d.DeptID = 1",
         {"Adams|Sales", "Baker|Sales"}},
        {"SELECT * FROM Dept d, Emp e WHERE 1 = 1 AND d.DeptID = e.DeptID",
         "inner d>e: d.DeptID = e.DeptID; filter d: 1 = 1",
         {"Sales|Adams", "Sales|Baker", "Ops|Clark"}},
        // A single-table part of an INNER join's ON is applied like WHERE; of a
        // LEFT OUTER join's, tested on the joined table's records, keeping the outer row.
        {"SELECT * FROM Emp e JOIN Dept d ON e.DeptID = d.DeptID AND d.Name = 'Sales'",
         "inner e>d: e.DeptID = d.DeptID; filter d: d.Name = 'Sales'",
         {"Adams|Sales", "Baker|Sales"}},
        {"SELECT * FROM Emp e LEFT OUTER JOIN Dept d ON e.DeptID = d.DeptID AND d.Name = 'Ops'",
         "outer e>d: e.DeptID = d.DeptID AND d.Name = 'Ops'",
         {"Adams|NULL", "Baker|NULL", "Clark|Ops", "Davis|NULL"}},
        {"SELECT * FROM Emp e LEFT OUTER JOIN Dept d ON e.DeptID = d.DeptID OR d.Name = 'Ops'",
         "outer e>d: e.DeptID = d.DeptID OR d.Name = 'Ops'",
         {"Adams|Sales", "Adams|Ops", "Baker|Sales", "Baker|Ops", "Clark|Ops", "Davis|Ops"}},
        // The joined-row condition is evaluated with the query as its context.
        {"SELECT * FROM Emp e, Dept d WHERE TEXTSEARCH('Adams' IN e.Name) OR d.DeptID = 3",
         "joined: TEXTSEARCH('Adams',e.Name) = TRUE OR d.DeptID = 3",
         {"Adams|Sales", "Adams|Ops", "Adams|Empty", "Baker|Empty", "Clark|Empty", "Davis|Empty"}},
        {"SELECT * FROM Emp WHERE FALSE", "filter Emp: FALSE = True", {}},
        {"SELECT * FROM Emp WHERE Active", "candidate: Active = True", {"Adams", "Clark"}},
        {"SELECT * FROM Emp WHERE DeptID = 1 AND Active",
         "filter Emp: DeptID = 1 AND Active = True",
         {"Adams"}},
        {"SELECT * FROM Emp WHERE Name = 'Clark' OR DeptID = 1",
         "filter Emp: Name = 'Clark' OR DeptID = 1",
         {"Adams", "Baker", "Clark"}},
    };
    for (const TWhereCase& c : cases) {
        SCOPED_TRACE(c.Sql);
        TDataQuery& query = PrepareWhere(c.Sql);
        EXPECT_EQ(Placement(query), c.Placement);
        // Unsorted on purpose of the comparison: a plan that let the other table drive the join
        // could give the same rows and still fail here.
        EXPECT_EQ(Walk(query), c.Expected);
    }
}

// Both queries put the same condition on e.Name; only the second adds an indexed condition on the
// other table, and that alone moves Emp's part from filter to candidate test.
TEST_F(WhereSplit, AnUnoptimisedPartOnAJoinedTableIsAFilterOnlyWhenItsScanCostsNoMore) {
    // No optimised filter to weigh against: one scan of Emp it is.
    TDataQuery& alone =
        PrepareWhere("SELECT * FROM Dept d, Emp e WHERE d.DeptID = e.DeptID AND e.Name = 'Clark'");
    EXPECT_EQ(Placement(alone), "inner d>e: d.DeptID = e.DeptID; filter e: e.Name = 'Clark'");
    EXPECT_EQ(Walk(alone), Rows{"Ops|Clark"});
    // Dept's index lookup costs less than scanning Emp: Emp's part waits for the candidate rows.
    TDataQuery& weighed = PrepareWhere(
        "SELECT * FROM Dept d, Emp e WHERE d.DeptID = e.DeptID AND d.DeptID = 2 AND e.Name = 'Clark'");
    EXPECT_EQ(Placement(weighed),
              "inner d>e: d.DeptID = e.DeptID; filter d: d.DeptID = 2; candidate: e.Name = 'Clark'");
    // The placement changes the work done, not the answer: d.DeptID = 2 keeps Ops, whose only
    // employee is Clark, so the row equals the one above.
    EXPECT_EQ(Walk(weighed), Rows{"Ops|Clark"});
}

TEST_F(WhereSplit, PlanTextLineByLine) {
    struct TPlanCase {
        const char* Sql;
        // One element is one plan entry, not one printed line: long entries carry their wrap as
        // \r\n inside the string, so a moved wrap fails the comparison.
        Rows Plan;
    };
    const TPlanCase cases[] = {
        {"SELECT * FROM Dept d, Emp e WHERE d.DeptID = e.DeptID AND d.DeptID = 2 AND e.Name = 'Clark'",
         {"Tables Involved",
          "---------------",
          "",
          "Dept (d) table opened shared, has 3 rows",
          "Emp (e) table opened shared, has 4 rows",
          "",
          "WHERE Clause Execution",
          "----------------------",
          "",
          "The expression:",
          "",
          "d.DeptID = 2",
          "",
          "is OPTIMIZED, covers 1 rows or index keys, costs 7 bytes, and will be applied \r\nto the Dept "
          "table "
          "(d) before any joins",
          "",
          "The expression:",
          "",
          "e.Name = 'Clark'",
          "",
          "is UN-OPTIMIZED and will be applied to each candidate row in the Emp table (e) \r\nas the result "
          "set "
          "is generated",
          ""}},
        {"SELECT * FROM Emp e LEFT OUTER JOIN Dept d ON e.DeptID = d.DeptID WHERE NOT (d.DeptID = 1)",
         {"Tables Involved", "---------------", "", "Emp (e) table opened shared, has 4 rows",
          "Dept (d) table opened shared, has 3 rows", "", "WHERE Clause Execution", "----------------------",
          "",
          "NOTE: Using a NOT operator will force an optimized condition to be partially-\r\noptimized due to "
          "the "
          "need for an additional record scan to remove deleted \r\nrecords",
          "", "The expression:", "", "NOT d.DeptID = 1", "",
          "will be applied to each candidate row in the result set as the result set is \r\ngenerated due to "
          "the "
          "Dept table (d) being the target of an OUTER join",
          ""}},
    };
    for (const TPlanCase& c : cases) {
        SCOPED_TRACE(c.Sql);
        TDataQuery& query = PrepareWhere(c.Sql, true);
        // Read without a walk, so the join condition d.DeptID = e.DeptID of the first case has no
        // entry here.
        EXPECT_EQ(query.Statement().PlanText(), c.Plan);
    }
}

TEST_F(WhereSplit, PlanNotesOfTextSearchExclusiveTablesAndJoinCosts) {
    TDataQuery& query = PrepareWhere(
        "SELECT * FROM Emp e EXCLUSIVE JOIN Dept d ON e.DeptID = d.DeptID WHERE TEXTSEARCH('Adams' IN "
        "e.Name) "
        "JOINOPTIMIZECOSTS",
        true);
    // Has to be a reference to the statement's own text, since the lines added by the walk below
    // are read through it.
    const Rows& plan = query.Statement().PlanText();
    const std::size_t before = plan.size();
    // Entries 0 to 2 are the heading, its underline and a blank, so the two tables stand at 3 and
    // 4. EXCLUSIVE applies to Emp alone; Dept stays shared.
    EXPECT_EQ(Rows(plan.begin() + 3, plan.begin() + 5), (Rows{"Emp (e) table opened exclusive, has 4 rows",
                                                              "Dept (d) table opened shared, has 3 rows"}));
    // A blank, the WHERE heading, its underline and another blank fill entries 5 to 8, which puts
    // the note at 9, ahead of the first expression.
    EXPECT_EQ(
        Rows(plan.begin() + 9, plan.begin() + 12),
        (Rows{"NOTE: Optimized TEXTSEARCH() conditions do not use statistics and will show \r\nzero (0) "
              "for any I/O costs",
              "", "The expression:"}));
    EXPECT_EQ(Walk(query), Rows{"Adams|Sales"});
    // The iterators are taken after the walk because appending may reallocate the vector.
    // JOINOPTIMIZECOSTS is what adds the estimate of 7 bytes; the join in the next test, without
    // it, reads just "is OPTIMIZED".
    EXPECT_EQ(Rows(plan.begin() + static_cast<std::ptrdiff_t>(before), plan.end()),
              (Rows{"The expression:", "", "e.DeptID = d.DeptID", "",
                    "is OPTIMIZED and is estimated to cost 7 bytes per candidate row", ""}));
}

TEST_F(WhereSplit, AJoinStepWritesItsEntryOnceWhileTheFirstRowsAreProduced) {
    TDataQuery& query = PrepareWhere("SELECT * FROM Emp e JOIN Dept d ON e.DeptID = d.DeptID", true);
    const std::size_t before = query.Statement().PlanText().size();
    // Three employees match a department and Davis drops out. More than one row is needed here, so
    // that an entry written per row would show up as extra lines below.
    EXPECT_EQ(Walk(query).size(), 3u);
    const Rows& plan = query.Statement().PlanText();
    EXPECT_EQ(Rows(plan.begin() + static_cast<std::ptrdiff_t>(before), plan.end()),
              (Rows{"The expression:", "", "e.DeptID = d.DeptID", "", "is OPTIMIZED", ""}));
}

}  // namespace
}  // namespace zeltra::testing
