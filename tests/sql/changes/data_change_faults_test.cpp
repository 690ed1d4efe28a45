// INSERT, UPDATE and DELETE on their failure paths, on real tables with the
// fault-injecting file layer: a statement reports failure exactly when its
// rows are not written, its own transaction never outlives it, a prepared
// statement runs correctly after any failed run, and the rows affected tell
// the rows that remain.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>

#include "engine/foundation/core/data_engine.h"
#include "engine/foundation/core/error_codes.h"
#include "faults/fault_file_system.h"
#include "foundation/support/raised_error.h"
#include "sql/support/select_fixture.h"

namespace zeltra {
namespace {

using TextRows = std::vector<std::string>;

// A session of its own on a folder that no other session opens: when it
// goes, every table, transaction and lock it held goes with it, so that a
// session opened afterwards reads only what reached the files. A lock it
// cannot take fails at once.
class TOwnSession {
public:
    explicit TOwnSession(const std::string& folder)
        : session_(*GetDataEngine().CreateSession()),
          database_(session_.OpenDataDirectory("Own", folder, false, false)) {
        session_.SetLockRetryCount(0);
    }
    ~TOwnSession() {
        statements_.clear();
        GetDataEngine().FreeSession(&session_);
    }
    TOwnSession(const TOwnSession&) = delete;
    TOwnSession& operator=(const TOwnSession&) = delete;

    TQueryStatement& Prepared(std::string_view sql) {
        TQueryStatement& statement = *statements_.emplace_back(std::make_unique<TQueryStatement>(database_));
        statement.Prepare(sql, 1, 1);
        return statement;
    }
    // Its result cursor, nullptr for a statement without one.
    static TDataCursor* Execute(TQueryStatement& statement) {
        TDataCursor* result = nullptr;
        std::string plan;
        statement.Execute(result, {}, false, plan, false, false, false);
        return result;
    }
    TDataCursor* Run(std::string_view sql) { return Execute(Prepared(sql)); }

private:
    TDataSession& session_;
    TDataDirectory& database_;
    std::vector<std::unique_ptr<TQueryStatement>> statements_;
};

class DataChangeFaults : public testing::SelectFixture {
protected:
    // T holds (1, 1), (2, 2), (3, 3) under a unique key on k; statements go
    // first, so that the table is made anew.
    void MakeT() {
        statements_.clear();
        Run("DROP TABLE IF EXISTS T");
        statements_.clear();
        MakeTable("T", {{"k", fieldtype::Integer}, {"v", fieldtype::Integer}},
                  {{"1", "1"}, {"2", "2"}, {"3", "3"}}, true);
    }
    TextRows RowsOfT() { return Rows("SELECT k, v FROM T ORDER BY k"); }
    TQueryStatement& Prepared(std::string_view sql) {
        TQueryStatement& statement = NewStatement();
        statement.Prepare(sql, 1, 1);
        return statement;
    }
    // The code raised by running sql, 0 when it ran.
    uint16_t CodeOf(std::string_view sql) {
        return RaisedBy([&] { Run(sql); }).Code;
    }

