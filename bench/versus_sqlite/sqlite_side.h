#pragma once
// SQLite's side: the same table and indexes in a database file, with
// SQLite's defaults or in write-ahead-log mode, through prepared statements.
#include <sqlite3.h>

#include <functional>
#include <string>
#include <vector>

#include "versus_sqlite/bench_side.h"

namespace zeltra::versus {

// A connection closed with the object; every failure throws with SQLite's message.
class TSqliteConnection {
public:
    explicit TSqliteConnection(const std::string& path);
    ~TSqliteConnection();
    TSqliteConnection(const TSqliteConnection&) = delete;
    TSqliteConnection& operator=(const TSqliteConnection&) = delete;

    void Execute(const std::string& sql);
    sqlite3* Handle() const { return db_; }
    // Throws unless code is one of the expected ones.
    void Check(int code, int expected = SQLITE_OK) const;

private:
    sqlite3* db_ = nullptr;
};

// The number a pragma that reads a setting gives.
int64_t SqlitePragma(TSqliteConnection& connection, const std::string& name);
// The page cache of a connection in bytes, as SQLite's settings give it.
int64_t SqliteCacheBytes(TSqliteConnection& connection);

// A prepared statement, finalised with the object.
class TSqliteStatement {
public:
    TSqliteStatement(TSqliteConnection& connection, const std::string& sql);
    ~TSqliteStatement();
    TSqliteStatement(const TSqliteStatement&) = delete;
    TSqliteStatement& operator=(const TSqliteStatement&) = delete;

    sqlite3_stmt* Handle() const { return statement_; }
    // Steps through every row, reading each as a caller would; the Ids' sum and count go into Result.
    void ReadRows(TWorkloadResult& result);
    // The row the statement stands on, from the columns Id, Code, Name, Day, Amount, Employee.
    TBenchRow CurrentRow() const;
    // Runs a statement that returns no rows, then resets it.
    void Run();

private:
    TSqliteConnection& connection_;
    sqlite3_stmt* statement_ = nullptr;
};

class TSqliteSide final : public IBenchSide {
public:
    // A new database file at Path; Wal switches it to write-ahead logging.
    TSqliteSide(const std::string& path, bool wal);
    std::string Name() const override { return wal_ ? "SQLite WAL" : "SQLite"; }
    TWorkloadResult BulkInsert(const std::vector<TBenchRow>& rows) override;
    TWorkloadResult LookupByCode(const std::vector<std::string>& codes) override;
    TWorkloadResult RangeByDay(const std::vector<TDayRange>& ranges) override;
    TWorkloadResult FullScan(int32_t passes) override;
    TWorkloadResult FilterByAmount(double below, int32_t passes) override;
    TWorkloadResult EmployeeEntries(const std::vector<int32_t>& employees) override;
    TWorkloadResult ColdOpenFirstQuery(const std::vector<int32_t>& employees) override;
    TWorkloadResult DurableInserts(const std::vector<TBenchRow>& rows) override;
    TTableDigest ReadBack() override;
    std::string WriterTarget() const override { return path_; }

private:
    std::string path_;
    bool wal_;
    TSqliteConnection connection_;
};

// Binds the row to the parameters of an INSERT of all five columns.
void BindRow(TSqliteStatement& insert, const TBenchRow& row);

// A writer process's part: each row in a transaction of its own, not synced,
// once the database is open and waitForStart has returned; a busy database is
// waited for up to the busy timeout, and a row that still fails counts as a
// failure.
TWorkloadResult InsertAsWriter(const std::string& path, const std::vector<TBenchRow>& rows,
                               const std::function<void()>& waitForStart);

}  // namespace zeltra::versus
