// INSERT, UPDATE, DELETE and the transaction statements run through the
// statement handle on tables in a fresh folder: the values stored, every
// row changed exactly once, the statement's own transaction with its commit
// rule (what stays after a failure or an abort, and the rows reported), and
// what a second process sees of a transaction before and after its commit.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <numeric>
#include <optional>
#include <sstream>

#include "engine/cursor/data_cursor.h"
#include "engine/foundation/core/error_codes.h"
#include "engine/sql/statement_kinds.h"
#include "engine/storage/tables/data_table.h"
#include "faults/fault_file_system.h"
#include "sql/support/select_fixture.h"
#include "storage/support/process_probes.h"

namespace zeltra {
namespace {

class DataChangeExecution : public testing::SelectFixture {
protected:
    // Prepares sql on a new statement; tune may change its query before it runs.
    TQueryStatement& Prepared(std::string_view sql) {
        TQueryStatement& statement = NewStatement();
        statement.Prepare(sql, 1, 1);
        return statement;
    }
    // Runs a prepared statement with the integer parameters given; the rows
    // affected. completed_ tells whether it ran to its end.
    int32_t Execute(TQueryStatement& statement, std::initializer_list<int32_t> params = {}) {
        const int32_t rows = ExecuteWith(statement, params, &completed_);
        EXPECT_EQ(lastResult_, nullptr);
        return rows;
    }
    int32_t Run(std::string_view sql) { return Execute(Prepared(sql)); }
    // The engine error preparing or running sql raises; a failure when none is.
    EZELTRAEngineError ErrorOf(std::string_view sql) {
        try {
            Run(sql);
        } catch (const EZELTRAEngineError& e) {
            return e;
        }
        ADD_FAILURE() << "no engine error for: " << sql;
        return EZELTRAEngineError(TEngineLastError{});
    }
    // Rows whose values are first .. last, through one prepared INSERT, in one transaction.
    // With twice, each value goes to two parameters.
    void InsertRange(std::string_view insert, int32_t first, int32_t last, bool twice = false) {
        Run("START TRANSACTION");
        TQueryStatement& statement = Prepared(insert);
        for (int32_t value = first; value <= last; ++value) {
            if (twice)
                Execute(statement, {value, value});
            else
                Execute(statement, {value});
        }
        Run("COMMIT");
    }
    // An integer column of every row in the order of the table's primary index; -1 for NULL.
    std::vector<int32_t> Column(std::string_view table, std::string_view name) {
        TDataCursor cursor(database_);
        cursor.SetTableName(rtl::ShortString(table));
        cursor.OpenCursor();
        int16_t position = 0;
        for (int16_t i = 0; i < cursor.FieldCount(); ++i)
            if (cursor.FieldDefs()[static_cast<std::size_t>(i)].Name().view() == name)
                position = static_cast<int16_t>(i + 1);
        std::vector<uint8_t> record(cursor.RecordSize());
        std::vector<int32_t> values;
        while (cursor.GetNextRecord(record.data()) == 0) {
            bool isNull = false;
            int32_t value = 0;
            cursor.GetFieldValue(position, record.data(), isNull, reinterpret_cast<uint8_t*>(&value));
            values.push_back(isNull ? -1 : value);
        }
        cursor.CloseCursor();
        return values;
    }
    // The bytes of every file of the table.
    std::map<std::string, std::string> TableFiles(std::string_view table) const {
        std::map<std::string, std::string> files;
        for (const auto& entry : std::filesystem::directory_iterator(folder_.Path())) {
            const std::string name = entry.path().filename().string();
            if (!name.starts_with(std::string(table) + ".")) continue;
            std::ifstream in(entry.path(), std::ios::binary);
            std::stringstream bytes;
            bytes << in.rdbuf();
            files[name] = bytes.str();
        }
        return files;
    }
    // An INSERT INTO t of a SELECT, which inserts Inserted rows, after t is
    // emptied: for each target column whether the run's Plan (an offset a
    // column) names a place (1) or none (-1), and the rows of t sorted.
    struct TInsertRun {
        std::vector<int32_t> Planned;
        std::vector<std::string> Rows;
        std::size_t ByteRuns = 0;
    };
    TInsertRun InsertIntoT(const std::string& select, int32_t inserted,
                           std::vector<int32_t> TDataQuery::*plan) {
        Run("DELETE FROM t");
        TQueryStatement& insert = Prepared("INSERT INTO t " + select);
        EXPECT_EQ(Execute(insert), inserted);
        TInsertRun run;
        for (const int32_t offset : insert.Query()->*plan) run.Planned.push_back(offset >= 0 ? 1 : -1);
        run.ByteRuns = insert.Query()->InsertByteRuns.size();
        run.Rows = Rows("SELECT * FROM t");
        std::ranges::sort(run.Rows);
        return run;
    }
    bool completed_ = false;

