// A join looks up each outer row's value by equality in an index of the
// joined table: the lookup shows every record of that key and no other,
// from a unique index or from one whose keys repeat over several pages, and
// it finds the field's index once while the table's definitions stay as
// they were.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "cursor/support/counting_cursor.h"
#include "cursor/support/cursor_fixture.h"
#include "engine/storage/files/data_file.h"
#include "engine/storage/files/index_file.h"
#include "engine/storage/filters/filter.h"
#include "engine/storage/tables/data_table.h"
#include "support/temp_folder.h"

namespace zeltra {
namespace {

constexpr int32_t kRows = 3000;
// Enough rows of one Days value that their keys run over leaf pages.
constexpr int32_t kDayValues = 15;

using cursortest::RowName;

// Leave with its unique primary index on Name and a second index on Days.
class JoinEqualityLookups : public ::testing::Test {
protected:
    void SetUp() override {
        cursortest::CreateLeaveWithDaysIndex(database_);
        cursor_.SetTableName("Leave");
        cursor_.OpenCursor();
        cursortest::PostLeaveRows(cursor_, kRows, [](int32_t n) {
            return std::pair{RowName(n), n % kDayValues};
        });
        cursor_.Refresh();
        outerCursor_->OpenCursor();
    }
    void TearDown() override { cursor_.CloseCursor(); }

    // A join filter of the condition, whose constant stands for the same
    // column of the outer row (of another cursor, which counts nothing),
    // folded again for each one.
    TFilter& JoinFilter(const char* condition) {
        outer_ = outerCursor_->PrepareFilterExpression(condition, {});
        ExpressionHolder tree = cursor_.PrepareFilterExpression(condition, {});
        tree->Operand2->FoldedFrom = outer_->Operand1;
        TFilter& filter = cursor_.AddFilter(*tree.release(), true, {.AfterOtherFilters = true});
        cursor_.ActivateFilter(&filter);
        return filter;
    }

    // Binds the filter to an outer row of that Name and Days; how often the
    // cursor was asked for a field definition meanwhile.
    int32_t RefreshFor(TFilter& filter, const std::string& name, int32_t days) {
        const std::vector<uint8_t> outerRow = cursortest::LeaveRecord(*outerCursor_, name, days);
        const int32_t before = cursor_.Asked;
        cursor_.RefreshJoinFilter(filter, outerCursor_->FilterEvaluation(outerRow.data()));
        return cursor_.Asked - before;
    }

    // The names shown for an outer row of that Name and Days, sorted.
    std::vector<std::string> ShownFor(TFilter& filter, const std::string& name, int32_t days) {
        RefreshFor(filter, name, days);
        std::vector<std::string> names;
        while (cursor_.GetNextRecord(nullptr) == 0) names.push_back(cursortest::CurrentName(cursor_));
        std::ranges::sort(names);
        return names;
    }

    static std::vector<std::string> RowsWhere(const std::function<bool(int32_t)>& wanted) {
        std::vector<std::string> names;
        for (int32_t n = 1; n <= kRows; ++n)
            if (wanted(n)) names.push_back(RowName(n));
        std::ranges::sort(names);
        return names;
    }

    const bool started_ = (cursortest::StartedEngine(), true);
    ostest::TempFolder folder_;
    cursortest::TDatabase database_{folder_.Path()};
    cursortest::TCountingCursor cursor_{database_.Database()};
    std::unique_ptr<TDataCursor> outerCursor_ = database_.NewCursor("Leave");
    ExpressionHolder outer_;
};

TEST_F(JoinEqualityLookups, EachValueShowsEveryRecordOfItsKeyAndNoOther) {
    struct TCase {
        const char* Join;
        std::vector<std::pair<std::string, int32_t>> Outer;  // Name and Days of each outer row
        std::function<bool(int32_t, const std::string&, int32_t)> Shows;
    };
    const std::vector<TCase> cases = {
        // The unique index: the first and last keys, one between, one missing, one again.
        {"Name = 'A'",
         {{"N1", 0}, {"N999", 0}, {"N3000", 0}, {"N0", 0}, {"N1500", 0}, {"N1500", 0}},
         [](int32_t n, const std::string& name, int32_t) { return RowName(n) == name; }},
        // The index on Days: runs of 200 keys over leaf pages, the lowest and highest, one missing.
        {"Days = 0",
         {{"", 0}, {"", 7}, {"", kDayValues - 1}, {"", kDayValues}, {"", 3}},
         [](int32_t n, const std::string&, int32_t days) { return n % kDayValues == days; }},
    };
    for (const TCase& test : cases) {
        SCOPED_TRACE(test.Join);
        TFilter& join = JoinFilter(test.Join);
        for (const auto& [name, days] : test.Outer) {
            SCOPED_TRACE(name + " " + std::to_string(days));
            const std::vector<std::string> wanted = RowsWhere(
                [&test, &name = name, days = days](int32_t n) { return test.Shows(n, name, days); });
            EXPECT_EQ(ShownFor(join, name, days), wanted);
            EXPECT_EQ(cursor_.GetRecordCount(), static_cast<int32_t>(wanted.size()));
        }
        cursor_.DropFilter(&join);
    }
}

TEST_F(JoinEqualityLookups, TheFieldsIndexIsFoundOnceWhileTheDefinitionsStayAsTheyWere) {
    TFilter& join = JoinFilter("Days = 0");
    RefreshFor(join, "", 1);
    int32_t asked = 0;
    for (int32_t days = 2; days < 12; ++days) asked += RefreshFor(join, "", days);
    EXPECT_EQ(asked, 0);

    // Read again, the definitions may say otherwise: the index is looked for again.
    TDataTable& table = *cursor_.Table();
    const struct {
        const char* What;
        std::function<void()> Change;
    } changes[] = {
        {"the descriptors read again", [&] { table.IndexFile().ReadIndexDescs(); }},
        {"the field definitions read again", [&] { table.DataFile().ReadFieldDefs(); }},
    };
    for (const auto& change : changes) {
        SCOPED_TRACE(change.What);
        change.Change();
        EXPECT_GT(RefreshFor(join, "", 4), 0);
        EXPECT_EQ(ShownFor(join, "", 5), RowsWhere([](int32_t n) { return n % kDayValues == 5; }));
    }
}

}  // namespace
}  // namespace zeltra
