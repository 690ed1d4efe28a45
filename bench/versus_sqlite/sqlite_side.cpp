#include "versus_sqlite/sqlite_side.h"

#include <stdexcept>

#include "versus_sqlite/timing.h"

namespace zeltra::versus {

namespace {

// BindRow numbers its values 1 to 6 after these markers, and ReadRows and CurrentRow number the
// columns of kColumns from 0 to 5: a change of the column order has to reach all of them.
constexpr const char* kInsert =
    "INSERT INTO Bench (Id, Code, Name, Day, Amount, Employee) VALUES (?, ?, ?, ?, ?, ?)";
constexpr const char* kColumns = "SELECT Id, Code, Name, Day, Amount, Employee FROM Bench";
constexpr const char* kEmployeeEntries = " WHERE Employee = ? ORDER BY Employee, Day";

// Copies the text, since SQLite's pointer lasts only until the statement is stepped or reset. NULL
// comes out as an empty string.
std::string Text(sqlite3_stmt* statement, int column) {
    const unsigned char* text = sqlite3_column_text(statement, column);
    return text == nullptr ? std::string() : std::string(reinterpret_cast<const char*>(text));
}
// Long enough for every other writer's commit on a loaded machine.
constexpr int kBusyTimeoutMs = 120'000;

}  // namespace

TSqliteConnection::TSqliteConnection(const std::string& path) {
    const int code = sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    // A failed open can still leave a handle to close, and the destructor does not run when the
    // constructor throws. The message comes from the code, as the handle is gone by then.
    if (code != SQLITE_OK) {
        sqlite3_close(db_);
        throw std::runtime_error("sqlite3_open_v2 " + path + ": " + sqlite3_errstr(code));
    }
}

TSqliteConnection::~TSqliteConnection() {
    // Statements have to be finalized first: sqlite3_close refuses a connection that still has
    // some. Functions here declare the connection before its statements, which gives that order.
    sqlite3_close(db_);
}

// The message tells of the connection's latest call, so a code has to be checked before the next
// call is made.
void TSqliteConnection::Check(int code, int expected) const {
    if (code != expected) throw std::runtime_error(std::string("SQLite: ") + sqlite3_errmsg(db_));
}

void TSqliteConnection::Execute(const std::string& sql) {
    Check(sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, nullptr));
}

TSqliteStatement::TSqliteStatement(TSqliteConnection& connection, const std::string& sql)
    : connection_(connection) {
    connection_.Check(sqlite3_prepare_v2(connection_.Handle(), sql.c_str(), -1, &statement_, nullptr));
}

TSqliteStatement::~TSqliteStatement() {
    sqlite3_finalize(statement_);
}

// Adds to result instead of starting it anew, so calls over several ranges or passes sum up; the
// reset makes the statement ready for the next one.
void TSqliteStatement::ReadRows(TWorkloadResult& result) {
    int code;
    while ((code = sqlite3_step(statement_)) == SQLITE_ROW) {
        result.IdSum += sqlite3_column_int(statement_, 0);
        // Every column read, as the engine's side reads every field.
        (void)sqlite3_column_text(statement_, 1);
        (void)sqlite3_column_text(statement_, 2);
        (void)sqlite3_column_int(statement_, 3);
        (void)sqlite3_column_double(statement_, 4);
        (void)sqlite3_column_int(statement_, 5);
        ++result.Operations;
    }
    connection_.Check(code, SQLITE_DONE);
    connection_.Check(sqlite3_reset(statement_));
}

TBenchRow TSqliteStatement::CurrentRow() const {
    TBenchRow row;
    row.Id = sqlite3_column_int(statement_, 0);
    row.Code = Text(statement_, 1);
    row.Name = Text(statement_, 2);
    row.Day = sqlite3_column_int(statement_, 3);
    row.Amount = sqlite3_column_double(statement_, 4);
    row.Employee = sqlite3_column_int(statement_, 5);
    return row;
}

// For statements that deliver no rows: a row would fail the check.
void TSqliteStatement::Run() {
    connection_.Check(sqlite3_step(statement_), SQLITE_DONE);
    connection_.Check(sqlite3_reset(statement_));
}