    static int32_t CountAbove(const std::vector<int32_t>& values, int32_t bound) {
        return static_cast<int32_t>(std::ranges::count_if(values, [&](int32_t v) { return v > bound; }));
    }
};

TEST_F(DataChangeExecution, InsertStoresItsValuesAndRefusesADuplicateWithoutWriting) {
    Run("CREATE TABLE Emp (EmpID INTEGER, LastName VARCHAR(20), Hired DATE, Hours SMALLINT, "
        "UNIQUE PRIMARY KEY (EmpID))");
    EXPECT_EQ(Run("INSERT INTO Emp VALUES (1, 'Adams', '2024-01-03', 8)"), 1);
    EXPECT_EQ(Run("INSERT INTO Emp (Hours, EmpID) VALUES (4.0, 2)"), 1);
    TQueryStatement& parameterised = Prepared("INSERT INTO Emp (EmpID, Hours) VALUES (?, ? * 2)");
    EXPECT_EQ(Execute(parameterised, {3, 5}), 1);
    EXPECT_EQ(Column("Emp", "EmpID"), (std::vector<int32_t>{1, 2, 3}));
    EXPECT_EQ(Column("Emp", "Hours"), (std::vector<int32_t>{8, 4, 10}));

    const auto before = TableFiles("Emp");
    EXPECT_EQ(ErrorOf("INSERT INTO Emp VALUES (2, 'Baker', NULL, 1)").ErrorCode, ZELTRA_KEYVIOL);
    EXPECT_EQ(TableFiles("Emp"), before);

    const EZELTRAEngineError count = ErrorOf("INSERT INTO Emp (EmpID, LastName) VALUES (4)");
    EXPECT_EQ(count.ErrorCode, ZELTRA_SQLPARSE);
    EXPECT_NE(
        std::string(count.what())
            .find("The number of columns must match match the number of values in INSERT SQL statement"),
        std::string::npos)
        << count.what();
    EXPECT_EQ(ErrorOf("INSERT INTO Emp (EmpID) VALUES (4, 5)").ErrorCode, ZELTRA_SQLPARSE);
    EXPECT_EQ(ErrorOf("INSERT INTO Emp (Nosuch) VALUES (4)").ErrorCode, ZELTRA_SQLPARSE);
}

// The rows come against the primary index's order and along the second's,
// enough of them to split the pages of both many times: each index finds
// every row, and a statement that meets a duplicate at its last row adds none.
TEST_F(DataChangeExecution, InsertSelectKeepsEveryIndexWholeWhateverOrderItsRowsComeIn) {
    Run("CREATE TABLE src (k INTEGER, j INTEGER)");
    Run("CREATE TABLE t (k INTEGER, j INTEGER, UNIQUE PRIMARY KEY (k))");
    Run("CREATE UNIQUE INDEX byJ ON t (j)");
    InsertRange("INSERT INTO src VALUES (?, ?)", 1, 600, true);
    EXPECT_EQ(Run("INSERT INTO t SELECT 1000 - k, j FROM src"), 600);
    EXPECT_EQ(ErrorOf("INSERT INTO t SELECT k + 2000, 1200 - j FROM src").ErrorCode, ZELTRA_KEYVIOL);
    std::vector<int32_t> keys(600);
    std::iota(keys.begin(), keys.end(), 400);
    EXPECT_EQ(Column("t", "k"), keys);
    for (const int32_t j : {1, 299, 600}) {
        SCOPED_TRACE(j);
        EXPECT_EQ(Rows("SELECT k FROM t WHERE j = " + std::to_string(j)),
                  (std::vector<std::string>{std::to_string(1000 - j)}));
    }
    EXPECT_EQ(Rows("SELECT COUNT(*) FROM t WHERE j BETWEEN 101 AND 200"), (std::vector<std::string>{"100"}));
}

// A source query over another table is read through that table's own cursor,
// one over the target itself from a result table of its own.
TEST_F(DataChangeExecution, InsertSelectAppendsTheRowsOfItsSourceQuery) {
    Run("CREATE TABLE t (a INTEGER, b VARCHAR(10))");
    Run("CREATE TABLE u (x INTEGER, y VARCHAR(10), z INTEGER)");
    for (const char* row : {"(1, 'one')", "(2, 'two')", "(3, NULL)"})
        Run(std::string("INSERT INTO t VALUES ") + row);
    EXPECT_EQ(Run("INSERT INTO u (x, y) SELECT * FROM t"), 3);
    EXPECT_EQ(Run("INSERT INTO u SELECT a + 10, 'c', 7 FROM t COMMIT INTERVAL 2"), 3);
    EXPECT_EQ(Column("u", "x"), (std::vector<int32_t>{1, 2, 3, 11, 12, 13}));
    EXPECT_EQ(Column("u", "z"), (std::vector<int32_t>{-1, -1, -1, 7, 7, 7}));
    EXPECT_EQ(ErrorOf("INSERT INTO u (x) SELECT a, b FROM t").ErrorCode, ZELTRA_SQLPARSE);
    // From its own table the source is a result of its own, read before any row is added.
    EXPECT_EQ(Run("INSERT INTO t SELECT * FROM t"), 3);
    EXPECT_EQ(Column("t", "a"), (std::vector<int32_t>{1, 2, 3, 1, 2, 3}));
}

// A source column whose stored bytes are what its target column takes (the
// same type, the target no wider) is copied from the source's row as it
// stands; every other value is read and converted as before. Either way the
// row stored is the same: strings cut and trimmed, NULLs kept, booleans as
// booleans, from a live source and from a result table alike.
TEST_F(DataChangeExecution, InsertSelectCopiesAColumnOfTheTargetsTypeAsItIsStored) {
    Run("CREATE TABLE s (i INTEGER, n INTEGER, v VARCHAR(10), w VARCHAR(4), c CHAR(6), f FLOAT, d DATE, "
        "b BOOLEAN, h SMALLINT)");
    Run("CREATE TABLE t (i INTEGER, n INTEGER, v VARCHAR(4), w VARCHAR(10), c VARCHAR(6), f FLOAT, d DATE, "
        "b BOOLEAN, h INTEGER, k INTEGER)");
    Run("INSERT INTO s VALUES (7, NULL, 'abcdefgh', 'xy', 'ab', 2.5, '2024-02-29', TRUE, 3)");
    Run("INSERT INTO s VALUES (8, 5, 'ab  ', NULL, NULL, NULL, NULL, FALSE, NULL)");
    constexpr int32_t kNo = -1;
    struct TCase {
        const char* Select;
        // Per target column: copied as stored (1) or converted (kNo).
        std::vector<int32_t> Copied;
    };
    const TCase cases[] = {
        {"SELECT i, n, v, w, c, f, d, b, h, i + 1 FROM s", {1, 1, 1, kNo, 1, 1, 1, 1, kNo, kNo}},
        // A result table holds the computed value as it holds a column.
        {"SELECT i, n, v, w, c, f, d, b, h, i + 1 FROM s ORDER BY v DESC",
         {1, 1, 1, kNo, 1, 1, 1, 1, kNo, 1}},
        {"SELECT h, n, w, v, c, f, d, b, i, i FROM s", {kNo, 1, 1, 1, 1, 1, 1, 1, 1, 1}},
    };
    const std::vector<std::string> expected[] = {
        {"7|NULL|abcd|xy|ab|2.5|2024-02-29|1|3|8", "8|5|ab|NULL|NULL|NULL|NULL|0|NULL|9"},
        {"7|NULL|abcd|xy|ab|2.5|2024-02-29|1|3|8", "8|5|ab|NULL|NULL|NULL|NULL|0|NULL|9"},
        {"3|NULL|xy|abcdefgh|ab|2.5|2024-02-29|1|7|7", "NULL|5|NULL|ab|NULL|NULL|NULL|0|8|8"},
    };
    for (std::size_t n = 0; n < std::size(cases); ++n) {
        SCOPED_TRACE(cases[n].Select);
        const TInsertRun run = InsertIntoT(cases[n].Select, 2, &TDataQuery::InsertCopyOffsets);
        EXPECT_EQ(run.Planned, cases[n].Copied);
        EXPECT_EQ(run.Rows, expected[n]);
    }
}

// A source field that is NULL stores NULL without its value being read:
// into a BLOB from a memo (also one cut to nothing, whose slot keeps its
// chain) or from a text, and into a column of any other type. A NULL memo
// reads as the empty text, so into a column that is no BLOB it is still read
// and converted; a computed value is always evaluated.
TEST_F(DataChangeExecution, InsertSelectStoresANullSourceFieldAsNullWithoutReadingIt) {
    Run("CREATE TABLE s (i INTEGER, m MEMO, v VARCHAR(10), d DATE)");
    Run("CREATE TABLE t (i INTEGER, m MEMO, v MEMO, d DATE, w VARCHAR(20), k INTEGER)");
    Run("INSERT INTO s VALUES (1, 'a note long enough to need a block of its own', 'text', '2024-02-29')");
    Run("INSERT INTO s VALUES (2, NULL, NULL, NULL)");
    Run("INSERT INTO s VALUES (3, 'cut to nothing below', NULL, NULL)");
    Run("INSERT INTO s VALUES (NULL, 'short', 'x', NULL)");
    EXPECT_EQ(Run("UPDATE s SET m = NULL WHERE i = 3"), 1);
    constexpr int32_t kRead = -1;
    struct TCase {
        const char* Select;
        // Per target column: a NULL in the source stores NULL unread (1) or the value is read (kRead).
        std::vector<int32_t> NullUnread;
    };
    const TCase cases[] = {
        {"SELECT i, m, v, d, m, i + 1 FROM s", {1, 1, 1, 1, kRead, kRead}},
        {"SELECT i, m, v, d, v, i FROM s ORDER BY i DESC", {1, 1, 1, 1, 1, 1}},
    };
    const std::vector<std::string> expected[] = {
        {"1|a note long enough to need a block of its own|text|2024-02-29|a note long enough t|2",
         "2|NULL|NULL|NULL|NULL|3", "3|NULL|NULL|NULL|NULL|4", "NULL|short|x|NULL|short|NULL"},
        {"1|a note long enough to need a block of its own|text|2024-02-29|text|1", "2|NULL|NULL|NULL|NULL|2",
         "3|NULL|NULL|NULL|NULL|3", "NULL|short|x|NULL|x|NULL"},
    };
    for (std::size_t n = 0; n < std::size(cases); ++n) {
        SCOPED_TRACE(cases[n].Select);
        const TInsertRun run = InsertIntoT(cases[n].Select, 4, &TDataQuery::InsertNullFlagOffsets);
        EXPECT_EQ(run.Planned, cases[n].NullUnread);
        EXPECT_EQ(run.Rows, expected[n]);
    }
    // The NULLs stored share no chain with the source: a value written into one leaves the source as it was.
    EXPECT_EQ(Run("UPDATE t SET m = 'written after the copy' WHERE i = 3"), 1);
    EXPECT_EQ(Rows("SELECT m FROM s WHERE i = 3"), (std::vector<std::string>{"NULL"}));
    EXPECT_EQ(Rows("SELECT m FROM t WHERE i = 3"), (std::vector<std::string>{"written after the copy"}));
}

// A column of a type that writing leaves as it is (no string, no Boolean),
// from a source field of its own type and size, takes the source's bytes as
// they stand, those next to each other in both rows in one copy; a NULL
// there is stored as the cursor stores a NULL.
TEST_F(DataChangeExecution, InsertSelectPlacesTheBytesOfColumnsThatWritingLeavesAsTheyAre) {
    Run("CREATE TABLE s (i INTEGER, n INTEGER, f FLOAT, d DATE, b BOOLEAN, v VARCHAR(4), h SMALLINT)");
    Run("CREATE TABLE t (i INTEGER, n INTEGER, f FLOAT, d DATE, b BOOLEAN, v VARCHAR(4), h INTEGER)");
    Run("INSERT INTO s VALUES (7, NULL, 2.5, '2024-02-29', TRUE, 'ab', 3)");
    Run("INSERT INTO s VALUES (8, 5, NULL, NULL, FALSE, NULL, NULL)");
    constexpr int32_t kNo = -1;
    struct TCase {
        const char* Select;
        // Per target column: placed by its bytes (1) or written by the cursor (kNo).
        std::vector<int32_t> Placed;
        std::size_t Runs;
    };
    const TCase cases[] = {
        {"SELECT * FROM s", {1, 1, 1, 1, kNo, kNo, kNo}, 1},
        {"SELECT * FROM s ORDER BY i DESC", {1, 1, 1, 1, kNo, kNo, kNo}, 1},
        {"SELECT n, i, f, d, b, v, i FROM s", {1, 1, 1, 1, kNo, kNo, 1}, 4},
        {"SELECT i + 1, n, i, d, b, v, i FROM s", {kNo, 1, kNo, 1, kNo, kNo, 1}, 3},
    };
    const std::vector<std::string> expected[] = {
        {"7|NULL|2.5|2024-02-29|1|ab|3", "8|5|NULL|NULL|0|NULL|NULL"},
        {"7|NULL|2.5|2024-02-29|1|ab|3", "8|5|NULL|NULL|0|NULL|NULL"},
        {"5|8|NULL|NULL|0|NULL|8", "NULL|7|2.5|2024-02-29|1|ab|7"},
        {"8|NULL|7|2024-02-29|1|ab|7", "9|5|8|NULL|0|NULL|8"},
    };
    for (std::size_t n = 0; n < std::size(cases); ++n) {
        SCOPED_TRACE(cases[n].Select);
        const TInsertRun run = InsertIntoT(cases[n].Select, 2, &TDataQuery::InsertPlacedOffsets);
        EXPECT_EQ(run.Planned, cases[n].Placed);
        EXPECT_EQ(run.Rows, expected[n]);
        EXPECT_EQ(run.ByteRuns, cases[n].Runs);
    }
}

// The target's fields are looked up once and kept while the table's field
// definitions keep their change stamp; definitions read again are looked up
// again, and every run stores the same rows.
TEST_F(DataChangeExecution, AnInsertFindsItsTargetsFieldsOnceWhileTheirDefinitionsStay) {
    Run("CREATE TABLE s (i INTEGER, v VARCHAR(10))");
    Run("CREATE TABLE t (v VARCHAR(10), i INTEGER)");
    Run("INSERT INTO s VALUES (1, 'one')");
    Run("INSERT INTO s VALUES (2, NULL)");
    TQueryStatement& insert = Prepared("INSERT INTO t SELECT v, i + 10 FROM s");
    TDataQuery& query = *insert.Query();
    TDataFile& file = query.TargetSourceTable().Cursor->Table()->DataFile();
    const auto found = [&] {
        std::vector<std::string> names;
        for (const TFieldDefinition* def : query.TargetFieldDefs)
            names.push_back(def == nullptr ? "none" : std::string(def->Name().view()));
        return names;
    };
    const std::vector<std::string> rows[] = {{"NULL|12", "one|11"},
                                             {"NULL|12", "NULL|12", "one|11", "one|11"}};
    std::vector<uint64_t> stamps;
    for (int32_t run = 0; run < 3; ++run) {
        SCOPED_TRACE(run);
        if (run == 2) {
            Run("DELETE FROM t");
            file.ReadFieldDefs();
        }
        EXPECT_EQ(Execute(insert), 2);
        EXPECT_EQ(found(), (std::vector<std::string>{"v", "i"}));
        EXPECT_EQ(query.TargetFieldDefsStamp, file.FieldDefsStamp());
        stamps.push_back(query.TargetFieldDefsStamp);
        std::vector<std::string> stored = Rows("SELECT * FROM t");
        std::ranges::sort(stored);
        EXPECT_EQ(stored, rows[run == 1 ? 1 : 0]);
    }
    EXPECT_EQ(stamps[0], stamps[1]);
    EXPECT_NE(stamps[1], stamps[2]);
}

// The rows inserted from a UNION, INTERSECT or EXCEPT chain are the rows the
// chain gives, whatever the first member computes and wherever its columns lie.
TEST_F(DataChangeExecution, InsertSelectOfASetChainInsertsTheRowsTheChainGives) {
    Run("CREATE TABLE r (k INTEGER)");
    Run("CREATE TABLE s (a INTEGER, b INTEGER, c INTEGER)");
    Run("CREATE TABLE target (k INTEGER)");
    for (const char* row : {"(1)", "(2)"}) Run(std::string("INSERT INTO r VALUES ") + row);
    for (const char* row : {"(1, 2, 10)", "(1, 2, 30)"}) Run(std::string("INSERT INTO s VALUES ") + row);
    struct TCase {
        const char* Select;
        std::vector<int32_t> Expected;
    };
    const TCase cases[] = {
        {"SELECT k + 10 FROM r UNION ALL SELECT k FROM r", {1, 2, 11, 12}},
        {"SELECT c FROM s UNION SELECT k FROM r", {1, 2, 10, 30}},
        {"SELECT c FROM s INTERSECT SELECT k * 10 FROM r", {10}},
        {"SELECT c FROM s EXCEPT SELECT k * 10 FROM r", {30}},
        {"SELECT k FROM r UNION ALL SELECT c FROM s UNION SELECT k + 1 FROM r", {1, 2, 3, 10, 30}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Select);
        Run("DELETE FROM target");
        std::vector<int32_t> returned;
        for (const std::string& row : Rows(c.Select)) returned.push_back(std::stoi(row));
        std::ranges::sort(returned);
        EXPECT_EQ(returned, c.Expected);
        try {
            EXPECT_EQ(Run(std::string("INSERT INTO target ") + c.Select),
                      static_cast<int32_t>(c.Expected.size()));
        } catch (const EZELTRAEngineError& e) {
            ADD_FAILURE() << e.what();
        }
        std::vector<int32_t> inserted = Column("target", "k");
        std::ranges::sort(inserted);
        EXPECT_EQ(inserted, c.Expected);
    }
}

// An UPDATE to NULL cuts the value to nothing, which reads as no value.
TEST_F(DataChangeExecution, BlobValuesAreWrittenAndAnUpdateToNullEmptiesThem) {
    Run("CREATE TABLE m (id INTEGER, notes MEMO)");
    Run("INSERT INTO m VALUES (1, 'first')");
    Run("INSERT INTO m VALUES (2, NULL)");
    EXPECT_EQ(Rows("SELECT id, notes FROM m"), (std::vector<std::string>{"1|first", "2|NULL"}));
    EXPECT_EQ(Run("UPDATE m SET notes = 'second' WHERE id = 2"), 1);
    EXPECT_EQ(Run("UPDATE m SET notes = NULL WHERE id = 1"), 1);
    EXPECT_EQ(Rows("SELECT id, notes FROM m"), (std::vector<std::string>{"1|NULL", "2|second"}));
}

// A NULL memo reads as an empty text, and a value of no bytes is no value:
// inserted, it leaves the BLOB file, with the chains the reused slots keep
// for their next value, as it was.
TEST_F(DataChangeExecution, AnInsertedValueOfNoBytesIsNullAndWritesNoBlob) {
    Run("CREATE TABLE m (id INTEGER, notes MEMO)");
    Run("CREATE TABLE s (id INTEGER, notes MEMO)");
    for (const char* row : {"(1, 'a note long enough to need a block of its own')", "(2, 'another')"})
        Run(std::string("INSERT INTO m VALUES ") + row);
    Run("INSERT INTO s VALUES (3, NULL)");
    Run("INSERT INTO s VALUES (4, '')");
    Run("DELETE FROM m");
    const auto blobFile = [&] {
        for (const auto& [name, bytes] : TableFiles("m"))
            if (name.ends_with(".blb")) return bytes;
        ADD_FAILURE() << "no BLOB file";
        return std::string();
    };
    const std::string before = blobFile();
    EXPECT_EQ(Run("INSERT INTO m SELECT * FROM s"), 2);
    EXPECT_EQ(Run("INSERT INTO m VALUES (5, '')"), 1);
    EXPECT_TRUE(blobFile() == before) << "the BLOB file was written";
    EXPECT_EQ(Rows("SELECT id, notes FROM m"), (std::vector<std::string>{"3|NULL", "4|NULL", "5|NULL"}));
    EXPECT_EQ(Run("UPDATE m SET notes = 'written into a kept chain' WHERE id = 4"), 1);
    EXPECT_EQ(Rows("SELECT id, notes FROM m"),
              (std::vector<std::string>{"3|NULL", "4|written into a kept chain", "5|NULL"}));
}

// Keys raised past the other rows' values, in the primary and in a second
// index: each row changes once, and both indexes follow.
TEST_F(DataChangeExecution, UpdateChangesEveryRowOnceAlsoWhenItMovesTheRowAhead) {
    Run("CREATE TABLE t (k INTEGER, j INTEGER, PRIMARY KEY (k))");
    Run("CREATE INDEX byJ ON t (j)");
    InsertRange("INSERT INTO t VALUES (?, ?)", 1, 100, true);
    EXPECT_EQ(Run("UPDATE t SET k = k + 1000, j = j + 10"), 100);
    std::vector<int32_t> k;
    std::vector<int32_t> j;
    for (int32_t n = 1; n <= 100; ++n) {
        k.push_back(n + 1000);
        j.push_back(n + 10);
    }
    EXPECT_EQ(Column("t", "k"), k);
    EXPECT_EQ(Column("t", "j"), j);
    EXPECT_EQ(Run("DELETE FROM t WHERE j > 100"), 10);
    EXPECT_EQ(Run("DELETE FROM t"), 90);
    EXPECT_TRUE(Column("t", "k").empty());
}

TEST_F(DataChangeExecution, UpdateAndDeleteWithJoinsChangeEachTargetRowOnce) {
    Run("CREATE TABLE Dept (DeptID INTEGER, Bonus INTEGER, UNIQUE PRIMARY KEY (DeptID))");
    Run("CREATE TABLE Emp (EmpID INTEGER, DeptID INTEGER, Pay INTEGER, UNIQUE PRIMARY KEY (EmpID))");
    Run("CREATE TABLE Extra (DeptID INTEGER)");
    Run("INSERT INTO Dept VALUES (1, 100)");
    Run("INSERT INTO Dept VALUES (2, 200)");
    for (const char* row : {"(1, 1, 10)", "(2, 1, 20)", "(3, 2, 30)", "(4, NULL, 40)"})
        Run(std::string("INSERT INTO Emp VALUES ") + row);
    // Each department twice: every employee of it meets two joined rows.
    for (const char* row : {"(1)", "(1)", "(2)", "(2)"}) Run(std::string("INSERT INTO Extra VALUES ") + row);
    EXPECT_EQ(Run("UPDATE Emp SET Pay = Pay + d.Bonus FROM Emp INNER JOIN Dept d ON Emp.DeptID = d.DeptID "
                  "INNER JOIN Extra x ON d.DeptID = x.DeptID"),
              3);
    EXPECT_EQ(Column("Emp", "Pay"), (std::vector<int32_t>{110, 120, 230, 40}));
    EXPECT_EQ(Run("UPDATE Emp e SET Pay = 0 FROM Emp e, Emp other WHERE e.Pay < other.Pay"), 3);
    EXPECT_EQ(Column("Emp", "Pay"), (std::vector<int32_t>{0, 0, 230, 0}));
    EXPECT_EQ(Run("DELETE FROM Emp INNER JOIN Extra ON Emp.DeptID = Extra.DeptID WHERE Extra.DeptID = 1"), 2);
    EXPECT_EQ(Column("Emp", "EmpID"), (std::vector<int32_t>{3, 4}));
    EXPECT_EQ(ErrorOf("UPDATE Emp SET d.Bonus = 1 FROM Emp, Dept d").ErrorCode, ZELTRA_SQLPARSE);
}

// The rows an UPDATE or DELETE changes are decided on the table as it was
// before the statement, also by an IN sub-query over the statement's own
// table whose column the statement writes or whose rows it deletes.
TEST_F(DataChangeExecution, ASubQueryOverTheChangedTableSeesItAsBeforeTheStatement) {
    Run("CREATE TABLE t (k INTEGER, s1 CHAR(4), s2 CHAR(4), UNIQUE PRIMARY KEY (k))");
    for (const char* row : {"(1, 'b', 'c')", "(2, 'c', 'b')", "(3, 'd', 'e')"})
        Run(std::string("INSERT INTO t VALUES ") + row);
    // Row by row, the first change would leave no 'b' for row 2, and no 'c'
    // once row 1 is gone.
    EXPECT_EQ(Run("UPDATE t SET s1 = 'x' WHERE s2 IN (SELECT s1 FROM t)"), 2);
    EXPECT_EQ(Column("t", "k"), (std::vector<int32_t>{1, 2, 3}));
    Run("UPDATE t SET s1 = 'b' WHERE k = 1");
    Run("UPDATE t SET s1 = 'c' WHERE k = 2");
    EXPECT_EQ(Run("DELETE FROM t WHERE s2 IN (SELECT s1 FROM t)"), 2);
    EXPECT_EQ(Column("t", "k"), (std::vector<int32_t>{3}));
}

// u = 1..1,000 and 1,700 under a unique key: adding 1,000 fails at the 700th row.
class OwnTransaction : public DataChangeExecution {
protected:
    void SetUp() override {
        // A record of 232 bytes: the default interval is 65536 div that, 282 rows.
        Run("CREATE TABLE t (u INTEGER, pad CHAR(200), UNIQUE PRIMARY KEY (u))");
        InsertRange("INSERT INTO t (u) VALUES (?)", 1, 1000);
        Run("INSERT INTO t (u) VALUES (1700)");
        session_.SetProgressSteps(10);
    }
};

TEST_F(OwnTransaction, KeepsOnlyWhatItsCommitsMadeLasting) {
    struct Case {
        const char* what;
        const char* options;
        std::size_t unitBound;
        std::optional<int32_t> abortAt;  // percent
        int32_t changed;
        std::optional<int32_t> reported;  // when the statement returns
    };
    const Case cases[] = {
        {"no interval: the whole statement or nothing", "", kOwnTransactionUnitBound, {}, 0, {}},
        {"the rows of each interval stay", " COMMIT INTERVAL 500", kOwnTransactionUnitBound, {}, 500, {}},
        {"an abort keeps the committed rows", " COMMIT INTERVAL 500 FLUSH", kOwnTransactionUnitBound, 60, 500,
         500},
        {"past the unit bound the default interval commits", "", 0, {}, 564, {}},
    };
    const auto files = TableFiles("t");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TQueryStatement& statement =
            Prepared(std::string("UPDATE t SET u = u + 1000 WHERE u <= 1000") + c.options);
        statement.Query()->OwnTransactionUnitBound = c.unitBound;
        if (c.abortAt)
            statement.SetQueryProgressCallback(
                {[&](void*, int32_t percent, bool& abort) { abort = percent >= *c.abortAt; }, nullptr});
        if (c.reported) {
            EXPECT_EQ(Execute(statement), *c.reported);
            EXPECT_FALSE(completed_);
        } else {
            try {
                Execute(statement);
                ADD_FAILURE() << "no key violation";
            } catch (const EZELTRAEngineError& e) {
                EXPECT_EQ(e.ErrorCode, ZELTRA_KEYVIOL);
            }
        }
        EXPECT_FALSE(database_.InTransaction());
        const std::vector<int32_t> u = Column("t", "u");
        EXPECT_EQ(u.size(), 1001u);
        EXPECT_EQ(CountAbove(u, 1000) - 1, c.changed);
        if (c.changed == 0) {
            EXPECT_EQ(TableFiles("t"), files);
        }
        // Back to 1..1,000 and 1,700 for the next case.
        Run("UPDATE t SET u = u - 1000 WHERE u > 1000 AND u < 1700");
    }
}

TEST_F(OwnTransaction, InsideAnActiveTransactionTheStatementNeverEndsIt) {
    Run("START TRANSACTION");
    EXPECT_EQ(ErrorOf("START TRANSACTION").what(),
              std::string(
                  "ZELTRA Engine Error # 11950 SQL execution error - Transaction already in progress for ") +
                  database_.GetDisplayName().str() + " database");
    EXPECT_EQ(Run("DELETE FROM t WHERE u > 500"), 501);
    EXPECT_TRUE(database_.InTransaction());
    EXPECT_EQ(Column("t", "u").size(), 500u);
    Run("ROLLBACK");
    EXPECT_EQ(Column("t", "u").size(), 1001u);
    for (const char* sql : {"COMMIT", "ROLLBACK"})
        EXPECT_NE(std::string(ErrorOf(sql).what()).find("No transaction in progress for "),
                  std::string::npos);
    // An interval commits the active transaction's rows without ending it.
    Run("START TRANSACTION");
    EXPECT_EQ(ErrorOf("UPDATE t SET u = u + 1000 WHERE u <= 1000 COMMIT INTERVAL 500").ErrorCode,
              ZELTRA_KEYVIOL);
    EXPECT_TRUE(database_.InTransaction());
    Run("ROLLBACK");
    EXPECT_EQ(CountAbove(Column("t", "u"), 1000) - 1, 500);
}

// A statement that is the first to open its table while START TRANSACTION
// runs writes inside that transaction, so ROLLBACK takes its rows back too.
TEST_F(DataChangeExecution, ATableAStatementOpensFirstInsideATransactionIsRolledBackWithIt) {
    Run("CREATE TABLE t (u INTEGER)");
    Run("INSERT INTO t VALUES (1)");
    statements_.clear();
    Run("START TRANSACTION");
    Run("INSERT INTO t VALUES (2)");
    Run("UPDATE t SET u = u + 10");
    Run("DELETE FROM t WHERE u = 11");
    Run("ROLLBACK");
    EXPECT_EQ(Column("t", "u"), std::vector<int32_t>{1});
}

// Another process reads the table while this one's transaction is open.
TEST_F(DataChangeExecution, AnotherProcessSeesCommittedRowsOnly) {
    Run("CREATE TABLE t (u INTEGER)");
    Run("INSERT INTO t VALUES (1)");
    ostest::HelperProcess other(fixtures::HelperPath("cursor_user"));
    ASSERT_EQ(other.Ask("open " + folder_.Path()), "ok");
    ASSERT_EQ(other.Ask("opencursor t"), "ok");
    EXPECT_EQ(other.Ask("count"), "ok 1");
    Run("START TRANSACTION");
    Run("INSERT INTO t VALUES (2)");
    Run("INSERT INTO t VALUES (3)");
    EXPECT_EQ(other.Ask("count"), "ok 1");
    Run("COMMIT");
    EXPECT_EQ(other.Ask("count"), "ok 3");
}

// On a table holding a deleted record, a change run again reads the rows it
// changes, not every record to tell the live ones from the deleted; its
// later runs, and those of a change without a WHERE, still find every row
// they should.
TEST_F(DataChangeExecution, AChangeOfOneRowReadsThatRowNotEveryRecord) {
    struct Case {
        std::string table;
        std::string sql;
        int32_t live;  // rows after both runs
    };
    const Case cases[] = {
        {"u", "UPDATE u SET j = j + 1 WHERE k = ?", 2999},
        {"d", "DELETE FROM d WHERE k = ?", 2996},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sql);
        Run("CREATE TABLE " + c.table + " (k INTEGER, j INTEGER, UNIQUE PRIMARY KEY (k))");
        InsertRange("INSERT INTO " + c.table + " VALUES (?, ?)", 1, 3000, true);
        Run("DELETE FROM " + c.table + " WHERE k = 1500");
        TQueryStatement& change = Prepared(c.sql);
        EXPECT_EQ(Execute(change, {10}), 1);

        faults::TFaultFileSystem counting;
        const faults::TFileSystemScope scope(counting);
        counting.Arm({.Name = "count", .Ops = faults::Op(faults::TFileOp::Read)}, 1'000'000);
        EXPECT_EQ(Execute(change, {2000}), 1);
        const uint32_t reads = counting.Steps();
        counting.Disarm();
        // The 3,000 records take about 300 reads.
        EXPECT_LE(reads, 12u);

        EXPECT_EQ(Execute(change, {1500}), 0);
        EXPECT_EQ(Execute(change, {2500}), 1);
        EXPECT_EQ(Column(c.table, "k").size(), static_cast<std::size_t>(c.live));
    }
    EXPECT_EQ(Rows("SELECT COUNT(*) FROM d WHERE k IN (10, 1500, 2000, 2500)"), (std::vector<std::string>{"0"}));
    // Without a WHERE, every live row, run after run.
    TQueryStatement& all = Prepared("UPDATE u SET j = j + 1");
    EXPECT_EQ(Execute(all), 2999);
    EXPECT_EQ(Execute(all), 2999);
    EXPECT_EQ(Column("u", "j")[1998], 2003);
    EXPECT_EQ(Column("u", "j")[2498], 2503);
}

