// A join filter bound again for each outer row is evaluated again only when
// a bound value or a filter before it changed, and not at all while the
// filters before it let nothing through; the records it shows follow this
// cursor's filters, another session's writes and another process's.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "cursor/support/counting_cursor.h"
#include "cursor/support/cursor_fixture.h"
#include "cursor/support/editing_fixture.h"
#include "engine/storage/files/index_file.h"
#include "engine/storage/filters/filter.h"
#include "engine/storage/tables/data_table.h"
#include "platform/os/os_file_counters.h"
#include "storage/support/process_probes.h"
#include "support/helper_process.h"
#include "support/temp_folder.h"

namespace zeltra {
namespace {

// Days is no index's field: a filter on it reads every candidate record.
// Name is the primary index's: a range of it reads the range's index pages.
constexpr int32_t kRefreshRows = 4000;
constexpr int32_t kRefreshDayValues = 100;
constexpr int32_t kRowsPerDay = kRefreshRows / kRefreshDayValues;
// At most what a refresh reads that evaluates nothing: the headers under the
// read lock. Reading the records or a long range of the index takes many more.
constexpr uint64_t kReadsOfNoEvaluation = 4;

using cursortest::RowName;

class JoinFilterRefresh : public ::testing::Test {
protected:
    void SetUp() override {
        cursortest::StartedEngine();
        CreateTable();
        cursor_ = database_.NewCursor("Leave");
        cursor_->OpenCursor();
        cursortest::PostLeaveRows(*cursor_, kRefreshRows, [](int32_t n) {
            return std::pair{RowName(n), n % kRefreshDayValues};
        });
        cursor_->Refresh();
    }

    virtual void CreateTable() { cursortest::CreateLeave(database_, {}); }

    // A join filter of the condition, whose constant stands for the same
    // column of the outer row, folded again for each one.
    TFilter& JoinFilter(const char* condition) {
        outer_ = cursor_->PrepareFilterExpression(condition, {});
        ExpressionHolder tree = cursor_->PrepareFilterExpression(condition, {});
        tree->Operand2->FoldedFrom = outer_->Operand1;
        TFilter& filter = cursor_->AddFilter(*tree.release(), true, {.AfterOtherFilters = true});
        cursor_->ActivateFilter(&filter);
        return filter;
    }

    // Binds the filter to an outer row of that Name and Days, with the
    // table's pages out of the cache; the reads it took.
    uint64_t RefreshFor(TFilter& filter, const std::string& name, int32_t days) {
        const std::vector<uint8_t> outerRow = cursortest::LeaveRecord(*cursor_, name, days);
        cursor_->Table()->DiscardBuffers(true, false, false);
        const os::TOSFileCounters before = os::FileCounters();
        cursor_->RefreshJoinFilter(filter, cursor_->FilterEvaluation(outerRow.data()));
        return os::FileCounters().Reads - before.Reads;
    }

    // The names the cursor shows, in its order.
    std::vector<std::string> Shown() {
        cursor_->SetToBegin();
        return FromHere();
    }

    // The names the cursor shows from where it stands on.
    std::vector<std::string> FromHere() {
        std::vector<std::string> names;
        while (cursor_->GetNextRecord(nullptr) == 0) names.push_back(cursortest::CurrentName(*cursor_));
        return names;
    }

