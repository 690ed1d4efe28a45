// The SQL checked against SQLite: random tables and statements of the SQL
// both speak, run on both, every result compared under this engine's own
// semantics (SQLite's side translated to them). A short run with a fixed
// seed runs here; scripts/sql-differential runs a long one by hand through
// the same test, which reads its count and seed from the environment:
//   SQL_DIFF_COUNT (statements), SQL_DIFF_SEED, SQL_DIFF_ROUND (the first
//   round), SQL_DIFF_MISMATCHES (how many to collect before stopping),
//   SQL_DIFF_SUBQUERIES (IN sub-queries, on unless 0), SQL_DIFF_OUTER_JOINS
//   (outer joins, on unless 0).
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstdlib>
#include <memory>

#include "engine/foundation/core/engine_error.h"
#include "sql/support/differential_results.h"
#include "sql/support/differential_run.h"
#include "sql/support/select_fixture.h"
#include "sql/support/sqlite_peer.h"

namespace zeltra {
namespace {

using difftest::TCellRow;
using difftest::TKind;

int64_t Setting(const char* name, int64_t otherwise) {
    const char* value = std::getenv(name);
    return value == nullptr ? otherwise : std::strtoll(value, nullptr, 10);
}

testing::TTestColumn EngineColumn(const difftest::TColumn& column) {
    switch (column.Kind) {
        case TKind::Integer:
            return {column.Name, fieldtype::Integer};
        case TKind::Float:
            return {column.Name, fieldtype::Float};
        case TKind::Text:
            return {column.Name, fieldtype::String, 8};
        case TKind::Date:
            return {column.Name, fieldtype::Date};
        case TKind::Boolean:
            return {column.Name, fieldtype::Boolean};
        case TKind::Memo:
            return {column.Name, fieldtype::Blob, 0, fieldsubtype::Memo};
    }
    return {};
}

// This engine as one side: the tables in the fixture's folder, each
// statement on a handle of its own that is gone before the next one runs.
class Differential : public testing::SelectFixture, public difftest::IDifferentialSide {
protected:
    void Load(const difftest::TDatabase& database) override {
        std::vector<testing::TTestColumn> columns;
        for (const difftest::TColumn& column : difftest::kColumns) columns.push_back(EngineColumn(column));
        for (const difftest::TTable& table : database.Tables) {
            MakeTable(table.Name, columns, table.Rows, true);
            for (const difftest::TIndex& index : table.Indexes) {
                std::string fields;
                for (const std::string& field : index.Columns) fields += (fields.empty() ? "" : ", ") + field;
                Execute("CREATE INDEX " + index.Name + " ON " + table.Name + " (" + fields + ")", true);
            }
        }
    }
    void Drop(const difftest::TDatabase& database) override {
        for (const difftest::TTable& table : database.Tables) Execute("DROP TABLE " + table.Name, true);
    }
    difftest::TSideResult Run(const difftest::TStatement& statement) override {
        return Execute(statement.Text.Ours, statement.Changes);
    }
    std::vector<TCellRow> TableRows(const std::string& table) override {
        return Execute("SELECT * FROM " + table, false).Rows;
    }

    difftest::TSideResult Execute(const std::string& sql, bool changes) {
        difftest::TSideResult result;
        try {
            TQueryStatement statement(database_);
            statement.Prepare(sql, 1, 1);
            TDataCursor* cursor = nullptr;
            std::string plan;
            statement.Execute(cursor, {}, false, plan, false, false, false);
            if (changes)
                result.RowsAffected = statement.RowsAffected();
            else if (cursor != nullptr)
                result.Rows = ReadCells(*cursor, 17);
        } catch (const EZELTRAEngineError& e) {
            result.Error = e.what();
        }
        return result;
    }