    faults::TFaultFileSystem faults_;
    faults::TFileSystemScope scope_{faults_};
};

// A write or flush of the commit that fails leaves the rows as they were and
// no transaction behind; a lock that cannot be let go after the commit wrote
// the rows is no failure of the statement, whose retry would apply it twice.
TEST_F(DataChangeFaults, AStatementFailsExactlyWhenItsRowsAreNotWritten) {
    struct Case {
        const char* sql;
        TextRows after;
    };
    const TextRows before{"1|1", "2|2", "3|3"};
    const Case cases[] = {
        {"UPDATE T SET v = v + 100 COMMIT FLUSH", {"1|101", "2|102", "3|103"}},
        {"DELETE FROM T WHERE k > 1", {"1|1"}},
        {"INSERT INTO T SELECT k + 10, v FROM T", {"1|1", "2|2", "3|3", "11|1", "12|2", "13|3"}},
    };
    const faults::TFault kinds[] = {
        {"write fails", faults::Op(faults::TFileOp::Write), false, os::TOSError::NoSpace},
        {"flush fails", faults::Op(faults::TFileOp::Flush)},
        {"unlock fails", faults::Op(faults::TFileOp::Unlock)},
    };
    for (const Case& c : cases) {
        for (const faults::TFault& fault : kinds) {
            SCOPED_TRACE(std::string(c.sql) + ": " + fault.Name);
            uint32_t step = 0;
            const uint32_t met = faults::ForEachFaultStep(faults_, fault, [&] {
                faults_.Disarm();
                MakeT();
                faults_.Arm(fault, ++step);
                const uint16_t code = CodeOf(c.sql);
                faults_.Disarm();
                EXPECT_EQ(RowsOfT(), code != 0 ? before : c.after) << "step " << step << ", code " << code;
                EXPECT_FALSE(database_.InTransaction()) << "step " << step;
                // The next transaction starts clean.
                EXPECT_EQ(CodeOf("START TRANSACTION"), 0) << "step " << step;
                EXPECT_EQ(CodeOf("ROLLBACK"), 0) << "step " << step;
            });
            EXPECT_GT(met, 0u);
        }
    }
}

// Rows added where a DELETE freed slots lay over units already on disk: the
// commit keeps what it overwrites (neighbouring slots read together) before
// writing, so that a failure anywhere in it, that read included, leaves the
// table as it was and the next statement starts clean.
TEST_F(DataChangeFaults, AnInsertIntoFreedSlotsIsWrittenWhollyOrNotAtAll) {
    std::vector<testing::TTextRow> rows;
    for (int k = 1; k <= 12; ++k) rows.push_back({std::to_string(k), std::to_string(k)});
    MakeTable("S", {{"k", fieldtype::Integer}, {"v", fieldtype::Integer}},
              {{"101", "1"}, {"102", "2"}, {"103", "3"}, {"104", "4"}, {"105", "5"}, {"106", "6"}});
    const TextRows before{"1|1", "2|2", "9|9", "10|10", "12|12"};
    const TextRows after{"1|1",   "2|2",   "9|9",   "10|10", "12|12", "101|1",
                         "102|2", "103|3", "104|4", "105|5", "106|6"};
    const faults::TFault kinds[] = {
        {"read fails", faults::Op(faults::TFileOp::Read)},
        {"read is short", faults::Op(faults::TFileOp::Read), true},
        {"write fails", faults::Op(faults::TFileOp::Write), false, os::TOSError::NoSpace},
        {"flush fails", faults::Op(faults::TFileOp::Flush)},
    };
    for (const faults::TFault& fault : kinds) {
        SCOPED_TRACE(fault.Name);
        uint32_t step = 0;
        const uint32_t met = faults::ForEachFaultStep(faults_, fault, [&] {
            faults_.Disarm();
            statements_.clear();
            Run("DROP TABLE IF EXISTS F");
            statements_.clear();
            MakeTable("F", {{"k", fieldtype::Integer}, {"v", fieldtype::Integer}}, rows, true);
            Run("DELETE FROM F WHERE (k BETWEEN 3 AND 8) OR k = 11");
            faults_.Arm(fault, ++step);
            const uint16_t code = CodeOf("INSERT INTO F SELECT k, v FROM S");
            faults_.Disarm();
            EXPECT_EQ(Rows("SELECT k, v FROM F ORDER BY k"), code != 0 ? before : after)
                << "step " << step << ", code " << code;
            EXPECT_FALSE(database_.InTransaction()) << "step " << step;
        });
        EXPECT_GT(met, 0u);
    }
}

// A row that fails to be written leaves no BLOB value open on the target's
// cursor: the next run of the prepared statement would write it, or run out
// of open values.
TEST_F(DataChangeFaults, APreparedStatementRunsCorrectlyAfterAFailedRun) {
    Run("CREATE TABLE M (k INTEGER, notes MEMO, UNIQUE PRIMARY KEY (k))");
    Run("INSERT INTO M VALUES (1, 'first')");
    Run("INSERT INTO M VALUES (2, 'second')");
    TQueryStatement& update = Prepared("UPDATE M SET notes = 'changed', k = ? WHERE k = ?");
    EXPECT_EQ(RaisedBy([&] { ExecuteWith(update, {2, 1}); }).Code, ZELTRA_KEYVIOL);
    EXPECT_EQ(RaisedBy([&] { ExecuteWith(update, {3, 2}); }).Code, 0);
    EXPECT_EQ(Rows("SELECT k, notes FROM M ORDER BY k"), (TextRows{"1|first", "3|changed"}));

    TQueryStatement& insert = Prepared("INSERT INTO M VALUES (?, 'added')");
    for (int n = 0; n < 130; ++n) ASSERT_EQ(RaisedBy([&] { ExecuteWith(insert, {3}); }).Code, ZELTRA_KEYVIOL);
    EXPECT_EQ(RaisedBy([&] { ExecuteWith(insert, {4}); }).Code, 0);
    EXPECT_EQ(Rows("SELECT k, notes FROM M ORDER BY k"), (TextRows{"1|first", "3|changed", "4|added"}));
}

// u = 1..10 and 105 under a unique key: adding 100 fails at the fifth row,
// after the commit of the third.
TEST_F(DataChangeFaults, AFailedStatementTellsTheRowsItsCommitsKept) {
    std::vector<testing::TTextRow> rows;
    for (int u = 1; u <= 10; ++u) rows.push_back({std::to_string(u)});
    rows.push_back({"105"});
    MakeTable("R", {{"u", fieldtype::Integer}}, rows, true);
    TQueryStatement& statement = Prepared("UPDATE R SET u = u + 100 WHERE u <= ? COMMIT INTERVAL 3");
    EXPECT_EQ(ExecuteWith(statement, {2}), 2);
    Run("UPDATE R SET u = u - 100 WHERE u > 100 AND u < 105");
    EXPECT_EQ(RaisedBy([&] { ExecuteWith(statement, {10}); }).Code, ZELTRA_KEYVIOL);
    EXPECT_EQ(statement.RowsAffected(), 3);
    EXPECT_EQ(Rows("SELECT u FROM R WHERE u > 100"), (TextRows{"101", "102", "103", "105"}));
}

// COMMIT INTERVAL 3 over ten rows, with the taking or the giving back of a
// lock failing at every step: a failure after an intermediate commit was
// written (a lock of the rows it made lasting, the write lock let go) leaves
// those rows changed, and the rows affected tell them, as a session that
// opens the table afterwards counts them.
TEST_F(DataChangeFaults, TheRowsAffectedOfAFailedStatementAreTheRowsThatStayChanged) {
    struct Case {
        const char* sql;
        const char* count;
        // The count is of the rows left unchanged, not of the changed ones.
        bool countsUnchanged;
    };
    const Case cases[] = {
        {"UPDATE T SET v = v + 100 COMMIT INTERVAL 3", "SELECT COUNT(*) FROM T WHERE v > 100", false},
        {"INSERT INTO T SELECT k + 100, v FROM T COMMIT INTERVAL 3", "SELECT COUNT(*) FROM T WHERE k > 100",
         false},
        {"DELETE FROM T COMMIT INTERVAL 3", "SELECT COUNT(*) FROM T", true},
    };
    const faults::TFault kinds[] = {
        {"lock fails", faults::Op(faults::TFileOp::Lock)},
        {"unlock fails", faults::Op(faults::TFileOp::Unlock)},
    };
    // T holds (k, k) for k = 1..10 under a unique key on k, saved to be put back before each run.
    const std::string folder = folder_.Path() + "/own";
    const std::string saved = folder_.Path() + "/saved";
    std::filesystem::create_directory(folder);
    std::filesystem::create_directory(saved);
    {
        TOwnSession own(folder);
        own.Run("CREATE TABLE T (k INTEGER, v INTEGER, UNIQUE PRIMARY KEY (k))");
        for (int k = 1; k <= 10; ++k)
            own.Run("INSERT INTO T VALUES (" + std::to_string(k) + ", " + std::to_string(k) + ")");
    }
    const auto copyTable = [](const std::string& from, const std::string& to) {
        for (const char* extension : {".dat", ".idx"})
            std::filesystem::copy_file(from + "/T" + extension, to + "/T" + extension,
                                       std::filesystem::copy_options::overwrite_existing);
    };
    copyTable(folder, saved);
    for (const Case& c : cases) {
        for (const faults::TFault& fault : kinds) {
            SCOPED_TRACE(std::string(c.sql) + ": " + fault.Name);
            uint32_t step = 0;
            uint32_t failed = 0;
            const uint32_t met = faults::ForEachFaultStep(faults_, fault, [&] {
                faults_.Disarm();
                uint16_t code = 0;
                int32_t affected = 0;
                {
                    copyTable(saved, folder);
                    TOwnSession own(folder);
                    TQueryStatement& statement = own.Prepared(c.sql);
                    faults_.Arm(fault, ++step);
                    code = RaisedBy([&] { TOwnSession::Execute(statement); }).Code;
                    faults_.Disarm();
                    affected = statement.RowsAffected();
                }
                failed += code != 0 ? 1 : 0;
                TOwnSession reopened(folder);
                const int counted = std::stoi(ReadRows(*reopened.Run(c.count)).at(0));
                EXPECT_EQ(affected, c.countsUnchanged ? 10 - counted : counted)
                    << "step " << step << ", code " << code;
            });
            EXPECT_GT(met, 0u);
            EXPECT_GT(failed, 0u);
        }
    }
}

// A transaction restricted to other tables leaves the target out: the
// statement runs in a transaction of the target's own, committed at its end
// and rolled back on failure, which the other transaction's ROLLBACK never
// touches.
TEST_F(DataChangeFaults, ATableOutsideARestrictedTransactionIsChangedWhollyOrNotAtAll) {
    MakeTable("A", {{"a", fieldtype::Integer}}, {{"1"}}, true);
    MakeTable("B", {{"u", fieldtype::Integer}}, {{"1"}, {"2"}, {"3"}, {"13"}}, true);
    Run("START TRANSACTION WITH A");
    Run("INSERT INTO A VALUES (2)");
    EXPECT_EQ(CodeOf("UPDATE B SET u = u + 10"), ZELTRA_KEYVIOL);
    EXPECT_EQ(Rows("SELECT u FROM B ORDER BY u"), (TextRows{"1", "2", "3", "13"}));
    EXPECT_TRUE(database_.InTransaction());
    EXPECT_EQ(CodeOf("UPDATE B SET u = u + 100"), 0);
    Run("ROLLBACK");
    EXPECT_EQ(Rows("SELECT a FROM A ORDER BY a"), (TextRows{"1"}));
    EXPECT_EQ(Rows("SELECT u FROM B ORDER BY u"), (TextRows{"101", "102", "103", "113"}));
}

}  // namespace
}  // namespace zeltra
