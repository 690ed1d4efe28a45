// Which SELECT statements the parser accepts and what it records for each
// clause: the select items, the FROM tables with their positions in the FROM
// list and in the text, the joins, the clauses and options, the chain of set
// operations and IN sub-queries; and the message and position of each
// statement it refuses.
#include <gtest/gtest.h>

#include "engine/expr/parse/expression_parser.h"
#include "engine/foundation/core/error_codes.h"
#include "engine/sql/statement_kinds.h"
#include "sql/support/sql_fixture.h"

namespace zeltra {
namespace {

using testing::DescribeSelect;

// Parses SQL text and checks the outcome from two sides: DescribeSelect turns an accepted
// statement into one line of text, and PrepareError hands back the error a refused one raises.
// Tables of cases cover the plain statements. The later tests look at single fields, such as
// database names and the parameter count, or work on query objects directly, where the nesting
// kind and the executed flag have to be set before ParseStatement is called.
struct ParseCase {
    std::string sql;
    std::string recorded;
};

// Line and column count from 1 and name the refused token's first character. If the text ends too
// early they point one past its end: SELECT a FROM has 13 characters and fails at column 14.
struct ErrorCase {
    std::string sql;
    std::string message;
    int32_t line;
    int32_t column;
};

class SelectGrammar : public testing::SqlFixture {};

// An item reads as its text, an arrow and its result name; a table as its number in the FROM list,
// its name, and its line and column. The number before a join's table is its kind: 1 inner, 2
// left, 3 right. The number before braces is the set operation that adds the member: 1 UNION, 2
// UNION ALL, 3 INTERSECT, 5 EXCEPT DISTINCT.
TEST_F(SelectGrammar, RecordsEveryClause) {
    // The mark +all needs the star to be the sole item: SELECT * has it, SELECT *, a has not.
    // Members of a chain are listed flat behind the first SELECT, which also holds the ORDER BY
    // and TOP of the whole chain. In an ORDER BY item #2 is the integer position given, and NOCASE
    // is recorded once for the clause. Columns start again on each line, so after the line break t
    // stands at 2:15. Text after a semicolon is not parsed.
    const ParseCase cases[] = {
        {"SELECT a FROM t", "items[a -> a] from[1 t @1:15]"},
        {"select a from t", "items[a -> a] from[1 t @1:15]"},
        // ALL before DISTINCT is skipped; after it ALL is a column.
        {"SELECT ALL DISTINCT a FROM t", "items[a -> a] +distinct from[1 t @1:28]"},
        {"SELECT DISTINCT ALL a FROM t", "items[ALL a -> a] +distinct from[1 t @1:28]"},
        {"SELECT * FROM t", "items[*] +all from[1 t @1:15]"},
        {"SELECT t.* FROM t", "items[t.* of t] +all from[1 t @1:17]"},
        {"SELECT *, a FROM t", "items[*, a -> a] from[1 t @1:18]"},
        {"SELECT a x FROM t", "items[a x -> x] from[1 t @1:17]"},
        {"SELECT a + b AS total FROM t", "items[a + b AS total -> total computed] from[1 t @1:28]"},
        // A line break inside an item is dropped from its text, not made a blank.
        {"SELECT a + b\r\nAS total FROM t", "items[a + bAS total -> total computed] from[1 t @2:15]"},
        // COUNT(*) is no select-all, though its column is "*".
        {"SELECT COUNT(*) FROM t", "items[COUNT(*) aggregate 8] from[1 t @1:22]"},
        {"SELECT COUNT(*) + 1 FROM t", "items[COUNT(*) + 1 computed over aggregates] from[1 t @1:26]"},
        {"SELECT a INTO r FROM t", "items[a -> a] into r from[1 t @1:22]"},
        {"SELECT a FROM t WHERE x = 1", "items[a -> a] from[1 t @1:15] +where"},
        {"SELECT a FROM t x WHERE x.a = 1", "items[a -> a] from[1 t @1:15 as x] +where"},
        {"SELECT a FROM t AS where", "items[a -> a] from[1 t @1:15 as where]"},
        {"SELECT a FROM t EXCLUSIVE", "items[a -> a] from[1 t @1:15 exclusive]"},
        {"SELECT a FROM d\\t", "items[a -> a] from[1 t @1:15]"},
        // Joined tables are numbered with the FROM list.
        {"SELECT a FROM a JOIN b ON a.k = b.k, c",
         "items[a -> a] from[1 a @1:15, 2 b @1:22, 3 c @1:38] +joins join[1 b]"},
        {"SELECT a FROM a LEFT OUTER JOIN b ON a.k = b.k RIGHT JOIN c ON b.k = c.k",
         "items[a -> a] from[1 a @1:15, 2 b @1:33, 3 c @1:59] +joins join[2 b, 3 c]"},
        // FULL does not end a correlation name: it names a, and the join is inner.
        {"SELECT a FROM a FULL JOIN b ON a.k = b.k",
         "items[a -> a] from[1 a @1:15 as FULL, 2 b @1:27] +joins join[1 b]"},
        {"SELECT a FROM (a JOIN b ON a.k = b.k)",
         "items[a -> a] from[1 a @1:16, 2 b @1:23] +joins join[1 b]"},
        {"SELECT a FROM ((a JOIN b ON a.k = b.k) JOIN c ON b.k = c.k)",
         "items[a -> a] from[1 a @1:17, 2 b @1:24, 3 c @1:45] +joins join[1 b, 1 c]"},
        {"SELECT a, COUNT(*) FROM t GROUP BY a HAVING COUNT(*) > 1 ORDER BY 2 DESC, a NOCASE",
         "items[a -> a, COUNT(*) aggregate 8] from[1 t @1:25] +group +having order[2 DESC #2 desc, a] "
         "+nocase"},
        {"SELECT a FROM t TOP 10 LOCALE CODE 0 ENCRYPTED WITH 'pw' NOJOINOPTIMIZE JOINOPTIMIZECOSTS",
         "items[a -> a] from[1 t @1:15] top 10 locale 0 encrypted 'pw' +nojoinoptimize +joinoptimizecosts"},
        {"SELECT a FROM t LOCALE \"ANSI Standard\"", "items[a -> a] from[1 t @1:15] locale 0"},
        // An empty password is given but encrypts nothing.
        {"SELECT a FROM t ENCRYPTED WITH ''", "items[a -> a] from[1 t @1:15] encrypted '' off"},
        // ORDER BY and options after the last member apply to the whole chain.
        {"SELECT a FROM t UNION SELECT b FROM u ORDER BY 1 TOP 10",
         "items[a -> a] from[1 t @1:15] order[1 #1] top 10 1{items[b -> b] from[1 u @1:37]}"},
        {"SELECT a FROM t UNION ALL SELECT a FROM u INTERSECT SELECT a FROM v EXCEPT DISTINCT SELECT a FROM "
         "w",
         "items[a -> a] from[1 t @1:15] 2{items[a -> a] from[1 u @1:41]} 3{items[a -> a] from[1 v @1:67]} "
         "5{items[a -> a] from[1 w @1:99]}"},
        {"SELECT a FROM t UNION (SELECT b FROM u)",
         "items[a -> a] from[1 t @1:15] 1{items[b -> b] +parenthesized from[1 u @1:38]}"},
        {"(SELECT a FROM t)", "items[a -> a] +parenthesized from[1 t @1:16]"},
        // An IN sub-query is ordered on its first column unless it orders itself.
        {"SELECT a FROM t WHERE a IN (SELECT b FROM u)",
         "items[a -> a] from[1 t @1:15] +where sub{items[b -> b] from[1 u @1:43] order[1 #1] +implicit}"},
        {"SELECT a FROM t WHERE a IN (SELECT b FROM u ORDER BY b DESC)",
         "items[a -> a] from[1 t @1:15] +where sub{items[b -> b] from[1 u @1:43] order[b DESC desc]}"},
        {"SELECT @@IDENTITY", "+identity"},
        {"SELECT a FROM t; SELECT whatever", "items[a -> a] from[1 t @1:15]"},
    };
    for (const ParseCase& c : cases) {
        SCOPED_TRACE(c.sql);
        EXPECT_EQ(DescribeSelect(Parse(c.sql)), c.recorded);
    }
}

TEST_F(SelectGrammar, RefusesWithTheMessageAtTheToken) {
    // The words that may start a statement, in the order the message lists them. Messages are
    // compared whole, so a new kind of statement has to be added here too.
    const std::string kStart =
        "SELECT, INSERT, UPDATE, DELETE, CREATE, ALTER, DROP, RENAME, EMPTY, OPTIMIZE, EXPORT, IMPORT, "
        "VERIFY, "
        "REPAIR, UPGRADE, START, ROLLBACK, or COMMIT";
    // A repeated table name is reported at the first of the two: in SELECT a FROM t, t that is
    // column 15, not 18. In SELECT a t the t is taken for the item's result name, so FROM is
    // missing at column 11. [SELECT] in brackets is a name and cannot start a statement. A number
    // as large as 99999999999 is refused as no Integer. While the second keyword of CREATE, ALTER,
    // DROP or START is wrong, the message says just SQL statement, without a kind.
    const ErrorCase cases[] = {
        {"", "Missing " + kStart + " in SQL statement", 1, 1},
        {"[SELECT] a FROM t", "Expected " + kStart + " but instead found [SELECT] in SQL statement", 1, 1},
        {"(UPDATE", "Expected SELECT but instead found UPDATE in SQL statement", 1, 2},
        {"CREATE VIEW v", "Expected TABLE, INDEX, UNIQUE, or NOCASE but instead found VIEW in SQL statement",
         1, 8},
        {"ALTER INDEX i", "Expected TABLE but instead found INDEX in SQL statement", 1, 7},
        {"DROP VIEW v", "Expected TABLE or INDEX but instead found VIEW in SQL statement", 1, 6},
        {"START WORK", "Expected TRANSACTION but instead found WORK in SQL statement", 1, 7},
        {"SELECT a t", "Missing FROM in SELECT SQL statement", 1, 11},
        {"SELECT a FROM", "Missing table name in SELECT SQL statement", 1, 14},
        {"SELECT a FROM t AS", "Missing table correlation name in SELECT SQL statement", 1, 19},
        // RANGE ends an implicit correlation name and then the statement.
        {"SELECT a FROM t range", "Expected end of statement but instead found range in SELECT SQL statement",
         1, 17},
        {"SELECT a FROM t, t", "Duplicate table or table correlation name t in SELECT SQL statement", 1, 15},
        {"SELECT a FROM t x, u x", "Duplicate table or table correlation name x in SELECT SQL statement", 1,
         15},
        {"SELECT a FROM t GROUP a", "Expected BY but instead found a in SELECT SQL statement", 1, 23},
        {"SELECT a FROM t LEFT u", "Expected JOIN but instead found u in SELECT SQL statement", 1, 22},
        {"SELECT a FROM t JOIN u", "Missing ON in SELECT SQL statement", 1, 23},
        {"SELECT a FROM a JOIN b ON a.k = b.k FULL JOIN c ON b.k = c.k",
         "Invalid expression FULL found in SELECT SQL statement", 1, 37},
        // Parentheses group joins only.
        {"SELECT a FROM (a)", "Expected end of statement but instead found ) in SELECT SQL statement", 1, 17},
        {"SELECT a FROM (a JOIN b ON a.k = b.k", "Missing ) in SELECT SQL statement", 1, 37},
        {"(SELECT a FROM t", "Missing ) in SELECT SQL statement", 1, 17},
        {"SELECT a FROM t ORDER BY a UNION SELECT a FROM u",
         "Expected end of statement but instead found UNION in SELECT SQL statement", 1, 28},
        {"SELECT a FROM t UNION SELECT a FROM u ORDER BY a UNION SELECT a FROM v",
         "Expected end of statement but instead found UNION in SELECT SQL statement", 1, 50},
        // An ORDER BY item is one primary: the rest of a + b is left over.
        {"SELECT a FROM t ORDER BY a + b",
         "Expected end of statement but instead found + in SELECT SQL statement", 1, 28},
        {"SELECT a FROM t TOP x", "Expected Integer but instead found x in SELECT SQL statement", 1, 21},
        {"SELECT a FROM t TOP 99999999999",
         "Expected Integer but instead found 99999999999 in SELECT SQL statement", 1, 21},
        {"SELECT a FROM t LOCALE CODE 99999",
         "Expected locale code but instead found 99999 in SELECT SQL statement", 1, 29},
        {"SELECT a FROM t LOCALE nosuch",
         "Expected locale constant but instead found nosuch in SELECT SQL statement", 1, 24},
        {"SELECT a FROM t ENCRYPTED WITH 5", "Expected String but instead found 5 in SELECT SQL statement", 1,
         32},
        {"SELECT a FROM t UNION SELECT a INTO r FROM u",
         "Invalid expression INTO found in SELECT SQL statement", 1, 32},
        {"SELECT a FROM t WHERE a IN (SELECT b INTO r FROM u)",
         "Invalid expression INTO found in SELECT SQL statement", 1, 38},
        {"SELECT a FROM t HAVING COUNT(*) > ?", "Invalid expression ? found in SELECT SQL statement", 1, 35},
        {"SELECT @@ROWCOUNT", "Expected IDENTITY but instead found ROWCOUNT in SELECT SQL statement", 1, 10},
        {"SELECT @@IDENTITY x", "Expected end of statement but instead found x in SELECT SQL statement", 1,
         19},
        {"select a\nfrom t x y", "Expected end of statement but instead found y in SELECT SQL statement", 2,
         10},
    };
    for (const ErrorCase& c : cases) {
        SCOPED_TRACE(c.sql);
        const EZELTRAEngineError e = PrepareError(c.sql);
        EXPECT_EQ(e.ErrorCode, ZELTRA_SQLPARSE);
        EXPECT_EQ(e.Detail, c.message);
        EXPECT_EQ(e.Line, c.line);
        EXPECT_EQ(e.Column, c.column);
    }
}

TEST_F(SelectGrammar, ATableNameMayCarryItsDatabase) {
    struct Case {
        std::string from;
        std::string table, database;
    };
    // A name without a database gets the fixture's own directory.
    const std::string own = database_.Directory().str();
    // The extension .dat is cut off, forward slashes become backslashes and a leading backslash
    // goes away: c:/data/emp.dat gives table emp in c:\data, and \Memory\emp gives emp in Memory.
    const Case cases[] = {
        {"emp", "emp", own},
        {"\"emp.dat\"", "emp", own},
        {"\"c:/data/emp.dat\"", "emp", "c:\\data"},
        {"[\\Memory\\emp]", "emp", "Memory"},
        {"d\\emp", "emp", "d"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.from);
        const TSourceTable& source = *Parse("SELECT a FROM " + c.from).FirstSourceTable();
        EXPECT_EQ(source.TableName.str(), c.table);
        EXPECT_EQ(source.DatabaseName.str(), c.database);
        // Without a correlation name the bare table name serves as one, free of path and
        // extension.
        EXPECT_EQ(source.Alias.str(), c.table);
    }
}

// Markers in an ON, a WHERE and a sub-query's WHERE count together on the statement, three here. A
// marker in the select list is refused, as is one in HAVING among the refused cases.
TEST_F(SelectGrammar, ParameterMarkersStandInConditionsOnly) {
    TQueryStatement& statement = NewStatement();
    statement.Parse("SELECT a FROM t JOIN u ON t.k = ? WHERE a = ? AND b IN (SELECT c FROM v WHERE d = ?)", 1,
                    1);
    EXPECT_EQ(statement.ParamCount(), 3);
    EXPECT_EQ(PrepareError("SELECT ? FROM t").Detail, "Invalid expression ? found in SELECT SQL statement");
}

// In the SELECT of INSERT ... SELECT, COMMIT starts the INSERT's options.
TEST_F(SelectGrammar, TheSourceOfAnInsertEndsAtCommit) {
    TDataQuery& insert = ElementsOf("SELECT a FROM t COMMIT INTERVAL 100");
    // The source belongs to the insert's query but is built on the same statement, so both read
    // from one parser and the insert can go on where its source stopped.
    TDataQuery& source = insert.AddSubQuery(std::make_unique<TDataQuery>(insert.Statement()));
    // Has to be set before parsing: it is what makes COMMIT end the source rather than name table
    // t.
    source.NestingKind = nestingkind::InsertSource;
    source.ParseStatement(&insert);
    EXPECT_EQ(DescribeSelect(source), "items[a -> a] from[1 t @1:15]");
    // COMMIT must still be the current token, so that the INSERT can read its options from there.
    EXPECT_EQ(insert.Statement().Parser().GetTokenText(), "COMMIT");
    // Elsewhere COMMIT is a correlation name.
    EXPECT_EQ(DescribeSelect(Parse("SELECT a FROM t COMMIT")), "items[a -> a] from[1 t @1:15 as COMMIT]");
}

TEST_F(SelectGrammar, AnExecutedQueryIsNotParsedAgain) {
    TDataQuery& query = ElementsOf("SELECT b FROM u");
    // ElementsOf hands out a query that already holds SELECT a FROM t, with the parser set on the
    // new text. With Executed set, ParseStatement must leave that record alone, so the description
    // still shows a and t, not b and u.
    query.Executed = true;
    query.ParseStatement(nullptr);
    EXPECT_EQ(DescribeSelect(query), "items[a -> a] from[1 t @1:15]");
}

// The password of a result table never reaches a message.
TEST_F(SelectGrammar, APasswordLiteralIsNeverShown) {
    // The literal is masked even where it is out of place, as in the first case, which lacks WITH.
    // In the second the closing quote is missing; the empty message leaves the wording open, and
    // only the absence of the password is tested.
    const ErrorCase cases[] = {
        {"SELECT a FROM t ENCRYPTED 'secret'",
         "Expected WITH but instead found '****' in SELECT SQL statement", 1, 27},
        {"SELECT a FROM t ENCRYPTED WITH 'secret", "", 1, 32},
    };
    for (const ErrorCase& c : cases) {
        SCOPED_TRACE(c.sql);
        const EZELTRAEngineError e = PrepareError(c.sql);
        if (!c.message.empty()) {
            EXPECT_EQ(e.Detail, c.message);
        }
        // The password must be absent from the detail as well as from what(), since either text
        // may be shown.
        EXPECT_EQ(e.Detail.find("secret"), std::string::npos);
        EXPECT_EQ(std::string(e.what()).find("secret"), std::string::npos);
    }
    // A string elsewhere is shown as written.
    EXPECT_EQ(PrepareError("SELECT a FROM t 'x'").Detail,
              "Expected end of statement but instead found 'x' in SELECT SQL statement");
}

TEST_F(SelectGrammar, OrderByTakesAColumnOrAnIntegerPosition) {
    // A string literal is neither a column nor a position, and it is refused at its own start,
    // column 26.
    const EZELTRAEngineError e = PrepareError("SELECT a FROM t ORDER BY 'x'");
    EXPECT_EQ(e.ErrorCode, ZELTRA_SQLPARSE);
    EXPECT_EQ(e.Column, 26);
    // Only the token's presence is required; the wording is left open.
    EXPECT_NE(e.Detail.find("'x'"), std::string::npos) << e.Detail;
}

}  // namespace
}  // namespace zeltra