    difftest::TRunOutcome RunAgainstSqlite(difftest::TRunOptions options) {
        difftest::TSqlitePeer sqlite;
        const auto start = std::chrono::steady_clock::now();
        const difftest::TRunOutcome outcome = difftest::RunDifferential(*this, sqlite, options);
        const std::chrono::duration<double> seconds = std::chrono::steady_clock::now() - start;
        std::printf(
            "differential run: seed %u, rounds %lld from %lld, %lld statements, %zu mismatches, %.1f s\n",
            options.Seed, static_cast<long long>(outcome.Rounds), static_cast<long long>(options.FirstRound),
            static_cast<long long>(outcome.Statements), outcome.Mismatches.size(), seconds.count());
        return outcome;
    }
};

TEST_F(Differential, AgreesWithSqliteStatementByStatement) {
    difftest::TRunOptions options;
    options.Seed = static_cast<uint32_t>(Setting("SQL_DIFF_SEED", 20261213));
    options.Statements = Setting("SQL_DIFF_COUNT", 150);
    options.FirstRound = Setting("SQL_DIFF_ROUND", 0);
    options.MaxMismatches = static_cast<int32_t>(Setting("SQL_DIFF_MISMATCHES", 1));
    options.Scope.OuterJoins = Setting("SQL_DIFF_OUTER_JOINS", 1) != 0;
    options.Scope.SubQueries = Setting("SQL_DIFF_SUBQUERIES", 1) != 0;
    const difftest::TRunOutcome outcome = RunAgainstSqlite(options);
    EXPECT_EQ(outcome.Statements, options.Statements);
    for (const std::string& mismatch : outcome.Mismatches) ADD_FAILURE() << mismatch;
}

// Without the translation of = and <>, SQLite's NULL comparisons differ from
// ours, and the run must say so with everything needed to reproduce it.
TEST_F(Differential, ReportsAMismatchWhenTheTranslationOfEqualityIsOff) {
    difftest::TRunOptions options;
    options.Seed = 20261213;
    options.Statements = 250;
    options.Translation.Equality = false;
    const difftest::TRunOutcome outcome = RunAgainstSqlite(options);
    ASSERT_EQ(outcome.Mismatches.size(), 1u);
    const std::string& report = outcome.Mismatches[0];
    EXPECT_NE(report.find("seed 20261213, round "), std::string::npos) << report;
    EXPECT_NE(report.find("ZELTRA: "), std::string::npos) << report;
    EXPECT_NE(report.find("SQLite: "), std::string::npos) << report;
    EXPECT_NE(report.find("ZELTRA result: "), std::string::npos) << report;
    EXPECT_NE(report.find("SQLite result: "), std::string::npos) << report;
}

// ORDER BY 3 DESC, 2 DESC over two STDDEV values equal but for their last
// bits: each engine broke the tie on column 3 by its own bits, so the rows of
// the near tie compare as a multiset, while a real difference in column 2's
// order under an exact tie still shows.
TEST(DifferentialResults, NearTiesOnAnOrderColumnCompareAsAMultisetExactTiesByTheNextColumn) {
    difftest::TStatement statement;
    statement.OrderColumns = {2, 1};
    const auto rows = [](std::initializer_list<std::array<const char*, 3>> cells) {
        difftest::TSideResult result;
        for (const auto& row : cells) result.Rows.push_back({row[0], row[1], row[2]});
        return result;
    };
    const difftest::TSideResult ours = rows({{"a", "04", "4.6188021535170058"},
                                             {"b", "04", "4.6188021535170058"},
                                             {"a", "03", "4.6188021535170058"},
                                             {"b", "03", "1.5"}});
    const difftest::TSideResult theirs = rows({{"a", "04", "4.6188021535170067"},
                                               {"a", "03", "4.6188021535170067"},
                                               {"b", "04", "4.6188021535170058"},
                                               {"b", "03", "1.5"}});
    EXPECT_EQ(difftest::ResultDifference(ours, theirs, statement), "");

    const difftest::TSideResult exact = rows({{"a", "03", "4.5"}, {"b", "04", "4.5"}, {"b", "03", "1.5"}});
    const difftest::TSideResult swapped = rows({{"b", "04", "4.5"}, {"a", "03", "4.5"}, {"b", "03", "1.5"}});
    EXPECT_NE(difftest::ResultDifference(exact, swapped, statement).find("order differs at row 1"),
              std::string::npos);
}

}  // namespace
}  // namespace zeltra
