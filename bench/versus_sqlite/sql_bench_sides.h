#pragma once
// The two engines as the SQL comparison drives them: statements prepared
// once and executed with parameters, every row of a result read column by
// column by its type, as a caller reads it. Each runs at its own default
// durability: a ZELTRA statement's commit syncs its files, SQLite keeps its
// default synchronous setting with its rollback journal or its write-ahead log.
// A ZELTRA SELECT INTO commits nothing: it fills the table it holds alone and
// writes its pages out when it closes it, without a sync. Against it SQLite
// runs unsynced too (RunUnsynced), so that both are equal in durability.
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "cursor/support/cursor_fixture.h"
#include "versus_sqlite/sql_bench_data.h"
#include "versus_sqlite/sqlite_side.h"

namespace zeltra::versus {

// What a result or a table holds: its row count and a hash over every value
// of every row, the rows taken in sorted order, so that two engines that
// deliver the same rows in another order agree.
struct TResultDigest {
    int64_t Rows = 0;
    uint64_t Hash = 0;
    bool operator==(const TResultDigest&) const = default;
};

// The rows of one result in a form both engines share: numbers by their
// value, dates as yyyy-mm-dd, texts as they are.
class TRowCapture {
public:
    void Null();
    void Number(double value);
    void Text(std::string_view text);
    void EndRow();
    TResultDigest Digest();

private:
    std::string row_;
    std::vector<std::string> rows_;
};

class IPreparedSql {
public:
    virtual ~IPreparedSql() = default;
    // Runs with the values for the markers; the rows delivered, or affected
    // when no rows come back. Capture, where given, takes every row's values.
    virtual int64_t Execute(std::span<const TSqlValue> params, TRowCapture* capture) = 0;
    // Whether the statement delivers rows (a SELECT INTO's are its table's).
    virtual bool HasResult() const = 0;
    // The rows of the last execution's result, outside any timing.
    virtual TResultDigest Digest(std::span<const TSqlValue> params) = 0;
    // How the engine runs the statement, one step a line.
    virtual std::string Plan() = 0;
};

class ISqlSide {
public:
    virtual ~ISqlSide() = default;
    virtual TDialect Dialect() const = 0;
    virtual std::unique_ptr<IPreparedSql> Prepare(const std::string& sql) = 0;
    // Prepares and runs a statement once.
    void Run(const std::string& sql) { Prepare(sql)->Execute({}, nullptr); }
    // Every row of a table.
    TResultDigest TableDigest(const std::string& table);
    // Every row through one prepared INSERT, in one transaction.
    void Load(const TSqlTableRows& rows);
    // Runs body with the side's commits unsynced, where the side has such a
    // setting; the engine's own has none.
    virtual void RunUnsynced(const std::function<void()>& body) { body(); }
};

class TOursSql final : public ISqlSide {
public:
    explicit TOursSql(const std::string& folder);
    TDialect Dialect() const override { return TDialect::Ours; }
    std::unique_ptr<IPreparedSql> Prepare(const std::string& sql) override;

private:
    cursortest::TDatabase database_;
};

class TSqliteSql final : public ISqlSide {
public:
    // Wal switches the new database to write-ahead logging.
    TSqliteSql(const std::string& path, bool wal);
    TDialect Dialect() const override { return TDialect::Sqlite; }
    std::unique_ptr<IPreparedSql> Prepare(const std::string& sql) override;
    // At synchronous=OFF, and back to the connection's setting after.
    void RunUnsynced(const std::function<void()>& body) override;

private:
    TSqliteConnection connection_;
};

}  // namespace zeltra::versus
