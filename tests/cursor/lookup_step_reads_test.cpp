// A join's lookup lets one record through and then steps past it to the end.
// That step stands on the record it read before and asks the cache for it
// again only when the image it holds may be out of date: a write moved the
// table's counts, or the record's unit left the cache, whose read takes the
// read lock that finds another process's write.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <utility>

#include "cursor/support/counting_cursor.h"
#include "cursor/support/cursor_fixture.h"
#include "engine/foundation/core/engine_error.h"
#include "engine/storage/filters/filter.h"
#include "engine/storage/tables/data_table.h"
#include "storage/support/process_probes.h"
#include "support/helper_process.h"
#include "support/temp_folder.h"

namespace zeltra {
namespace {

constexpr int32_t kLookupRows = 50;
constexpr int32_t kLookedUp = 7;
// No row has it: a row written with it leaves the lookup's one record alone.
constexpr int32_t kOtherDays = 99;

// Days is indexed: the lookup's filter and its evaluation after a write read
// no record, so the data file's requests are the steps' own.
class LookupStepReads : public ::testing::Test {
protected:
    void SetUp() override {
        cursortest::StartedEngine();
        cursortest::CreateLeaveWithDaysIndex(database_);
        cursor_ = database_.NewCursor("Leave");
        cursor_->OpenCursor();
        cursortest::PostLeaveRows(*cursor_, kLookupRows, [](int32_t n) {
            return std::pair{"N" + std::to_string(n), n};
        });
        cursor_->Refresh();
        // As a statement walks its tables: in physical order.
        cursor_->SwitchIndex(kPhysicalOrder);
        TFilter& lookup = cursor_->AddFilter(("Days = " + std::to_string(kLookedUp)).c_str());
        cursor_->ActivateFilter(&lookup);
    }

    // The lookup's match, what happens then, and the step past the match:
    // the records that step asked the cache for.
    int64_t RequestsOfTheStepPast(const std::function<void()>& between) {
        cursor_->SetToBegin();
        EXPECT_EQ(cursor_->GetNextRecord(nullptr), 0);
        EXPECT_EQ(cursortest::CurrentName(*cursor_), "N" + std::to_string(kLookedUp));
        between();
        const int64_t before = cursor_->Table()->DataFile().UnitRequests();
        EXPECT_EQ(cursor_->GetNextRecord(nullptr), ZELTRA_EOF);
        return cursor_->Table()->DataFile().UnitRequests() - before;
    }

    ostest::TempFolder folder_;
    cursortest::TDatabase database_{folder_.Path()};
    std::unique_ptr<TDataCursor> cursor_;
};

TEST_F(LookupStepReads, TheStepPastTheMatchReadsItAgainOnlyWhenItMayHaveChanged) {
    std::unique_ptr<TDataCursor> sameSession = database_.NewCursor("Leave");
    sameSession->OpenCursor();
    ostest::HelperProcess other(fixtures::HelperPath("cursor_user"));
    ASSERT_EQ(other.Ask("open " + folder_.Path()), "ok");
    ASSERT_EQ(other.Ask("opencursor Leave"), "ok");
    const auto otherProcessAppends = [&](const std::string& name, int32_t days) {
        ASSERT_EQ(other.Ask("append " + name + " " + std::to_string(days)), "ok");
    };
    const auto outOfCache = [&] { cursor_->Table()->DiscardBuffers(true, false, false); };
    const struct {
        const char* Between;
        std::function<void()> Run;
        int64_t Requests;
        int32_t ShownAfter;  // what the cursor counts at its next move
    } cases[] = {
        {"nothing", [] {}, 0, 1},
        {"nothing, again", [] {}, 0, 1},
        {"a write of another cursor of this session",
         [&] { cursortest::PostLeaveRow(*sameSession, "Session", kOtherDays); }, 1, 1},
        {"the record's unit left the cache", outOfCache, 1, 1},
        {"a write of another process under strict detection",
         [&] {
             database_.Session().SetStrictChangeDetection(true);
             otherProcessAppends("Strict", kOtherDays);
         },
         1, 1},
        {"nothing under strict detection", [] {}, 0, 1},
        // Without strict detection a step compares the counts in memory
        // only: the read of the record out of the cache takes the read lock,
        // which finds the write, and the read is made again after it.
        // Last: the lookup lets two records through from here on.
        {"a write of another process, the record's unit out of the cache",
         [&] {
             database_.Session().SetStrictChangeDetection(false);
             otherProcessAppends("Process", kLookedUp);
             outOfCache();
         },
         2, 2},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.Between);
        EXPECT_EQ(RequestsOfTheStepPast(test.Run), test.Requests);
        cursor_->CheckForChangeDetection();
        cursor_->ReadUnlockTable();
        EXPECT_EQ(cursor_->GetRecordCount(), test.ShownAfter);
    }
}

}  // namespace
}  // namespace zeltra
