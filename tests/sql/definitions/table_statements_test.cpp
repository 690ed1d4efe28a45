// The definition and maintenance statements run on a database in a fresh
// folder, each driven from its parsed statement through its target cursor:
// IF EXISTS and IF NOT EXISTS, each table operation with its rows affected,
// the statement's callbacks, EXPORT and IMPORT with their options, and the
// file names a server session refuses.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "engine/cursor/data_cursor.h"
#include "engine/foundation/core/data_engine.h"
#include "engine/foundation/core/error_codes.h"
#include "engine/sql/changes/commit_rule.h"
#include "engine/sql/statement_kinds.h"
#include "sql/support/grammar_cases.h"

namespace zeltra {
namespace {

class TableStatements : public testing::GrammarFixture {
protected:
    // Prepares sql, builds its definition and runs it as the statement's
    // execution will; returns the rows affected.
    int32_t Run(std::string_view sql) {
        TQueryStatement& statement = NewStatement();
        statement.SetLogMessageCallback(
            {[this](void*, const std::string& line) { log_.push_back(line); }, nullptr});
        statement.SetSteppedProgressCallback(
            {[this](void*, const std::string& step, int32_t) { steps_.push_back(step); }, nullptr});
        statement.Prepare(sql, 1, 1);
        TDataQuery& query = *statement.Query();
        TDataCursor target(database_);
        target.SetTableName(query.TargetTable);
        if (query.Kind == statementkind::CreateTable) query.PrepareCreateTable();
        if (query.Kind == statementkind::AlterTable) query.PrepareAlterTable(target);
        if (query.Kind == statementkind::CreateIndex) query.PrepareCreateIndex(target);
        {
            // A server session is what runs the statement; it was prepared before.
            const TServing serving(serving_);
            query.ExecuteTableStatement(target);
        }
        EXPECT_FALSE(target.Active());
        return query.RowsAffected;
    }
    // The code of the engine error running sql raises; 0 for none.
    uint16_t ErrorOf(std::string_view sql) {
        try {
            Run(sql);
        } catch (const EZELTRAEngineError& e) {
            return e.ErrorCode;
        }
        return 0;
    }
    std::string PathOf(std::string_view name) const { return folder_.Path() + "/" + std::string(name); }
    bool FileExists(std::string_view name) const { return std::filesystem::exists(PathOf(name)); }
    std::string FileText(std::string_view name) const {
        std::ifstream in(PathOf(name), std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    void WriteFile(std::string_view name, std::string_view text) const {
        std::ofstream(PathOf(name), std::ios::binary) << text;
    }
    // Emp with three rows, read in from a text file.
    void CreateEmp() {
        Run("CREATE TABLE emp (id INTEGER, name VARCHAR(20), hired DATE, PRIMARY KEY (id))");
        WriteFile("rows.csv",
                  "1,\"Adams\",2024-01-03\r\n2,\"Baker\",2023-12-01\r\n3,\"Clark\",2024-03-15\r\n");
        EXPECT_EQ(Run("IMPORT TABLE emp FROM \"" + PathOf("rows.csv") + "\""), 3);
    }
    int32_t RecordCount(std::string_view table) {
        TDataCursor cursor(database_);
        cursor.SetTableName(rtl::ShortString(table));
        cursor.OpenCursor();
        const int32_t count = cursor.GetRecordCount();
        cursor.CloseCursor();
        return count;
    }

    struct TServing {
        explicit TServing(bool on) : on_(on) { GetDataEngine().IsServer = on_; }
        ~TServing() {
            if (on_) GetDataEngine().IsServer = false;
        }
        bool on_;
    };

    std::vector<std::string> log_;
    std::vector<std::string> steps_;
    // Run executes as a session serving a remote client.
    bool serving_ = false;
};

TEST_F(TableStatements, IfExistsAndIfNotExistsDecideWhetherAnythingRuns) {
    Run("CREATE TABLE t (a INTEGER)");
    EXPECT_EQ(ErrorOf("CREATE TABLE t (a INTEGER)"), ZELTRA_TABLEEXISTS);
    EXPECT_EQ(ErrorOf("CREATE TABLE IF NOT EXISTS t (a INTEGER)"), 0);
    EXPECT_EQ(ErrorOf("DROP TABLE IF EXISTS missing"), 0);
    EXPECT_NE(ErrorOf("DROP TABLE missing"), 0);
    for (const char* sql :
         {"EMPTY TABLE IF EXISTS missing", "OPTIMIZE TABLE IF EXISTS missing",
          "VERIFY TABLE IF EXISTS missing", "REPAIR TABLE IF EXISTS missing",
          "RENAME TABLE IF EXISTS missing TO other", "ALTER TABLE IF EXISTS missing ADD b INTEGER",
          "EXPORT TABLE IF EXISTS missing TO f"}) {
        SCOPED_TRACE(sql);
        EXPECT_EQ(ErrorOf(sql), 0);
    }
    // DROP INDEX's IF EXISTS names the index: the table must be there.
    EXPECT_EQ(ErrorOf("DROP INDEX IF EXISTS missing.i"), ZELTRA_OSENOENT);
    EXPECT_FALSE(FileExists("f"));
    Run("RENAME TABLE t TO u");
    Run("DROP TABLE u");
    EXPECT_EQ(ErrorOf("CREATE TABLE IF NOT EXISTS t (a INTEGER)"), 0);
}

TEST_F(TableStatements, IndexesComeAndGo) {
    CreateEmp();
    Run("CREATE INDEX byName ON emp (name)");
    // Found through a shared open: no exclusive use needed.
    TDataCursor other(database_);
    other.SetTableName(rtl::ShortString("emp"));
    other.OpenCursor();
    EXPECT_EQ(ErrorOf("CREATE INDEX IF NOT EXISTS BYNAME ON emp (hired)"), 0);
    EXPECT_NE(ErrorOf("CREATE INDEX byHired ON emp (hired)"), 0);
    other.CloseCursor();
    Run("DROP INDEX emp.byName");
    EXPECT_EQ(ErrorOf("DROP INDEX emp.byName"), ZELTRA_INVALIDINDEXNAME);
    EXPECT_EQ(ErrorOf("DROP INDEX IF EXISTS emp.byName"), 0);
    Run("DROP INDEX emp.PRIMARY");
    TDataCursor cursor(database_);
    cursor.SetTableName(rtl::ShortString("emp"));
    cursor.OpenCursor();
    EXPECT_TRUE(IsDefaultPrimaryIndex(cursor.GetIndexDesc(kPrimaryIndexSlot)));
    cursor.CloseCursor();
    EXPECT_EQ(ErrorOf("DROP INDEX IF EXISTS emp.primary"), 0);
    EXPECT_EQ(RecordCount("emp"), 3);
    // A unique index over duplicate keys is refused and removes no row.
    Run("ALTER TABLE emp REDEFINE name VARCHAR(20) DEFAULT 'x'");
    WriteFile("more.csv", "4,\"Adams\",2024-01-03\r\n");
    Run("IMPORT TABLE emp FROM \"" + PathOf("more.csv") + "\"");
    EXPECT_EQ(ErrorOf("CREATE UNIQUE INDEX u ON emp (name)"), ZELTRA_KEYVIOL);
    EXPECT_EQ(RecordCount("emp"), 4);
}

TEST_F(TableStatements, ExportAndImportRoundTripWithTheirOptions) {
    CreateEmp();
    const std::string out = "\"" + PathOf("out.csv") + "\"";
    EXPECT_EQ(ErrorOf("EXPORT TABLE emp TO " + out + " COLUMNS (id, nosuch)"), ZELTRA_OUTOFRANGE);
    EXPECT_FALSE(FileExists("out.csv"));
    EXPECT_EQ(Run("EXPORT TABLE emp TO " + out + " DELIMITER ';' WITH HEADERS DATE 'dd.mm.yyyy'"), 3);
    const std::string exported = FileText("out.csv");
    EXPECT_EQ(
        exported,
        "id;name;hired\r\n1;\"Adams\";03.01.2024\r\n2;\"Baker\";01.12.2023\r\n3;\"Clark\";15.03.2024\r\n");
    EXPECT_EQ(Run("EMPTY TABLE emp"), 3);
    EXPECT_EQ(RecordCount("emp"), 0);
    EXPECT_EQ(Run("IMPORT TABLE emp FROM " + out + " DELIMITER ';' WITH HEADERS DATE 'dd.mm.yyyy'"), 3);
    EXPECT_EQ(Run("EXPORT TABLE emp EXCLUSIVE TO " + out + " DELIMITER ';' WITH HEADERS DATE 'dd.mm.yyyy'"),
              3);
    EXPECT_EQ(FileText("out.csv"), exported);
    EXPECT_EQ(Run("EXPORT TABLE emp TO \"" + PathOf("names.csv") + "\" COLUMNS (name)"), 3);
    EXPECT_EQ(FileText("names.csv"), "\"Adams\"\r\n\"Baker\"\r\n\"Clark\"\r\n");
    EXPECT_EQ(Run("OPTIMIZE TABLE emp NOBACKUP"), 3);
}

TEST_F(TableStatements, VerifyAndRepairReportThroughTheStatement) {
    CreateEmp();
    Run("VERIFY TABLE emp");
    EXPECT_FALSE(log_.empty());
    EXPECT_FALSE(steps_.empty());
    log_.clear();
    steps_.clear();
    Run("REPAIR TABLE emp FORCEINDEXREBUILD");
    EXPECT_FALSE(log_.empty());
    EXPECT_FALSE(steps_.empty());
    EXPECT_EQ(RecordCount("emp"), 3);
}

// The same statements prepared and run by the statement handle: the table
// each names, its kind's work and its rows affected.
TEST_F(TableStatements, RunThroughTheStatementHandle) {
    struct Case {
        const char* sql;
        uint8_t kind;
        const char* table;
        int32_t rows;
    };
    WriteFile("rows.csv", "1,\"Adams\"\r\n2,\"Baker\"\r\n");
    const std::string import = "IMPORT TABLE h FROM \"" + PathOf("rows.csv") + "\"";
    const Case cases[] = {
        {"CREATE TABLE h (id INTEGER, name VARCHAR(20))", statementkind::CreateTable, "h", 0},
        {import.c_str(), statementkind::ImportTable, "h", 2},
        {"ALTER TABLE h ADD hired DATE", statementkind::AlterTable, "h", 0},
        {"CREATE UNIQUE INDEX byId ON h (id)", statementkind::CreateIndex, "h", 0},
        {"UPGRADE TABLE h", statementkind::UpgradeTable, "h", 0},
        {"VERIFY TABLE h", statementkind::VerifyTable, "h", 0},
        {"OPTIMIZE TABLE h ON byId", statementkind::OptimizeTable, "h", 2},
        {"DROP INDEX h.byId", statementkind::DropIndex, "h", 0},
        {"EMPTY TABLE h", statementkind::EmptyTable, "h", 2},
        {"RENAME TABLE h TO h2", statementkind::RenameTable, "h", 0},
        {"DROP TABLE h2", statementkind::DropTable, "h2", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sql);
        TQueryStatement& statement = NewStatement();
        statement.SetLogMessageCallback(
            {[this](void*, const std::string& line) { log_.push_back(line); }, nullptr});
        statement.Prepare(c.sql, 1, 1);
        EXPECT_EQ(statement.StatementKind(), c.kind);
        EXPECT_EQ(statement.TableName().str(), c.table);
        std::string plan;
        TDataCursor* result = nullptr;
        EXPECT_TRUE(statement.Execute(result, {}, false, plan, false, false, false));
        EXPECT_EQ(result, nullptr);
        EXPECT_EQ(statement.RowsAffected(), c.rows);
    }
    // UPGRADE reports a table that needs nothing; VERIFY reports what it checked.
    EXPECT_GE(log_.size(), 2u);
    EXPECT_FALSE(FileExists("h.dat"));
    EXPECT_FALSE(FileExists("h2.dat"));
}

// What a statement's own transaction holds until it commits: the units its
// commit rule weighs against the bound.
TEST_F(TableStatements, ATransactionCountsTheUnitsItsCommitWillWrite) {
    CreateEmp();
    TDataCursor cursor(database_);
    cursor.SetTableName(rtl::ShortString("emp"));
    cursor.OpenCursor();
    EXPECT_EQ(ChangedUnits(*cursor.Table()), 0u);
    database_.StartTransaction({rtl::ShortString("emp")});
    WriteFile("more.csv", "4,\"Dunn\",2024-01-03\r\n5,\"Eden\",2024-01-04\r\n");
    EXPECT_EQ(Run("IMPORT TABLE emp FROM \"" + PathOf("more.csv") + "\""), 2);
    // Two records and at least the primary index's leaf.
    EXPECT_GE(ChangedUnits(*cursor.Table()), 3u);
    database_.CommitTransaction(false, true);
    EXPECT_EQ(ChangedUnits(*cursor.Table()), 0u);
    cursor.CloseCursor();
    EXPECT_EQ(RecordCount("emp"), 5);
}

// A remote client names a plain file in the database's folder; anything
// else is refused before a file is touched.
TEST_F(TableStatements, AServerSessionKeepsTransferFilesInTheDatabasesFolder) {
    CreateEmp();
    std::filesystem::create_directory(PathOf("sub"));
    serving_ = true;
    const char* refused[] = {
        "EXPORT TABLE emp TO \"/tmp/x.csv\"", "EXPORT TABLE emp TO \"..\"",
        "EXPORT TABLE emp TO \"sub/x.csv\"",  "EXPORT TABLE emp TO \"sub\\x.csv\"",
        "EXPORT TABLE emp TO \"c:x.csv\"",    "EXPORT TABLE emp TO \"emp.dat\"",
        "EXPORT TABLE emp TO \"other.IDX\"",  "EXPORT TABLE emp TO \"x.blb\"",
        "EXPORT TABLE emp TO \"zeltra.lck\"", "EXPORT TABLE emp TO \"emp.dbk\"",
        "EXPORT TABLE emp TO \"\"",           "IMPORT TABLE emp FROM \"../rows.csv\"",
        "IMPORT TABLE emp FROM \"emp.dat\"",
    };
    const auto before = std::distance(std::filesystem::directory_iterator(folder_.Path()), {});
    for (const char* sql : refused) {
        SCOPED_TRACE(sql);
        EXPECT_EQ(ErrorOf(sql), ZELTRA_SQLEXEC);
    }
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder_.Path()), {}), before);
    EXPECT_TRUE(std::filesystem::is_empty(PathOf("sub")));
    EXPECT_EQ(RecordCount("emp"), 3);
    // A plain name lands in the database's folder.
    EXPECT_EQ(Run("EXPORT TABLE emp TO \"plain.csv\""), 3);
    EXPECT_TRUE(FileExists("plain.csv"));
}

}  // namespace
}  // namespace zeltra