    ostest::TempFolder folder_;
    cursortest::TDatabase database_{folder_.Path()};
    std::unique_ptr<TDataCursor> cursor_;
    ExpressionHolder outer_;
};

TEST_F(JoinFilterRefresh, ItIsEvaluatedWhenAValueOrAFilterBeforeItChanged) {
    TFilter& join = JoinFilter("Days = 0");
    TFilter* none = nullptr;
    struct TStep {
        const char* What;
        std::function<void()> Before;
        int32_t Days;
        bool ReadsTheTable;
        int32_t Shown;
    };
    const std::vector<TStep> steps = {
        {"a new value", {}, 5, true, kRowsPerDay},
        {"the same value", {}, 5, false, kRowsPerDay},
        {"the same value again", {}, 5, false, kRowsPerDay},
        {"another value", {}, 6, true, kRowsPerDay},
        // No candidates: nothing to read, whatever the value.
        {"a filter before it that lets nothing through",
         [&] {
             none = &cursor_->AddFilter("Days > 1000");
             cursor_->ActivateFilter(none);
         },
         6, false, 0},
        {"another value without candidates", {}, 7, false, 0},
        {"that filter made inactive", [&] { cursor_->DeactivateFilter(none); }, 7, true, kRowsPerDay},
        {"that filter dropped", [&] { cursor_->DropFilter(none); }, 7, false, kRowsPerDay},
        {"a row of that value written by this session", [&] { cursortest::PostLeaveRow(*cursor_, "Own", 7); },
         7, true, kRowsPerDay + 1},
    };
    for (const TStep& step : steps) {
        SCOPED_TRACE(step.What);
        if (step.Before) step.Before();
        const uint64_t reads = RefreshFor(join, "", step.Days);
        EXPECT_EQ(reads > kReadsOfNoEvaluation, step.ReadsTheTable) << reads << " reads";
        EXPECT_EQ(cursor_->GetRecordCount(), step.Shown);
        const std::vector<std::string> shown = Shown();
        EXPECT_EQ(shown.size(), static_cast<std::size_t>(step.Shown));
        for (const std::string& name : shown)
            EXPECT_TRUE(name == "Own" || std::stoi(name.substr(1)) % kRefreshDayValues == step.Days) << name;
    }
}

// An index answers the filter without its candidates: while the filters
// before it let nothing through, it reads no index page for a new value.
TEST_F(JoinFilterRefresh, AnIndexRangeIsNotScannedWhileTheFiltersBeforeItLetNothingThrough) {
    TFilter& join = JoinFilter("Name >= 'A'");
    const auto namesFrom = [](const std::string& first) {
        int32_t count = 0;
        for (int32_t n = 1; n <= kRefreshRows; ++n) count += RowName(n) >= first ? 1 : 0;
        return count;
    };
    EXPECT_GT(RefreshFor(join, "N1", 0), kReadsOfNoEvaluation);
    EXPECT_EQ(cursor_->GetRecordCount(), namesFrom("N1"));

    TFilter& none = cursor_->AddFilter("Days > 1000");
    cursor_->ActivateFilter(&none);
    for (const char* name : {"N2", "N3", "N1"}) {
        SCOPED_TRACE(name);
        EXPECT_LE(RefreshFor(join, name, 0), kReadsOfNoEvaluation);
        EXPECT_EQ(cursor_->GetRecordCount(), 0);
        EXPECT_TRUE(Shown().empty());
    }

    cursor_->DeactivateFilter(&none);
    EXPECT_GT(RefreshFor(join, "N3", 0), kReadsOfNoEvaluation);
    EXPECT_EQ(cursor_->GetRecordCount(), namesFrom("N3"));
    EXPECT_EQ(Shown().front(), "N3");
}

// The join reads the first record shown next: a refresh leaves the cursor
// before it without reading it, whether it evaluated the filter or not.
TEST_F(JoinFilterRefresh, ARefreshReadsNoRecordTheJoinReadsNext) {
    cursor_->Table()->DiscardBuffers(true, false, false);
    const os::TOSFileCounters before = os::FileCounters();
    cursor_->ReadLockTable();
    cursor_->CheckForChangeDetection();
    cursor_->ReadUnlockTable();
    const uint64_t readLockReads = os::FileCounters().Reads - before.Reads;

    TFilter& join = JoinFilter("Name = 'A'");
    for (const char* name : {"N7", "N3999", "none", "N12"}) {
        SCOPED_TRACE(name);
        const std::vector<std::string> wanted =
            std::string(name) == "none" ? std::vector<std::string>{} : std::vector<std::string>{name};
        RefreshFor(join, name, 0);
        EXPECT_EQ(FromHere(), wanted);
        // The same value again: nothing is evaluated, and nothing read but what the read lock reads.
        EXPECT_EQ(RefreshFor(join, name, 0), readLockReads);
        EXPECT_EQ(FromHere(), wanted);
    }
}

// Value after value, a join filter answered by an index or read record by
// record shows only what the filters before it let through.
TEST_F(JoinFilterRefresh, ItShowsOnlyWhatTheFiltersBeforeItLetThrough) {
    struct TCase {
        const char* Before;
        const char* Join;
        std::vector<std::pair<std::string, int32_t>> Outer;               // Name and Days of each outer row
        std::function<bool(int32_t, const std::string&, int32_t)> Shows;  // row n for that outer row
    };
    const std::vector<TCase> cases = {
        {"Days < 50",
         "Name = 'A'",
         {{"N7", 0}, {"N150", 0}, {"N3999", 0}, {"N12", 0}, {"N12", 0}},
         [](int32_t n, const std::string& name, int32_t) {
             return RowName(n) == name && n % kRefreshDayValues < 50;
         }},
        {"Name < 'N2'",
         "Days = 0",
         {{"", 3}, {"", 3}, {"", 40}, {"", 0}},
         [](int32_t n, const std::string&, int32_t days) {
             return RowName(n) < "N2" && n % kRefreshDayValues == days;
         }},
    };
    for (const TCase& test : cases) {
        SCOPED_TRACE(test.Join);
        TFilter& before = cursor_->AddFilter(test.Before);
        cursor_->ActivateFilter(&before);
        TFilter& join = JoinFilter(test.Join);
        for (const auto& [name, days] : test.Outer) {
            SCOPED_TRACE(name + " " + std::to_string(days));
            RefreshFor(join, name, days);
            std::vector<std::string> wanted;
            for (int32_t n = 1; n <= kRefreshRows; ++n)
                if (test.Shows(n, name, days)) wanted.push_back(RowName(n));
            std::vector<std::string> shown = Shown();
            std::ranges::sort(shown);
            std::ranges::sort(wanted);
            EXPECT_EQ(shown, wanted);
            EXPECT_EQ(cursor_->GetRecordCount(), static_cast<int32_t>(wanted.size()));
        }
        cursor_->DropFilter(&join);
        cursor_->DropFilter(&before);
        EXPECT_EQ(cursor_->GetRecordCount(), kRefreshRows);
    }
}

TEST_F(JoinFilterRefresh, AWriteOfAnotherSessionOrProcessIsSeenAtTheNextRefresh) {
    TFilter& join = JoinFilter("Days = 0");
    RefreshFor(join, "", 8);
    RefreshFor(join, "", 8);
    EXPECT_EQ(Shown().size(), static_cast<std::size_t>(kRowsPerDay));

    cursortest::TDatabase otherSession(folder_.Path());
    std::unique_ptr<TDataCursor> writer = otherSession.NewCursor("Leave");
    writer->OpenCursor();
    cursortest::PostLeaveRow(*writer, "Session", 8);
    RefreshFor(join, "", 8);
    EXPECT_EQ(cursor_->GetRecordCount(), kRowsPerDay + 1);

    ostest::HelperProcess other(fixtures::HelperPath("cursor_user"));
    ASSERT_EQ(other.Ask("open " + folder_.Path()), "ok");
    ASSERT_EQ(other.Ask("opencursor Leave"), "ok");
    ASSERT_EQ(other.Ask("append Process 8"), "ok");
    // Nothing of this process looked at the table since: only the refresh's read lock re-reads its headers.
    RefreshFor(join, "", 8);
    EXPECT_EQ(cursor_->GetRecordCount(), kRowsPerDay + 2);
    const std::vector<std::string> shown = Shown();
    EXPECT_NE(std::ranges::find(shown, "Process"), shown.end());
    EXPECT_NE(std::ranges::find(shown, "Session"), shown.end());
}

// Days has an index of its own here: a value's records are one run of its keys.
class KeptJoinEvaluations : public JoinFilterRefresh {
protected:
    void CreateTable() override { cursortest::CreateLeaveWithDaysIndex(database_); }