// SQLITE_STATIC makes SQLite keep the pointers without copying, so row has to live unchanged until
// the insert has run.
void BindRow(TSqliteStatement& insert, const TBenchRow& row) {
    sqlite3_stmt* statement = insert.Handle();
    sqlite3_bind_int(statement, 1, row.Id);
    sqlite3_bind_text(statement, 2, row.Code.c_str(), static_cast<int>(row.Code.size()), SQLITE_STATIC);
    sqlite3_bind_text(statement, 3, row.Name.c_str(), static_cast<int>(row.Name.size()), SQLITE_STATIC);
    sqlite3_bind_int(statement, 4, row.Day);
    sqlite3_bind_double(statement, 5, row.Amount);
    sqlite3_bind_int(statement, 6, row.Employee);
}

TSqliteSide::TSqliteSide(const std::string& path, bool wal) : path_(path), wal_(wal), connection_(path) {
    // The mode is stored in the database file, so connections opened later on the same path use it
    // as well.
    if (wal) connection_.Execute("PRAGMA journal_mode=WAL");
    connection_.Execute(
        "CREATE TABLE Bench (Id INTEGER PRIMARY KEY, Code TEXT NOT NULL, Name TEXT, Day INTEGER, Amount "
        "REAL, Employee INTEGER);"
        "CREATE UNIQUE INDEX ByCode ON Bench (Code);"
        "CREATE INDEX ByDay ON Bench (Day);"
        "CREATE INDEX ByEmployeeDay ON Bench (Employee, Day);");
}

int64_t SqlitePragma(TSqliteConnection& connection, const std::string& name) {
    TSqliteStatement statement(connection, "PRAGMA " + name);
    connection.Check(sqlite3_step(statement.Handle()), SQLITE_ROW);
    return sqlite3_column_int64(statement.Handle(), 0);
}

int64_t SqliteCacheBytes(TSqliteConnection& connection) {
    // A negative cache size counts KiB, a positive one pages.
    const int64_t size = SqlitePragma(connection, "cache_size");
    // -2000 gives 2,048,000 bytes, as do 500 pages of 4096 bytes.
    return size < 0 ? -size * 1024 : size * SqlitePragma(connection, "page_size");
}

TWorkloadResult TSqliteSide::BulkInsert(const std::vector<TBenchRow>& rows) {
    TSqliteStatement insert(connection_, kInsert);
    return Measure([&](TWorkloadResult& result) {
        // One transaction for all rows: without it each insert would commit by itself. The COMMIT
        // is inside the timing, so its writing counts.
        connection_.Execute("BEGIN");
        for (const TBenchRow& row : rows) {
            BindRow(insert, row);
            insert.Run();
        }
        connection_.Execute("COMMIT");
        result.Operations = static_cast<int64_t>(rows.size());
    });
}

TWorkloadResult TSqliteSide::LookupByCode(const std::vector<std::string>& codes) {
    TSqliteStatement select(connection_, std::string(kColumns) + " WHERE Code = ?");
    return Measure([&](TWorkloadResult& result) {
        for (const std::string& code : codes) {
            sqlite3_bind_text(select.Handle(), 1, code.c_str(), static_cast<int>(code.size()), SQLITE_STATIC);
            // A separate result per code takes ReadRows' row count, which is dropped: Operations
            // counts the codes looked up, found or not.
            TWorkloadResult found;
            select.ReadRows(found);
            result.IdSum += found.IdSum;
        }
        result.Operations = static_cast<int64_t>(codes.size());
    });
}

TWorkloadResult TSqliteSide::RangeByDay(const std::vector<TDayRange>& ranges) {
    TSqliteStatement select(connection_, std::string(kColumns) + " WHERE Day BETWEEN ? AND ?");
    return Measure([&](TWorkloadResult& result) {
        for (const TDayRange& range : ranges) {
            sqlite3_bind_int(select.Handle(), 1, range.First);
            // BETWEEN includes both ends: First 100 and Span 30 bind 100 and 129.
            sqlite3_bind_int(select.Handle(), 2, range.First + range.Span - 1);
            select.ReadRows(result);
        }
    });
}

TWorkloadResult TSqliteSide::FullScan(int32_t passes) {
    TSqliteStatement select(connection_, kColumns);
    return Measure([&](TWorkloadResult& result) {
        for (int32_t pass = 0; pass < passes; ++pass) select.ReadRows(result);
    });
}

