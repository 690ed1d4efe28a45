// SELECT on its failure paths, on real tables with the fault-injecting file
// layer: a failure is an engine error, never a crash; a refused preparation
// leaves the INTO table as it was; a failed run leaves nothing that refuses
// the next one; and a failed or freed statement leaves no temporary file.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "engine/foundation/core/error_codes.h"
#include "faults/fault_file_system.h"
#include "foundation/support/raised_error.h"
#include "sql/support/data_cache_budget.h"
#include "sql/support/select_fixture.h"
#include "support/temp_folder.h"

namespace zeltra {
namespace {

using TextRows = std::vector<std::string>;

class SelectFaults : public testing::SelectFixture {
protected:
    SelectFaults() { session_.SetPrivateDirectory(rtl::ShortString(temporary_.Path())); }
    // The code raised by preparing and running sql, 0 when it ran.
    uint16_t CodeOf(std::string_view sql) {
        return RaisedBy([&] { Run(sql); }).Code;
    }
    // The files of a folder but its database's lock file.
    static std::vector<std::string> FilesIn(const std::string& folder) {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(folder))
            // The lock file and the tables' journals stay beside the tables.
            if (entry.path().extension() != ".lck" && entry.path().extension() != ".rjn")
                names.push_back(entry.path().filename().string());
        std::ranges::sort(names);
        return names;
    }

    ostest::TempFolder temporary_;
    faults::TFaultFileSystem faults_;
    faults::TFileSystemScope scope_{faults_};
};

// A filter whose index cannot be read has one owner of its condition, which
// frees it once: the read error is raised, and the next run gives the rows.
TEST_F(SelectFaults, AFilterThatCannotBeBuiltRaisesTheReadError) {
    MakeTable("T", {{"k", fieldtype::Integer}, {"v", fieldtype::Integer}},
              {{"1", "1"}, {"2", "2"}, {"3", "1"}, {"4", "3"}}, true);
    MakeTable("U", {{"m", fieldtype::Integer}}, {{"1"}, {"3"}, {"5"}}, true);
    Run("CREATE INDEX ByV ON T (v)");
    statements_.clear();
    struct Case {
        const char* sql;
        TextRows rows;
    };
    const Case cases[] = {
        {"SELECT k FROM T WHERE v = 1 ORDER BY k DESC", {"3", "1"}},
        {"SELECT m FROM U WHERE m IN (SELECT k FROM T WHERE v = 1) ORDER BY m", {"1", "3"}},
        {"SELECT T.k FROM U JOIN T ON T.v = U.m ORDER BY 1", {"1", "3", "4"}},
    };
    const faults::TFault fault{"read fails", faults::Op(faults::TFileOp::Read)};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sql);
        uint32_t step = 0;
        faults::ForEachFaultStep(faults_, fault, [&] {
            faults_.Disarm();
            statements_.clear();
            faults_.Arm(fault, ++step);
            const TRaised raised = RaisedBy([&] { Rows(c.sql); });
            const bool fired = faults_.Fired();
            faults_.Disarm();
            if (fired && raised.Code != 0) {
                EXPECT_EQ(raised.Code, ZELTRA_READERR) << raised.Message;
            }
            EXPECT_EQ(Rows(c.sql), c.rows);
        });
    }
}

// A walk of a table larger than its cache reads it in windows under its
// read-lock batches: a read that fails, or a release of the lock that fails
// (the last one too, as the walk ends), is the statement's engine error,
// and the next run gives the rows.
TEST_F(SelectFaults, AWindowedWalkThatCannotReadOrReleaseRaisesTheError) {
    std::vector<testing::TTextRow> rows;
    for (int n = 1; n <= 600; ++n) rows.push_back({std::to_string(n), std::to_string(n % 7)});
    MakeTable("T", {{"k", fieldtype::Integer}, {"v", fieldtype::Integer}}, rows, true);
    statements_.clear();
    const testing::TDataCacheBudget budget(4096);
    const char* sql = "SELECT k, v FROM T ORDER BY v DESC, k TOP 3";
    const TextRows top{"6|6", "13|6", "20|6"};
    const faults::TFault kinds[] = {
        {"read fails", faults::Op(faults::TFileOp::Read)},
        {"unlock fails", faults::Op(faults::TFileOp::Unlock)},
    };
    for (const faults::TFault& fault : kinds) {
        SCOPED_TRACE(fault.Name);
        uint32_t step = 0;
        faults::ForEachFaultStep(faults_, fault, [&] {
            faults_.Disarm();
            statements_.clear();
            faults_.Arm(fault, ++step);
            // The rows, or the engine's error: never a crash.
            const TRaised raised = RaisedBy([&] { EXPECT_EQ(Rows(sql), top) << "step " << step; });
            faults_.Disarm();
            EXPECT_EQ(Rows(sql), top) << "step " << step << ", code " << raised.Code;
        });
    }
}