// Record locks of others against an UPDATE: a row another process holds
// stops the statement, which leaves the table as it was; once it has ended,
// the rows it changed are free again, and a row between them that another
// session of this process holds stays held.
TEST_F(DataChangeExecution, AnUpdateIsStoppedByAHeldRowAndLeavesOthersLocksAsTheyWere) {
    Run("CREATE TABLE t (k INTEGER, j INTEGER, PRIMARY KEY (k))");
    InsertRange("INSERT INTO t VALUES (?, ?)", 1, 8, true);
    session_.SetLockRetryCount(0);
    TDataSession& second = *GetDataEngine().CreateSession();
    second.SetLockRetryCount(0);
    TDataDirectory& secondDatabase = second.OpenDataDirectory("Second", folder_.Path(), false, false);
    TDataTable& secondTable = secondDatabase.OpenTable("t", {});
    // Taken and given back as a cursor does, with the table's read lock given back too.
    const auto secondLocks = [&](int32_t recordNo) {
        try {
            secondTable.LockRecord(recordNo);
        } catch (const EZELTRAEngineError&) {
            return false;
        }
        secondTable.UnlockRecord(recordNo);
        secondTable.ReadUnlock();
        return true;
    };
    {
        // The helper keeps the read lock its record lock took: it goes when the helper does.
        ostest::HelperProcess other(fixtures::HelperPath("cursor_user"));
        ASSERT_EQ(other.Ask("open " + folder_.Path()), "ok");
        ASSERT_EQ(other.Ask("opencursor t"), "ok");
        ASSERT_EQ(other.Ask("lockrecord 4"), "ok");
        EXPECT_EQ(ErrorOf("UPDATE t SET j = j + 100 WHERE k >= 2").ErrorCode, ZELTRA_RECLOCKFAILED);
        EXPECT_EQ(Column("t", "j"), (std::vector<int32_t>{1, 2, 3, 4, 5, 6, 7, 8}));
        for (const int32_t recordNo : {2, 3}) EXPECT_TRUE(secondLocks(recordNo)) << recordNo;
        EXPECT_FALSE(secondLocks(4));
    }

    secondTable.LockRecord(4);
    secondTable.ReadUnlock();
    EXPECT_EQ(Run("UPDATE t SET j = j + 100 WHERE k >= 2 AND k <= 7 AND k <> 4"), 5);
    EXPECT_EQ(Column("t", "j"), (std::vector<int32_t>{1, 102, 103, 4, 105, 106, 107, 8}));
    ostest::HelperProcess probe(fixtures::HelperPath("cursor_user"));
    ASSERT_EQ(probe.Ask("open " + folder_.Path()), "ok");
    ASSERT_EQ(probe.Ask("opencursor t"), "ok");
    ASSERT_EQ(probe.Ask("retries 0 0"), "ok");
    for (const int32_t recordNo : {2, 3, 5, 6, 7}) {
        EXPECT_EQ(probe.Ask("lockrecord " + std::to_string(recordNo)), "ok") << recordNo;
        EXPECT_EQ(probe.Ask("unlockrecord " + std::to_string(recordNo)), "ok");
    }
    EXPECT_NE(probe.Ask("lockrecord 4"), "ok");
    secondTable.UnlockRecord(4);
    EXPECT_EQ(probe.Ask("lockrecord 4"), "ok");
    second.CloseDataDirectory(&secondDatabase);
    GetDataEngine().FreeSession(&second);
}

}  // namespace
}  // namespace zeltra