    // Binds the filter to an outer row of that Days; the index pages it asked for.
    int64_t IndexPagesFor(TFilter& filter, int32_t days) {
        const int64_t before = cursor_->Table()->IndexFile().UnitRequests();
        RefreshFor(filter, "", days);
        return cursor_->Table()->IndexFile().UnitRequests() - before;
    }
};

// A join meets a small table's keys again and again: a value bound before
// takes the evaluation kept for it while the table and the filters before
// it stay as they were, and is evaluated again after a write of this
// session, another session or another process, or under other filters.
TEST_F(KeptJoinEvaluations, AValueBoundBeforeIsNotEvaluatedAgainWhileTheTableStaysAsItWas) {
    // As a statement walks its tables: in physical order.
    cursor_->SwitchIndex(kPhysicalOrder);
    TFilter& join = JoinFilter("Days = 0");
    const auto shows = [&](int32_t days, const std::vector<std::string>& added) {
        std::vector<std::string> wanted = added;
        for (int32_t n = 1; n <= kRefreshRows; ++n)
            if (n % kRefreshDayValues == days) wanted.push_back(RowName(n));
        std::vector<std::string> shown = Shown();
        std::ranges::sort(shown);
        std::ranges::sort(wanted);
        EXPECT_EQ(shown, wanted);
        EXPECT_EQ(cursor_->GetRecordCount(), static_cast<int32_t>(wanted.size()));
    };
    for (const int32_t days : {3, 4, 5}) EXPECT_GT(IndexPagesFor(join, days), 0);
    for (const int32_t days : {4, 3, 5, 3, 4}) {
        SCOPED_TRACE(days);
        EXPECT_EQ(IndexPagesFor(join, days), 0);
        shows(days, {});
    }

    // Under a filter before it a value is evaluated again, and shows what that filter lets through.
    TFilter& before = cursor_->AddFilter("Name < 'N2'");
    cursor_->ActivateFilter(&before);
    EXPECT_GT(IndexPagesFor(join, 4), 0);
    EXPECT_EQ(cursor_->GetRecordCount(), 11);  // N104 and N1004 to N1904
    cursor_->DropFilter(&before);
    for (const int32_t days : {3, 4}) {
        SCOPED_TRACE(days);
        RefreshFor(join, "", days);
        shows(days, {});
    }

    // Writes that leave the number of record slots as it was: a record changed or deleted.
    struct TWrite {
        const char* What;
        std::function<void()> Write;
        int32_t Days;  // the value whose records the write changed
        std::vector<std::string> Added;
        std::vector<std::string> Gone;
    };
    std::unique_ptr<TDataCursor> sameSession = database_.NewCursor("Leave");
    sameSession->OpenCursor();
    cursortest::TDatabase otherSession(folder_.Path());
    std::unique_ptr<TDataCursor> writer = otherSession.NewCursor("Leave");
    writer->OpenCursor();
    ostest::HelperProcess other(fixtures::HelperPath("cursor_user"));
    ASSERT_EQ(other.Ask("open " + folder_.Path()), "ok");
    ASSERT_EQ(other.Ask("opencursor Leave"), "ok");
    const std::vector<TWrite> writes = {
        {"a change by another cursor of this session",
         [&] {
             cursortest::TImage row = cursortest::PositionOn(*sameSession, "N3");
             row.SetInt("Days", 4);
             sameSession->ModifyRecord(row.data(), {});
         },
         4,
         {"N3"},
         {}},
        {"a delete by another session",
         [&] {
             cursortest::TImage row = cursortest::PositionOn(*writer, "N203");
             writer->DeleteRecord(row.data(), true);
         },
         3,
         {},
         {"N3", "N203"}},
        {"a change by another process",
         [&] {
             ASSERT_EQ(other.Ask("edit N105"), "ok");
             ASSERT_EQ(other.Ask("post 3"), "ok");
         },
         5,
         {},
         {"N105"}},
    };
    for (const TWrite& write : writes) {
        SCOPED_TRACE(write.What);
        // Both values were kept before the write: the one it changed and another.
        RefreshFor(join, "", write.Days);
        RefreshFor(join, "", write.Days == 3 ? 4 : 3);
        write.Write();
        EXPECT_GT(IndexPagesFor(join, write.Days), 0);
        const int32_t days = write.Days;
        std::vector<std::string> wanted = write.Added;
        for (int32_t n = 1; n <= kRefreshRows; ++n)
            if (n % kRefreshDayValues == days && std::ranges::find(write.Gone, RowName(n)) == write.Gone.end())
                wanted.push_back(RowName(n));
        std::vector<std::string> shown = Shown();
        std::ranges::sort(shown);
        std::ranges::sort(wanted);
        EXPECT_EQ(shown, wanted);
    }
}

}  // namespace
}  // namespace zeltra
