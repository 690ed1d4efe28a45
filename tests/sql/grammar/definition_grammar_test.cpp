// Which definition and maintenance statements the parser accepts and what it
// records: CREATE TABLE with its key and options inside the parentheses,
// ALTER TABLE's changes, CREATE and DROP INDEX, the single-table statements
// and the file options of EXPORT and IMPORT; and the message and position of
// each statement it refuses.
#include <gtest/gtest.h>

#include "engine/sql/statement_kinds.h"
#include "sql/support/grammar_cases.h"

namespace zeltra {
namespace {

using testing::DescribeDefinition;
using testing::GrammarCase;
using testing::RefusedCase;

// Parses each statement of a table and has DescribeDefinition turn the parsed record into one line
// of text for ExpectRecorded to compare. An option that is not written leaves no word in that
// line, so one recorded by mistake fails the case just as a lost one does. The line does not name
// the kind of statement: EMPTY TABLE t and UPGRADE TABLE t both give table t, so kinds are tested
// separately through Parse. ExpectRefused takes the statements that must fail, with the message,
// line and column of each.
class DefinitionGrammar : public testing::GrammarFixture {};

// In the expected text a column is its name, type and subtype, so CHAR(10) is 1/31 size 10 and
// VARCHAR(10) is 1/0 size 10; flags carry a plus sign. Codes stand for words: CHARCASE UPPER is
// case 2, and COMPRESS FULL on a key is compress 3.
TEST_F(DefinitionGrammar, CreateTableTakesItsKeyAndOptionsInsideTheParentheses) {
    // The place of DESCRIPTION decides what it belongs to. Right after the type of b it describes
    // the column; after a comma, or after the key's own options, it describes the table. A PRIMARY
    // KEY or UNIQUE written on a column becomes an index like one listed separately, with the
    // position of its first word: on a and b these start at columns 27 and 50. With CONSTRAINT in
    // front, the position is that of CONSTRAINT, column 39.
    const GrammarCase cases[] = {
        {"CREATE TABLE t (a INTEGER, b VARCHAR(10))", "table t cols[a 6/0, b 1/0 size 10]"},
        // Options follow the last column without a comma.
        {"CREATE TABLE t (a INTEGER, b CHAR(10) DESCRIPTION 'x' INDEX PAGE SIZE 8192)",
         "table t cols[a 6/0, b 1/31 size 10 desc 'x'] page 8192"},
        {"CREATE TABLE IF NOT EXISTS t (a INTEGER NOT NULL DEFAULT 5 MIN -1 MAX 9 CHARCASE UPPER COMPRESS 3)",
         "table t +ifnotexists cols[a 6/0 +required default '5' min '-1' max '9' case 2 compress 3]"},
        {"CREATE TABLE t (a INTEGER PRIMARY KEY, b INTEGER UNIQUE)",
         "table t cols[a 6/0, b 6/0] idx[primary(a) @1:27, b(b) +unique @1:50]"},
        {"CREATE TABLE t (a INTEGER, PRIMARY KEY (a) COMPRESS FULL NOKEYSTATS DESCRIPTION 'd')",
         "table t cols[a 6/0] idx[primary(a) compress 3 +nokeystats @1:28] desc 'd'"},
        // The constraint's name is skipped and not tested.
        {"CREATE TABLE t (a INTEGER, b INTEGER, CONSTRAINT pk UNIQUE NOCASE PRIMARY KEY (a DESC, b))",
         "table t cols[a 6/0, b 6/0] idx[primary(a desc, b) +unique +nocase @1:39]"},
        {"CREATE TABLE t (a INTEGER, PRIMARY KEY (RecordHash))",
         "table t cols[a 6/0] idx[primary(RecordHash) @1:28]"},
        {"CREATE TABLE t (a VARCHAR(20) TEXT INDEX (a) STOP WORDS 'the a' SPACE CHARS ' -' INCLUDE CHARS "
         "'@')",
         "table t cols[a 1/0 size 20] text(a) stop[the a] space ' -' include '@'"},
        {"CREATE TABLE t (a INTEGER TEXT INDEX () BLOB BLOCK SIZE 1024 LOCALE CODE 0 ENCRYPTED WITH 'pw')",
         "table t cols[a 6/0] text() block 1024 locale 0 encrypted 'pw'"},
        // Both user versions, in either order.
        {"CREATE TABLE t (a INTEGER USER MAJOR VERSION 2 USER MINOR VERSION 5)",
         "table t cols[a 6/0] major 2 minor 5"},
        {"CREATE TABLE t (a INTEGER USER MINOR VERSION 5 USER MAJOR VERSION 2 LAST AUTOINC 100)",
         "table t cols[a 6/0] major 2 minor 5 lastautoinc 100"},
        {"CREATE TABLE t (a INTEGER, DESCRIPTION 'd')", "table t cols[a 6/0] desc 'd'"},
    };
    // Literals of DEFAULT, MIN and MAX are kept as text, thus '5' and '-1'. An empty TEXT INDEX
    // list and LOCALE CODE 0 still show as text() and locale 0, so a given empty or zero value
    // differs from one left out.
    ExpectRecorded(cases, DescribeDefinition);
}

// Column changes and key changes go into separate lists, cols and idx, and each entry is led by
// its verb.
TEST_F(DefinitionGrammar, AlterTableReadsItsChangesInOrder) {
    // REDEFINE needs no type, and the word after the column decides: e is a new name, VARCHAR a
    // type, DESCRIPTION an attribute. ADD does need a type. IF EXISTS counts for the table when it
    // follows TABLE and for the column when it follows REDEFINE or DROP COLUMN. A dropped key
    // lists no fields, hence primary(), and a key's position is that of the word after the verb:
    // DROP PRIMARY at column 20, then ADD PRIMARY at 37.
    const GrammarCase cases[] = {
        // REDEFINE d e renames d and gives it the type.
        {"ALTER TABLE t ADD c INTEGER, REDEFINE d e CHAR(20), DROP f",
         "table t cols[add c 6/0, redefine d -> e 1/31 size 20, drop f]"},
        {"ALTER TABLE IF EXISTS t ADD COLUMN IF NOT EXISTS c INTEGER AT 1 NOT NULL NOBACKUP",
         "table t +ifexists cols[add c 6/0 at 1 +required +ifnotexists] +nobackup"},
        {"ALTER TABLE t REDEFINE IF EXISTS d DESCRIPTION 'x'", "table t cols[redefine d desc 'x' +ifexists]"},
        {"ALTER TABLE t REDEFINE d VARCHAR(5) AT 2", "table t cols[redefine d 1/0 size 5 at 2]"},
        {"ALTER TABLE t DROP COLUMN IF EXISTS f", "table t cols[drop f +ifexists]"},
        {"ALTER TABLE t DROP PRIMARY KEY, ADD PRIMARY KEY (x)",
         "table t idx[drop primary() @1:20, add primary(x) @1:37]"},
        {"ALTER TABLE t DROP CONSTRAINT pk PRIMARY KEY", "table t idx[drop primary() @1:20]"},
        {"ALTER TABLE t REDEFINE CONSTRAINT pk UNIQUE PRIMARY KEY (a) NOKEYSTATS DESCRIPTION 'd'",
         "table t idx[redefine primary(a) +unique +nokeystats @1:24] desc 'd'"},
        {"ALTER TABLE t INDEX PAGE SIZE 8192 LAST AUTOINC 0", "table t page 8192 lastautoinc 0"},
    };
    ExpectRecorded(cases, DescribeDefinition);
}

TEST_F(DefinitionGrammar, IndexStatements) {
    // UNIQUE and NOCASE may come in either order and are described the same way. DUPBYTE is
    // compress 1 and TRAILBYTE compress 2. Brackets are taken off a name, which lets it contain a
    // blank. DROP INDEX splits t.i at the dot into table and index, accepts PRIMARY as the index,
    // and also parses t alone, with no index recorded.
    const GrammarCase cases[] = {
        {"CREATE INDEX i ON t (a DESC, b)", "table t idx[i(a desc, b)]"},
        {"CREATE UNIQUE NOCASE INDEX i ON t (a) COMPRESS DUPBYTE",
         "table t idx[i(a) +unique +nocase compress 1]"},
        {"CREATE NOCASE UNIQUE INDEX i ON t (a)", "table t idx[i(a) +unique +nocase]"},
        {"CREATE UNIQUE INDEX IF NOT EXISTS [my index] ON t (a) COMPRESS TRAILBYTE NOKEYSTATS",
         "table t +ifnotexists idx[my index(a) +unique compress 2 +nokeystats]"},
        {"DROP INDEX t.i", "table t index i"},
        {"DROP INDEX IF EXISTS t.PRIMARY", "table t +ifexists index PRIMARY"},
        {"DROP INDEX t", "table t"},
    };
    ExpectRecorded(cases, DescribeDefinition);
}

TEST_F(DefinitionGrammar, SingleTableStatementsAndFileOptions) {
    // A file name is a name and not a string, so double quotes or brackets may enclose it, while
    // single quotes are refused. The delimiter is kept as a character code, 59 for ';' and 0 for
    // an empty string. The options stand in a fixed order, and each may be left out.
    const GrammarCase cases[] = {
        {"EMPTY TABLE t", "table t"},
        {"VERIFY TABLE IF EXISTS t", "table t +ifexists"},
        {"UPGRADE TABLE t", "table t"},
        {"DROP TABLE IF EXISTS t", "table t +ifexists"},
        {"REPAIR TABLE IF EXISTS t FORCEINDEXREBUILD", "table t +ifexists +forceindexrebuild"},
        {"OPTIMIZE TABLE t ON i NOBACKUP", "table t +nobackup index i"},
        {"OPTIMIZE TABLE t", "table t"},
        {"RENAME TABLE t TO u", "table t to u"},
        {"EXPORT TABLE t TO \"out file.csv\" DELIMITER ';' WITH HEADERS COLUMNS (a, b) DATE 'dd.mm.yyyy'",
         "table t file out file.csv delimiter 59 +headers columns[a, b] date dd.mm.yyyy"},
        {"EXPORT TABLE t EXCLUSIVE TO [f] TIME 'hh:mm' DECIMAL ','",
         "table t file f +exclusive time hh:mm decimal ,"},
        {"IMPORT TABLE IF EXISTS t FROM f DELIMITER ''", "table t +ifexists file f delimiter 0"},
    };
    ExpectRecorded(cases, DescribeDefinition);
    // IMPORT is described with the same words as EXPORT, so the kind has to tell them apart.
    EXPECT_EQ(Parse("IMPORT TABLE t FROM f").Kind, statementkind::ImportTable);
    // NOCASE stands where TABLE or INDEX would, and the statement must still count as CREATE
    // INDEX.
    EXPECT_EQ(Parse("CREATE NOCASE INDEX i ON t (a)").Kind, statementkind::CreateIndex);
}

TEST_F(DefinitionGrammar, RefusesWithTheMessageAtTheToken) {
    // Columns count from 1 and mark the start of the refused token. Where the text ends too early
    // the message says Missing and the column is one past the end: ALTER TABLE t ADD c has 19
    // characters and fails at 20. A comma in ALTER TABLE must be followed by a verb, so d INTEGER
    // after one is refused at d, column 30. The message's context is the opening words in
    // capitals.
    const RefusedCase cases[] = {
        // After a comma INDEX is a column's name, whose type is missing.
        {"CREATE TABLE t (a INTEGER, INDEX PAGE SIZE 8192)",
         "Expected SQL data type but instead found PAGE in CREATE TABLE SQL statement", 1, 34},
        // Options follow the key without a comma.
        {"CREATE TABLE t (a INTEGER, PRIMARY KEY (a) COMPRESS FULL NOKEYSTATS, DESCRIPTION 'd')",
         "Expected ) but instead found , in CREATE TABLE SQL statement", 1, 68},
        {"CREATE TABLE t (a INTEGER USER MAJOR VERSION 2 USER MINOR VERSION 5 USER MAJOR VERSION 3)",
         "Expected ) but instead found USER in CREATE TABLE SQL statement", 1, 69},
        {"CREATE TABLE t (a INTEGER USER VERSION 2)",
         "Expected MAJOR or MINOR but instead found VERSION in CREATE TABLE SQL statement", 1, 32},
        {"CREATE TABLE t (a INTEGER INDEX SIZE 1)",
         "Expected PAGE but instead found SIZE in CREATE TABLE SQL statement", 1, 33},
        {"CREATE TABLE t (a INTEGER LAST AUTOINC x)",
         "Expected Integer but instead found x in CREATE TABLE SQL statement", 1, 40},
        {"CREATE TABLE t (a INTEGER, PRIMARY (a))",
         "Expected KEY but instead found ( in CREATE TABLE SQL statement", 1, 36},
        {"CREATE TABLE t (a INTEGER TEXT INDEX (a) STOP 'x')",
         "Expected WORDS but instead found 'x' in CREATE TABLE SQL statement", 1, 47},
        {"CREATE TABLE IF EXISTS t (a INTEGER)",
         "Expected NOT but instead found EXISTS in CREATE TABLE SQL statement", 1, 17},
        {"CREATE TABLE t a INTEGER", "Expected ( but instead found a in CREATE TABLE SQL statement", 1, 16},
        {"ALTER TABLE t ADD c INTEGER, d INTEGER",
         "Expected end of statement but instead found d in ALTER TABLE SQL statement", 1, 30},
        {"ALTER TABLE t ADD c", "Missing SQL data type in ALTER TABLE SQL statement", 1, 20},
        {"ALTER TABLE t ADD c INTEGER AT x",
         "Expected Integer but instead found x in ALTER TABLE SQL statement", 1, 32},
        {"ALTER TABLE t DROP CONSTRAINT pk KEY",
         "Expected PRIMARY but instead found KEY in ALTER TABLE SQL statement", 1, 34},
        {"CREATE INDEX i ON t (a) COMPRESS ALL",
         "Expected FULL, DUPBYTE, TRAILBYTE, or NONE but instead found ALL in CREATE INDEX SQL statement", 1,
         34},
        {"CREATE INDEX 'i' ON t (a)",
         "Expected index name but instead found 'i' in CREATE INDEX SQL statement", 1, 14},
        {"CREATE INDEX i t (a)", "Expected ON but instead found t in CREATE INDEX SQL statement", 1, 16},
        {"CREATE UNIQUE i ON t (a)", "Expected INDEX but instead found i in CREATE UNIQUE SQL statement", 1,
         15},
        // The context is the leading keywords as written, comments included.
        {"create /*c*/ unique x", "Expected INDEX but instead found x in CREATE /*C*/ UNIQUE SQL statement",
         1, 21},
        {"DROP INDEX t.'i'", "Expected index name but instead found 'i' in DROP INDEX SQL statement", 1, 14},
        {"DROP INDEX t.i.j", "Expected end of statement but instead found . in DROP INDEX SQL statement", 1,
         15},
        {"OPTIMIZE TABLE t NOBACKUP ON i",
         "Expected end of statement but instead found ON in OPTIMIZE TABLE SQL "
         "statement",
         1, 27},
        {"OPTIMIZE TABLE t ON 5", "Expected index name but instead found 5 in OPTIMIZE TABLE SQL statement",
         1, 21},
        {"REPAIR TABLE t IF EXISTS",
         "Expected end of statement but instead found IF in REPAIR TABLE SQL statement", 1, 16},
        {"RENAME TABLE t u", "Expected TO but instead found u in RENAME TABLE SQL statement", 1, 16},
        {"EXPORT TABLE t TO 'f.csv'",
         "Expected file name but instead found 'f.csv' in EXPORT TABLE SQL statement", 1, 19},
        // The options in another order are refused at the first out of place.
        {"EXPORT TABLE t TO f WITH HEADERS DELIMITER ';'",
         "Expected end of statement but instead found DELIMITER in EXPORT TABLE SQL statement", 1, 34},
        {"EXPORT TABLE t TO f WITH COLUMNS (a)",
         "Expected HEADERS but instead found COLUMNS in EXPORT TABLE SQL "
         "statement",
         1, 26},
        {"EXPORT TABLE t TO f COLUMNS (a, 5)",
         "Expected column name but instead found 5 in EXPORT TABLE SQL "
         "statement",
         1, 33},
        {"EXPORT TABLE t TO f DATE dd",
         "Expected date format string but instead found dd in EXPORT TABLE SQL "
         "statement",
         1, 26},
        {"EXPORT TABLE t TO f TIME 5",
         "Expected time format string but instead found 5 in EXPORT TABLE SQL "
         "statement",
         1, 26},
        {"IMPORT TABLE t TO f", "Expected FROM but instead found TO in IMPORT TABLE SQL statement", 1, 16},
        {"EMPTY TABLE IF t", "Expected EXISTS but instead found t in EMPTY TABLE SQL statement", 1, 16},
    };
    ExpectRefused(cases);
}

}  // namespace
}  // namespace zeltra
