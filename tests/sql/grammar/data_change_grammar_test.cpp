// Which INSERT, UPDATE, DELETE and transaction statements the parser accepts
// and what it records: the target first among the source tables, the target
// columns and values, the INSERT's source query, the FROM list with its
// joins, the COMMIT options and the tables of START TRANSACTION; and the
// message and position of each statement it refuses.
#include <gtest/gtest.h>

#include "engine/foundation/core/error_codes.h"
#include "engine/sql/statement_kinds.h"
#include "sql/support/grammar_cases.h"

namespace zeltra {
namespace {

using testing::DescribeDataChange;
using testing::GrammarCase;
using testing::RefusedCase;

class DataChangeGrammar : public testing::GrammarFixture {};

TEST_F(DataChangeGrammar, InsertRecordsItsTargetColumnsAndValuesOrSource) {
    const GrammarCase cases[] = {
        // Without a column list the statement targets all columns: one column "*".
        {"INSERT INTO t VALUES (1, 2)", "from[1 t @1:13] cols[*] vals[1, 2]"},
        {"INSERT INTO t x VALUES (1)", "from[1 t @1:13 as x] cols[*] vals[1]"},
        {"INSERT INTO t AS x EXCLUSIVE (a, b) VALUES (?, a LIKE 'x%')",
         "from[1 t @1:13 as x exclusive] cols[a, b] vals[?, a LIKE 'x%']"},
        {"INSERT INTO t (a, b) SELECT x, y FROM u",
         "from[1 t @1:13] sub{items[x -> x, y -> y] from[1 u @1:39]} cols[a, b]"},
        // SELECT is no correlation name; COMMIT ends the source query.
        {"INSERT INTO u SELECT * FROM t COMMIT INTERVAL 9",
         "from[1 u @1:13] sub{items[*] +all from[1 t @1:29]} cols[*] commit 9"},
        {"INSERT INTO t VALUES (1) COMMIT FLUSH", "from[1 t @1:13] cols[*] vals[1] +flush"},
        {"insert into t values (1);", "from[1 t @1:13] cols[*] vals[1]"},
    };
    ExpectRecorded(cases, DescribeDataChange);
}

TEST_F(DataChangeGrammar, UpdateAndDeleteRecordTheirSourcesAndOptions) {
    const GrammarCase cases[] = {
        {"UPDATE t SET a = 1, b = t.c + ?", "from[1 t @1:8] cols[a, b] vals[1, t.c + ?]"},
        {"UPDATE t x EXCLUSIVE SET x.a = 1 WHERE x.b = 2",
         "from[1 t @1:8 as x exclusive] +where cols[x.a] vals[1]"},
        // The first FROM table is the target itself and makes no new source.
        {"UPDATE t SET a = 1 FROM t, u WHERE t.k = u.k",
         "from[1 t @1:8, 2 u @1:28] +joins +where cols[a] vals[1]"},
        {"UPDATE d\\t SET a = 1 FROM \"d/T.DAT\"", "from[1 t @1:8] cols[a] vals[1]"},
        {"UPDATE t SET a = 1 FROM [T.dat] JOIN u ON t.k = u.k",
         "from[1 t @1:8, 2 u @1:38] +joins join[1 u] cols[a] vals[1]"},
        {"UPDATE t x SET a = 1 FROM T AS X, u y",
         "from[1 t @1:8 as x, 2 u @1:35 as y] +joins cols[a] vals[1]"},
        {"UPDATE t SET a = 1 COMMIT INTERVAL 5 FLUSH NOJOINOPTIMIZE JOINOPTIMIZECOSTS",
         "from[1 t @1:8] +nojoinoptimize +joinoptimizecosts cols[a] vals[1] commit 5 +flush"},
        // COMMIT is no correlation name; DELETE's tables have no position.
        {"DELETE FROM t commit interval 10 flush", "from[1 t @0:0] commit 10 +flush"},
        {"DELETE FROM t x WHERE x.a = 1", "from[1 t @0:0 as x] +where"},
        {"DELETE FROM (a JOIN b ON a.k = b.k), c EXCLUSIVE",
         "from[1 a @0:0, 2 b @1:21, 3 c @0:0 exclusive] +joins join[1 b]"},
    };
    ExpectRecorded(cases, DescribeDataChange);
}

TEST_F(DataChangeGrammar, TransactionStatements) {
    const GrammarCase cases[] = {
        {"START TRANSACTION WITH a, b", "tables[a, b]"},
        {"START TRANSACTION WITH d\\a", "tables[d\\a]"},
        {"START TRANSACTION", ""},
        {"ROLLBACK WORK", ""},
        {"ROLLBACK", ""},
        {"COMMIT WORK FLUSH", "+flush"},
        {"COMMIT;", ""},
    };
    ExpectRecorded(cases, DescribeDataChange);
    EXPECT_EQ(Parse("COMMIT FLUSH").Kind, statementkind::Commit);
    EXPECT_EQ(Parse("rollback").Kind, statementkind::Rollback);
    EXPECT_EQ(Parse("START TRANSACTION").Kind, statementkind::StartTransaction);
}

TEST_F(DataChangeGrammar, RefusesWithTheMessageAtTheToken) {
    const RefusedCase cases[] = {
        {"INSERT t VALUES (1)", "Expected INTO but instead found t in INSERT SQL statement", 1, 8},
        {"INSERT INTO t", "Missing VALUES or SELECT in INSERT SQL statement", 1, 14},
        {"INSERT INTO t AS (1)",
         "Expected table correlation name but instead found ( in INSERT SQL statement", 1, 18},
        {"INSERT INTO t (a b) VALUES (1)", "Expected ) but instead found b in INSERT SQL statement", 1, 18},
        {"INSERT INTO t VALUES 1", "Expected ( but instead found 1 in INSERT SQL statement", 1, 22},
        // A parenthesised source is read up to its ")", which nothing takes.
        {"INSERT INTO t (SELECT a FROM u)",
         "Expected end of statement but instead found ) in SELECT SQL statement", 1, 31},
        {"INSERT INTO t VALUES (1) COMMIT", "Missing INTERVAL and/or FLUSH in INSERT SQL statement", 1, 32},
        // SET is taken for the table's name and a for its correlation name.
        {"UPDATE SET a = 1", "Expected SET but instead found = in UPDATE SQL statement", 1, 14},
        {"UPDATE t SET a 1", "Expected = but instead found 1 in UPDATE SQL statement", 1, 16},
        {"UPDATE t SET a = 1 FROM u WHERE a = 1",
         "Expected UPDATE table name but instead found u in UPDATE SQL statement", 1, 25},
        {"UPDATE t SET a = 1 FROM u",
         "Expected UPDATE table name but instead found u in UPDATE SQL statement", 1, 25},
        {"UPDATE t x SET a = 1 FROM t y",
         "Expected UPDATE table correlation name but instead found y in UPDATE SQL statement", 1, 29},
        {"UPDATE t SET a = 1 FROM t, t",
         "Duplicate table or table correlation name t in UPDATE SQL statement", 1, 8},
        {"DELETE t", "Expected FROM but instead found t in DELETE SQL statement", 1, 8},
        {"DELETE FROM t COMMIT", "Missing INTERVAL and/or FLUSH in DELETE SQL statement", 1, 21},
        {"DELETE FROM t COMMIT NOW",
         "Expected INTERVAL and/or FLUSH but instead found NOW in DELETE SQL statement", 1, 22},
        {"DELETE FROM t COMMIT INTERVAL x", "Expected Integer but instead found x in DELETE SQL statement", 1,
         31},
        // An interval of no rows is refused where it stands.
        {"DELETE FROM t COMMIT INTERVAL 0",
         "Expected Integer greater than 0 but instead found 0 in DELETE SQL "
         "statement",
         1, 31},
        {"DELETE FROM t WHERE a = 1 x",
         "Expected end of statement but instead found x in DELETE SQL statement", 1, 27},
        {"START TRANSACTION WITH", "Missing table name in START TRANSACTION SQL statement", 1, 23},
        {"START TRANSACTION WITH a b",
         "Expected end of statement but instead found b in START TRANSACTION SQL "
         "statement",
         1, 26},
        {"ROLLBACK TRANSACTION",
         "Expected end of statement but instead found TRANSACTION in ROLLBACK SQL statement", 1, 10},
        {"COMMIT FLUSH WORK", "Expected end of statement but instead found WORK in COMMIT SQL statement", 1,
         14},
    };
    ExpectRefused(cases);
}

}  // namespace
}  // namespace zeltra
