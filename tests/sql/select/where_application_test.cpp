// Each single-table part of WHERE is prepared once per execution, whichever
// pass applies it, and every execution of a prepared statement answers with
// its own parameter values. A custom function called with a constant is
// folded into the tree when the tree is prepared: its calls count the
// preparations. The filters of one execution give way to the next's without
// the table ever being worked out as it shows unfiltered in between.
#include <gtest/gtest.h>

#include <algorithm>
#include <span>
#include <string>
#include <vector>

#include "engine/expr/evaluate/expression_preparation.h"
#include "engine/foundation/core/data_engine.h"
#include "engine/foundation/values/field_type_codes.h"
#include "engine/storage/filters/filter.h"
#include "faults/fault_file_system.h"
#include "platform/rtl/endian.h"
#include "sql/support/select_fixture.h"

namespace zeltra {
namespace {

using TextRows = std::vector<std::string>;
using testing::TTextRow;

class WhereApplication : public testing::SelectFixture {
protected:
    void SetUp() override {
        SelectFixture::SetUp();
        // A: Id 1..12 (its index), F = Id mod 3, K = Id mod 4; B: Id 1..6 (its index), K = Id mod 4.
        std::vector<TTextRow> a, b;
        for (int n = 1; n <= 12; ++n)
            a.push_back({std::to_string(n), std::to_string(n % 3), std::to_string(n % 4)});
        for (int n = 1; n <= 6; ++n) b.push_back({std::to_string(n), std::to_string(n % 4)});
        MakeTable("A", {{"Id", fieldtype::Integer}, {"F", fieldtype::Integer}, {"K", fieldtype::Integer}}, a,
                  true);
        MakeTable("B", {{"Id", fieldtype::Integer}, {"K", fieldtype::Integer}}, b, true);
    }
    int calls_ = 0;
    // Its calls count the preparations that fold it.
    testing::TPickFunction pick_{[this] { ++calls_; }};
};

TEST_F(WhereApplication, EachPartIsPreparedOncePerExecution) {
    const struct {
        const char* Sql;
        bool Live;
        int Calls;  // per execution
        TextRows Expected;
    } cases[] = {
        // Tested on the candidate rows: left by the optimisable pass to the remaining one.
        {"SELECT Id FROM A WHERE F = Pick(2)", false, 1, {"2", "5", "8", "11"}},
        // A filter made by the optimisable pass; the remaining pass has nothing to do.
        {"SELECT Id FROM A WHERE Id < Pick(4)", false, 1, {"1", "2", "3"}},
        {"SELECT Id FROM A WHERE Id > Pick(9) AND K <> Pick(0)", false, 2, {"10", "11"}},
        {"SELECT Id FROM A WHERE Id > Pick(6) OR F = Pick(1)",
         false,
         2,
         {"1", "4", "7", "8", "9", "10", "11", "12"}},
        // A sub-query's part and a live result's filters.
        {"SELECT Id FROM A WHERE K = Pick(3) AND F IN (SELECT K FROM B WHERE Id < 3)", false, 1, {"7", "11"}},
        {"SELECT Id FROM A WHERE F = Pick(2)", true, 1, {"2", "5", "8", "11"}},
        {"UPDATE A SET K = K WHERE F = Pick(1) AND Id < Pick(5)", false, 2, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Sql);
        TQueryStatement& statement = Run(c.Sql, c.Live);
        for (int execution = 0; execution < 2; ++execution) {
            calls_ = 0;
            ExecuteWith(statement, {});
            EXPECT_EQ(calls_, c.Calls);
            if (lastResult_ != nullptr) {
                EXPECT_EQ(ReadRows(*lastResult_), c.Expected);
            }
        }
    }
}

TEST_F(WhereApplication, EveryExecutionAnswersWithItsOwnParameters) {
    TQueryStatement& statement = NewStatement();
    statement.Prepare("SELECT A.Id, B.Id FROM A INNER JOIN B ON A.K = B.K WHERE A.F = ? AND B.Id < ?", 1, 1);
    const struct {
        int32_t F, Below;
        TextRows Expected;
    } runs[] = {
        {1, 4, {"1|1", "7|3", "10|2"}},
        {2, 3, {"2|2", "5|1"}},
        {0, 7, {"3|3", "6|2", "6|6", "9|1", "9|5", "12|4"}},
    };
    for (const auto& run : runs) {
        SCOPED_TRACE(run.F);
        ExecuteWith(statement, {run.F, run.Below});
        ASSERT_NE(lastResult_, nullptr);
        // In the order of whichever table drives the join.
        TextRows rows = ReadRows(*lastResult_);
        TextRows expected = run.Expected;
        std::ranges::sort(rows);
        std::ranges::sort(expected);
        EXPECT_EQ(rows, expected);
    }
}

// A part made a filter keeps its prepared tree from one execution to the
// next and takes each execution's parameter values into it: only the first
// execution prepares it, and every execution answers with its own values.
TEST_F(WhereApplication, AFilterPartIsPreparedByTheFirstExecutionOnly) {
    const struct {
        const char* Sql;
        std::vector<std::vector<int32_t>> Params;
        std::vector<TextRows> Expected;  // none for a statement without a result
    } cases[] = {
        {"SELECT Id FROM A WHERE Id < ?", {{4}, {2}, {6}}, {{"1", "2", "3"}, {"1"}, {"1", "2", "3", "4", "5"}}},
        {"SELECT Id FROM A WHERE Id = ? OR (F = 0 AND Id > ?)",
         {{2, 6}, {5, 9}, {1, 20}},
         {{"2", "9", "12"}, {"5", "12"}, {"1"}}},
        {"SELECT Id FROM A WHERE Id BETWEEN ? AND ? AND Id <> ?",
         {{3, 5, 4}, {10, 12, 12}, {1, 2, 9}},
         {{"3", "5"}, {"10", "11"}, {"1", "2"}}},
        {"UPDATE A SET K = K WHERE Id < ?", {{4}, {2}, {6}}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Sql);
        TQueryStatement& statement = NewStatement();
        statement.Prepare(c.Sql, 1, 1);
        for (std::size_t execution = 0; execution < c.Params.size(); ++execution) {
            SCOPED_TRACE(execution);
            const uint64_t before = PreparedTreeCount();
            const int32_t rows = ExecuteWith(statement, c.Params[execution]);
            EXPECT_EQ(PreparedTreeCount() - before, execution == 0 ? 1u : 0u);
            if (c.Expected.empty()) {
                EXPECT_EQ(rows, c.Params[execution][0] - 1);
            } else {
                ASSERT_NE(lastResult_, nullptr);
                EXPECT_EQ(ReadRows(*lastResult_), c.Expected[execution]);
            }
        }
    }
}

// A statement whose table changed between two executions (rows added,
// changed or deleted, which change the estimates its plan is chosen by)
// answers, and shows its plan, as a statement prepared afresh does. (Its
// table's definition cannot change in between: the statement holds the
// table open, and a new or dropped index is refused access to it.)
TEST_F(WhereApplication, AfterItsTableChangedAKeptPartAnswersAsAFreshStatement) {
    std::vector<TTextRow> rows;
    for (int n = 1; n <= 40; ++n) rows.push_back({std::to_string(n), std::to_string(n % 5), std::to_string(n % 4)});
    MakeTable("C", {{"Id", fieldtype::Integer}, {"K", fieldtype::Integer}, {"F", fieldtype::Integer}}, rows,
              true);
    Run("CREATE INDEX ByK ON C (K)");
    Run("CREATE INDEX ByF ON C (F)");
    constexpr const char* kSql = "SELECT Id FROM C WHERE K = ? AND F = ?";
    const std::vector<int32_t> params = {3, 1};
    // The plan without its timing.
    const auto planLines = [](const std::string& plan) {
        std::vector<std::string> lines;
        std::size_t start = 0;
        while (start < plan.size()) {
            const std::size_t end = std::min(plan.find("\r\n", start), plan.size());
            const std::string line = plan.substr(start, end - start);
            if (line.find("seconds") == std::string::npos) lines.push_back(line);
            start = end + 2;
        }
        return lines;
    };
    TQueryStatement& kept = NewStatement();
    kept.Prepare(kSql, 1, 1);
    ExecuteWith(kept, params);
    const char* changes[] = {
        "INSERT INTO C SELECT Id + 100, 3, 2 FROM C",
        "UPDATE C SET F = 1 WHERE Id > 100",
        "DELETE FROM C WHERE Id > 100 AND K = 3",
        "UPDATE C SET K = 3 WHERE F <> 1",
    };
    for (const char* change : changes) {
        SCOPED_TRACE(change);
        Run(change);
        std::string keptPlan;
        ExecuteWith(kept, params, nullptr, &keptPlan);
        ASSERT_NE(lastResult_, nullptr);
        const TextRows keptRows = ReadRows(*lastResult_);
        TQueryStatement& fresh = NewStatement();
        fresh.Prepare(kSql, 1, 1);
        std::string freshPlan;
        ExecuteWith(fresh, params, nullptr, &freshPlan);
        ASSERT_NE(lastResult_, nullptr);
        EXPECT_EQ(keptRows, ReadRows(*lastResult_));
        EXPECT_EQ(planLines(keptPlan), planLines(freshPlan));
    }
}

// A filter the WHERE makes takes the levels the statement marked on its tree
// to choose the pass, and counts on an index only what its AND chains are
// ordered by: a comparison no AND lies above is counted only for a plan,
// which shows the whole condition's figures. A live result's filter, made
// in the one pass, marks its tree itself.
TEST_F(WhereApplication, AFilterMarksNoLevelsAgainAndCountsTopComparisonsOnlyForAPlan) {
    std::vector<TTextRow> rows;
    for (int n = 1; n <= 60; ++n)
        rows.push_back({std::to_string(n), std::to_string(n % 3), std::to_string(n % 4)});
    MakeTable("D", {{"Id", fieldtype::Integer}, {"F", fieldtype::Integer}, {"K", fieldtype::Integer}}, rows,
              true);
    Run("CREATE INDEX ByF ON D (F)");
    const struct {
        const char* Sql;
        bool Live;
        std::vector<int32_t> Params;
        uint64_t Markings;   // by the filter, per execution
        uint64_t TopCounts;  // counted for a plan only
        TextRows Expected;
    } cases[] = {
        {"SELECT Id FROM D WHERE Id = ? OR (F = 0 AND Id > ?)", false, {7, 56}, 0, 1, {"7", "57", "60"}},
        {"SELECT Id FROM D WHERE NOT (Id <= ?) OR F = ?", false, {56, 5}, 0, 2, {"57", "58", "59", "60"}},
        {"SELECT Id FROM D WHERE Id = ? OR (F = 0 AND Id > ?)", true, {7, 56}, 1, 1, {"7", "57", "60"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Sql);
        TQueryStatement& statement = NewStatement();
        statement.RequestLive = c.Live;
        statement.Prepare(c.Sql, 1, 1);
        uint64_t counts[2] = {};
        for (const bool plan : {false, true}) {
            const uint64_t markings = FilterLevelMarkings();
            const uint64_t estimates = IndexCountEstimates();
            std::string planText;
            ExecuteWith(statement, c.Params, nullptr, plan ? &planText : nullptr);
            EXPECT_EQ(FilterLevelMarkings() - markings, c.Markings) << plan;
            counts[plan] = IndexCountEstimates() - estimates;
            ASSERT_NE(lastResult_, nullptr);
            EXPECT_EQ(ReadRows(*lastResult_), c.Expected) << plan;
        }
        EXPECT_EQ(counts[true] - counts[false], c.TopCounts);
    }
}

// A table read in physical order shows, without any filter, every record
// not deleted: once one is, that is found by reading the records, all of
// them. A statement that filters the table again needs none of that.
class FilterReplacement : public testing::SelectFixture {
protected:
    static constexpr int32_t kRows = 3000;
    faults::TFaultFileSystem faults_;
    faults::TFileSystemScope scope_{faults_};

    void SetUp() override {
        SelectFixture::SetUp();
        std::vector<TTextRow> rows;
        for (int32_t n = 1; n <= kRows; ++n) rows.push_back({std::to_string(n), std::string(200, 'x')});
        MakeTable("T", {{"Id", fieldtype::Integer}, {"Note", fieldtype::String, 200}}, rows, true);
        Run("DELETE FROM T WHERE Id = 2000");
    }
    // The file reads of the statement's second execution, which filters the table again.
    uint32_t ReadsOfTheNextExecution(const char* sql, std::initializer_list<int32_t> first,
                                     std::initializer_list<int32_t> second, const TextRows& expected) {
        TQueryStatement& statement = NewStatement();
        statement.Prepare(sql, 1, 1);
        ExecuteWith(statement, first);
        faults_.Arm({.Name = "count", .Ops = faults::Op(faults::TFileOp::Read)}, 1'000'000);
        ExecuteWith(statement, second);
        const uint32_t reads = faults_.Steps();
        faults_.Disarm();
        EXPECT_NE(lastResult_, nullptr);
        if (lastResult_ != nullptr) {
            EXPECT_EQ(ReadRows(*lastResult_), expected);
        }
        return reads;
    }
};

TEST_F(FilterReplacement, TheTableIsNotReadForWhatItShowsUnfilteredBetweenTwoExecutions) {
    const struct {
        const char* Sql;
        std::initializer_list<int32_t> First, Second;
        TextRows Expected;
    } cases[] = {
        {"SELECT Id FROM T WHERE Id < ?", {4}, {6}, {"1", "2", "3", "4", "5"}},
        {"SELECT Id FROM T WHERE Id = ? OR Id > ?", {7, 2998}, {9, 2997}, {"9", "2998", "2999", "3000"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Sql);
        // The index pages and the few records the filter lets through; the
        // table's records run to more than a hundred reads.
        EXPECT_LE(ReadsOfTheNextExecution(c.Sql, c.First, c.Second, c.Expected), 20u);
    }
}

// A LIKE pattern of a parameter is a range of the column's index when it is
// a prefix, and is otherwise tested on every record: the table that had a
// filter in the last execution has none in this one, and shows every
// record not deleted again.
TEST_F(FilterReplacement, ATableLeftWithoutAFilterShowsEveryRecordAgain) {
    std::vector<TTextRow> rows;
    for (int32_t n = 1; n <= 300; ++n) rows.push_back({"K" + std::to_string(1000 + n), std::to_string(n)});
    MakeTable("S", {{"Name", fieldtype::String, 20}, {"N", fieldtype::Integer}}, rows, true);
    Run("DELETE FROM S WHERE N = 177");
    TQueryStatement& statement = NewStatement();
    statement.Prepare("SELECT N FROM S WHERE Name LIKE ?", 1, 1);
    const auto execute = [&](const std::string& pattern) {
        TFieldDefinition definition;
        definition.SetFieldType(fieldtype::String);
        definition.SetStorageSize(21);
        std::vector<uint8_t> slot(1 + 21, 0);
        slot[0] = 1;
        std::copy(pattern.begin(), pattern.end(), slot.begin() + 1);
        std::string plan;
        statement.Execute(lastResult_, {std::span(&definition, 1), slot, {}}, false, plan, false, false, false);
        EXPECT_NE(lastResult_, nullptr);
        return lastResult_ == nullptr ? TextRows{} : ReadRows(*lastResult_);
    };
    EXPECT_EQ(execute("K100%"), (TextRows{"1", "2", "3", "4", "5", "6", "7", "8", "9"}));
    EXPECT_EQ(execute("%77"), (TextRows{"77", "277"}));
    EXPECT_EQ(execute("K120%"), (TextRows{"200", "201", "202", "203", "204", "205", "206", "207", "208", "209"}));
}

}  // namespace
}  // namespace zeltra
