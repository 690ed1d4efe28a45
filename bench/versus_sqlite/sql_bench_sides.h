#pragma once
// The two engines as the SQL comparison drives them: statements prepared
// once and executed with parameters, every row of a result read column by
// column as a caller reads it. Durability is matched: a ZELTRA statement
// commits without FLUSH (its writes reach the operating system, no sync),
// and SQLite runs with synchronous=OFF.
#include <memory>
#include <span>
#include <string>

#include "cursor/support/cursor_fixture.h"
#include "versus_sqlite/sql_bench_data.h"
#include "versus_sqlite/sqlite_side.h"

namespace zeltra::versus {

class IPreparedSql {
public:
    virtual ~IPreparedSql() = default;
    // Runs with the values for the markers; the rows delivered, or affected when no rows come back.
    virtual int64_t Execute(std::span<const TSqlValue> params) = 0;
};

class ISqlSide {
public:
    virtual ~ISqlSide() = default;
    virtual std::string Name() const = 0;
    virtual TDialect Dialect() const = 0;
    virtual std::unique_ptr<IPreparedSql> Prepare(const std::string& sql) = 0;
    // Prepares and runs a statement once.
    void Run(const std::string& sql) { Prepare(sql)->Execute({}); }
    // Every row through one prepared INSERT, in one transaction.
    virtual void Load(const TSqlTableRows& rows) = 0;
};

class TOursSql final : public ISqlSide {
public:
    explicit TOursSql(const std::string& folder);
    std::string Name() const override { return "ZELTRA"; }
    TDialect Dialect() const override { return TDialect::Ours; }
    std::unique_ptr<IPreparedSql> Prepare(const std::string& sql) override;
    void Load(const TSqlTableRows& rows) override;

private:
    cursortest::TDatabase database_;
};

class TSqliteSql final : public ISqlSide {
public:
    explicit TSqliteSql(const std::string& path);
    std::string Name() const override { return "SQLite"; }
    TDialect Dialect() const override { return TDialect::Sqlite; }
    std::unique_ptr<IPreparedSql> Prepare(const std::string& sql) override;
    void Load(const TSqlTableRows& rows) override;

private:
    TSqliteConnection connection_;
};

}  // namespace zeltra::versus