TWorkloadResult TSqliteSide::FilterByAmount(double below, int32_t passes) {
    TSqliteStatement select(connection_, std::string(kColumns) + " WHERE Amount < ?");
    return Measure([&](TWorkloadResult& result) {
        for (int32_t pass = 0; pass < passes; ++pass) {
            sqlite3_bind_double(select.Handle(), 1, below);
            select.ReadRows(result);
        }
    });
}

TWorkloadResult TSqliteSide::EmployeeEntries(const std::vector<int32_t>& employees) {
    TSqliteStatement select(connection_, std::string(kColumns) + kEmployeeEntries);
    return Measure([&](TWorkloadResult& result) {
        for (const int32_t employee : employees) {
            sqlite3_bind_int(select.Handle(), 1, employee);
            select.ReadRows(result);
        }
    });
}

TWorkloadResult TSqliteSide::ColdOpenFirstQuery(const std::vector<int32_t>& employees) {
    TWorkloadResult rows;
    TWorkloadResult measured = Measure([&](TWorkloadResult& result) {
        for (const int32_t employee : employees) {
            // Opening, preparing, the query and closing are all timed. The new connection starts
            // with an empty page cache of its own.
            TSqliteConnection connection(path_);
            TSqliteStatement select(connection, std::string(kColumns) + kEmployeeEntries);
            sqlite3_bind_int(select.Handle(), 1, employee);
            // Read into rows, not result, whose Operations counts the opened connections; only the
            // sum of ids is carried over afterwards.
            select.ReadRows(rows);
            ++result.Operations;
        }
    });
    measured.IdSum = rows.IdSum;
    return measured;
}

TTableDigest TSqliteSide::ReadBack() {
    // The fixed order makes the digest independent of how SQLite would otherwise deliver the rows.
    TSqliteStatement select(connection_, std::string(kColumns) + " ORDER BY Id");
    TTableDigest digest;
    int code;
    while ((code = sqlite3_step(select.Handle())) == SQLITE_ROW) digest.Add(select.CurrentRow());
    connection_.Check(code, SQLITE_DONE);
    return digest;
}

TWorkloadResult TSqliteSide::DurableInserts(const std::vector<TBenchRow>& rows) {
    // No BEGIN follows, so each insert is a transaction of its own and its commit is synced.
    connection_.Execute("PRAGMA synchronous=FULL");
    TSqliteStatement insert(connection_, kInsert);
    return Measure([&](TWorkloadResult& result) {
        for (const TBenchRow& row : rows) {
            BindRow(insert, row);
            insert.Run();
        }
        result.Operations = static_cast<int64_t>(rows.size());
    });
}

TWorkloadResult InsertAsWriter(const std::string& path, const std::vector<TBenchRow>& rows,
                               const std::function<void()>& waitForStart) {
    TSqliteConnection connection(path);
    connection.Check(sqlite3_busy_timeout(connection.Handle(), kBusyTimeoutMs));
    // The engine's writers do not sync their appends: neither do these.
    connection.Execute("PRAGMA synchronous=OFF");
    TSqliteStatement begin(connection, "BEGIN IMMEDIATE");
    TSqliteStatement insert(connection, kInsert);
    TSqliteStatement commit(connection, "COMMIT");
    // Connection and statements are ready by now, so the setup stays out of the timing that
    // follows.
    waitForStart();
    return Measure([&](TWorkloadResult& result) {
        for (const TBenchRow& row : rows) {
            // Taking the write lock first lets a busy database be waited for:
            // a reader's lock upgraded to a writer's is refused at once instead.
            BindRow(insert, row);
            try {
                begin.Run();
                insert.Run();
                commit.Run();
                ++result.Operations;
            } catch (const std::runtime_error&) {
                // A BEGIN that failed has opened no transaction, and a ROLLBACK then would throw
                // out of this handler. The failed row is counted and not tried again: 100 rows
                // with 3 failures give 97 Operations and 3 Failures.
                if (!sqlite3_get_autocommit(connection.Handle())) connection.Execute("ROLLBACK");
                ++result.Failures;
            }
        }
    });
}

}  // namespace zeltra::versus
