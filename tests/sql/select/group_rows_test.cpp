// Group rows folded in a real result table, hidden columns and all: the
// values are handed in as a candidate loop would hand them.
#include "engine/sql/select/group_rows.h"

#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <vector>

#include "engine/cursor/data_cursor.h"
#include "engine/sql/statement_kinds.h"
#include "platform/rtl/endian.h"
#include "sql/support/join_fixture.h"

namespace zeltra::testing {
namespace {

// Fold gives the same calls to a group that a candidate loop would: fill a row, merge it into the
// group, finish once at the end. Column then reads the finished row back, so a test compares plain
// numbers instead of record bytes.
class GroupRows : public JoinFixture {
protected:
    // Folds the candidates' values (one per aggregate item, in select
    // order; nullopt for NULL) into one group row and finishes it.
    std::vector<uint8_t> Fold(TDataQuery& query,
                              const std::vector<std::vector<std::optional<int32_t>>>& rows) {
        TDataCursor& cursor = *query.ResultCursor;
        if (!cursor.Active()) cursor.OpenCursor();
        std::vector<uint8_t> group(cursor.RecordSize());
        std::vector<uint8_t> row(cursor.RecordSize());
        bool first = true;
        for (const auto& values : rows) {
            // The one row buffer serves the whole loop, so it is reset before the next candidate's
            // values go in.
            cursor.InitRecord(row.data());
            std::size_t next = 0;
            for (const auto& item : query.ResultFields) {
                // A plain column such as Name takes no value from the list. The list must still
                // hold one entry per aggregate item, as at() throws when it is too short.
                if (item->AggregateKind == aggregatekind::None) continue;
                const std::optional<int32_t> value = values.at(next++);
                std::array<uint8_t, 4> bytes{};
                rtl::StoreLE<int32_t>(bytes.data(), value.value_or(0));
                // NULL travels as a null pointer; the 0 stored in bytes just before is then not
                // handed over.
                FillAggregateColumn(query, *item, row.data(), value ? bytes.data() : nullptr);
            }
            // The first candidate's row becomes the group as it stands, so a group of one
            // candidate never passes through MergeGroupRow.
            if (first)
                group = row;
            else
                MergeGroupRow(query, row.data(), group.data());
            first = false;
        }
        // Finishing has to wait for the last merge: an average cannot be settled while values may
        // still come in.
        FinishAverages(query, group.data());
        return group;
    }