// Preparation checks every name before the INTO table is replaced.
TEST_F(SelectFaults, ARefusedPreparationLeavesTheIntoTableAsItWas) {
    MakeTable("T", {{"k", fieldtype::Integer}}, {{"1"}, {"2"}}, true);
    MakeTable("Kept", {{"k", fieldtype::Integer}}, {{"7"}, {"8"}}, true);
    for (const char* function : {"LASTAUTOINC", "IDENT_CURRENT"}) {
        SCOPED_TRACE(function);
        EXPECT_NE(CodeOf(std::string("SELECT k INTO Kept FROM T WHERE k > ") + function + "('Missing')"), 0);
        statements_.clear();
        EXPECT_EQ(Rows("SELECT k FROM Kept ORDER BY k"), (TextRows{"7", "8"}));
    }
}

// A value of the second member that does not fit the first member's column.
TEST_F(SelectFaults, ASetOperationThatFailedRunsAgainOnceTheDataIsCorrected) {
    MakeTable("A", {{"s", fieldtype::SmallInt}}, {{"1"}, {"2"}});
    MakeTable("B", {{"i", fieldtype::Integer}}, {{"2"}, {"100000"}});
    for (const char* operation : {"UNION", "EXCEPT", "INTERSECT"}) {
        SCOPED_TRACE(operation);
        Run("UPDATE B SET i = 100000 WHERE i = 3");
        TQueryStatement& statement = NewStatement();
        statement.Prepare(std::string("SELECT s FROM A ") + operation + " SELECT i FROM B", 1, 1);
        EXPECT_NE(RaisedBy([&] { ExecuteWith(statement, {}); }).Code, 0);
        Run("UPDATE B SET i = 3 WHERE i = 100000");
        EXPECT_EQ(RaisedBy([&] { ExecuteWith(statement, {}); }).Code, 0);
    }
}

// Every write of a canned UNION fails in turn: of its result table, of the
// index that merges the members and of that index's safety copy, of the
// close; for the UNION INTO a table of the database as for one in the
// temporary folder.
TEST_F(SelectFaults, AFailedOrFreedStatementLeavesNoTemporaryFileNorCursor) {
    MakeTable("A", {{"n", fieldtype::Integer}}, {{"1"}, {"2"}, {"3"}});
    MakeTable("B", {{"n", fieldtype::Integer}}, {{"3"}, {"4"}});
    statements_.clear();
    const std::vector<std::string> files = FilesIn(folder_.Path());
    const faults::TFault write{"write fails", faults::Op(faults::TFileOp::Write)};
    for (const char* into : {"", "INTO Kept "}) {
        SCOPED_TRACE(into);
        uint32_t step = 0;
        faults::ForEachFaultStep(faults_, write, [&] {
            faults_.Disarm();
            Run("DROP TABLE IF EXISTS Kept");
            statements_.clear();
            faults_.Arm(write, ++step);
            (void)RaisedBy([&] { Run(std::string("SELECT n ") + into + "FROM A UNION SELECT n FROM B"); });
            statements_.clear();
            faults_.Disarm();
            EXPECT_EQ(FilesIn(temporary_.Path()), std::vector<std::string>{}) << "step " << step;
            EXPECT_TRUE(database_.Cursors().empty()) << "step " << step;
            if (*into == 0) {
                EXPECT_EQ(FilesIn(folder_.Path()), files) << "step " << step;
            }
        });
    }
}

}  // namespace
}  // namespace zeltra