    // Positions count from 1 in select order, so with Name first the first aggregate is 2. Types
    // other than Float and LargeInt are read as 32-bit integers, so a text column must not be
    // asked for here.
    static std::optional<double> Column(TDataQuery& query, int16_t position,
                                        const std::vector<uint8_t>& row) {
        bool isNull = false;
        std::array<uint8_t, 8> bytes{};
        query.ResultCursor->GetFieldValue(position, row.data(), isNull, bytes.data());
        if (isNull) return std::nullopt;
        switch (query.ResultCursor->GetFieldDef(position).FieldType()) {
            case fieldtype::Float:
                return rtl::LoadLE<double>(bytes.data());
            case fieldtype::LargeInt:
                return static_cast<double>(rtl::LoadLE<int64_t>(bytes.data()));
            default:
                return rtl::LoadLE<int32_t>(bytes.data());
        }
    }
};

TEST_F(GroupRows, AggregatesOfOneGroupWithNullsFirst) {
    TDataQuery& query =
        Prepared("SELECT Name, STDDEV(EmpID), AVG(EmpID), COUNT(DeptID), MAX(DeptID) FROM Emp GROUP BY Name");
    // The group starts from a row of NULLs, which later values have to replace. The maximum of -7,
    // -3 and -9 must be -3; a NULL taken as 0 would win instead.
    const std::vector<uint8_t> group =
        Fold(query, {
                        {std::nullopt, std::nullopt, std::nullopt, std::nullopt},
                        {2, 3, std::nullopt, -7},
                        {4, 4, 5, -3},
                        {4, std::nullopt, 6, -9},
                    });
    // The divisor is n - 1: the squares sum to 36, less 10 * 10 / 3 leaves 2.667, halved 1.333,
    // whose root is 1.1547.
    EXPECT_NEAR(*Column(query, 2, group), 1.1547005, 1e-6);  // 2, 4, 4
    EXPECT_EQ(Column(query, 3, group), 3.0);                 // (3 + 4) / 2 truncated
    EXPECT_EQ(Column(query, 4, group), 2.0);
    EXPECT_EQ(Column(query, 5, group), -3.0);
}

TEST_F(GroupRows, AllNullValuesCountZeroAndLeaveTheOthersNull) {
    TDataQuery& query =
        Prepared("SELECT Name, STDDEV(EmpID), AVG(EmpID), COUNT(DeptID), MAX(DeptID) FROM Emp GROUP BY Name");
    // Two candidates, so that NULL is also merged into NULL.
    const std::vector<uint8_t> group =
        Fold(query, {
                        {std::nullopt, std::nullopt, std::nullopt, std::nullopt},
                        {std::nullopt, std::nullopt, std::nullopt, std::nullopt},
                    });
    EXPECT_EQ(Column(query, 2, group), std::nullopt);
    EXPECT_EQ(Column(query, 3, group), std::nullopt);
    EXPECT_EQ(Column(query, 4, group), 0.0);
    EXPECT_EQ(Column(query, 5, group), std::nullopt);
}

TEST_F(GroupRows, OneValueHasNoDeviationAndOneNullACountOfZero) {
    TDataQuery& query = Prepared("SELECT Name, STDDEV(EmpID), COUNT(DeptID) FROM Emp GROUP BY Name");
    // The square, 10^16, is far outside 32 bits, yet the deviation must come out as exactly 0.
    const std::vector<uint8_t> group = Fold(query, {{100000000, std::nullopt}});
    EXPECT_EQ(Column(query, 2, group), 0.0);
    EXPECT_EQ(Column(query, 3, group), 0.0);
}

TEST_F(GroupRows, NoCandidateGivesCountsOfZeroAndNullsElsewhere) {
    TDataQuery& query =
        Prepared("SELECT SUM(DeptID), COUNT(*), MAX(EmpID), COUNT(DeptID) FROM Emp WHERE DeptID = 9");
    TDataCursor& cursor = *query.ResultCursor;
    if (!cursor.Active()) cursor.OpenCursor();
    std::vector<uint8_t> row(cursor.RecordSize());
    cursor.InitRecord(row.data());
    // No candidate is folded here: the row comes from InitRecord and this call alone.
    FillEmptyAggregateRow(query, row.data());
    EXPECT_EQ(Column(query, 1, row), std::nullopt);
    EXPECT_EQ(Column(query, 2, row), 0.0);
    EXPECT_EQ(Column(query, 3, row), std::nullopt);
    EXPECT_EQ(Column(query, 4, row), 0.0);
}

TEST_F(GroupRows, RunningSumsShowTheTotalSoFarAlsoOnANullGroup) {
    TDataQuery& query = Prepared("SELECT Name, RUNSUM(DeptID) FROM Emp GROUP BY Name");
    TDataCursor& cursor = *query.ResultCursor;
    std::vector<std::vector<uint8_t>> rows;
    // Three groups of one candidate each: 5, NULL and 7.
    for (std::optional<int32_t> value :
         {std::optional<int32_t>(5), std::optional<int32_t>(), std::optional(7)})
        rows.push_back(Fold(query, {{value}}));
    std::vector<uint8_t> sums(cursor.RecordSize());
    cursor.InitRecord(sums.data());
    // The sums row carries the total from group to group, so the calls must follow group order,
    // the first group starting it. The total is also written back into the group's own row: 5,
    // then 5 again for the NULL group, then 12.
    StartRunningSums(query, rows[0].data(), sums.data());
    AddRunningSums(query, rows[1].data(), sums.data());
    AddRunningSums(query, rows[2].data(), sums.data());
    EXPECT_EQ(Column(query, 2, rows[0]), 5.0);
    EXPECT_EQ(Column(query, 2, rows[1]), 5.0);
    EXPECT_EQ(Column(query, 2, rows[2]), 12.0);
}

}  // namespace
}  // namespace zeltra::testing
