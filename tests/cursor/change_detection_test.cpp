// Change detection: a cursor notices writes of other cursors of its database
// at its next move, an exclusive cursor looks only for a rollback, and the
// writes of another process are seen once committed and re-read under a lock.
#include <gtest/gtest.h>

#include <string>

#include "cursor/support/cursor_fixture.h"
#include "cursor/support/editing_fixture.h"
#include "engine/storage/filters/filter.h"
#include "engine/storage/tables/data_table.h"
#include "storage/support/process_probes.h"
#include "support/helper_process.h"
#include "support/temp_folder.h"

namespace zeltra {
namespace {

class ChangeDetection : public ::testing::Test {
protected:
    void SetUp() override {
        cursortest::StartedEngine();
        cursortest::CreateLeave(database_, {{"Jones", 10}, {"Smith", 3}});
    }
    // Positioned on Smith, the last record: the names added sort before it.
    std::unique_ptr<TDataCursor> OpenOnSmith(bool exclusive = false) {
        std::unique_ptr<TDataCursor> cursor = database_.NewCursor("Leave", exclusive);
        cursor->OpenCursor();
        cursor->MoveToRecordNumber(cursor->GetRecordCount());
        cursor->RefreshCurrentRecord(false);
        cursor->ReadUnlockTable();
        EXPECT_EQ(cursortest::CurrentName(*cursor), "Smith");
        return cursor;
    }
    // The name a walk standing on Baker (of Adams, Baker and Clark added
    // before Jones and Smith) steps to after another process ran Command and
    // the walk's cache was dropped.
    std::string NextAfterAnotherProcess(const std::string& command) {
        std::unique_ptr<TDataCursor> writer = database_.NewCursor("Leave");
        writer->OpenCursor();
        for (const auto& [name, days] : {std::pair{"Adams", 1}, {"Baker", 2}, {"Clark", 4}})
            cursortest::PostLeaveRow(*writer, name, days);
        std::unique_ptr<TDataCursor> reader = database_.NewCursor("Leave");
        reader->OpenCursor();
        reader->SetToBegin();
        EXPECT_EQ(reader->GetNextRecord(nullptr), 0);
        EXPECT_EQ(reader->GetNextRecord(nullptr), 0);
        EXPECT_EQ(cursortest::CurrentName(*reader), "Baker");

        ostest::HelperProcess other(fixtures::HelperPath("cursor_user"));
        EXPECT_EQ(other.Ask("open " + folder_.Path()), "ok");
        EXPECT_EQ(other.Ask("opencursor Leave"), "ok");
        EXPECT_EQ(other.Ask(command), "ok");
        reader->Table()->DiscardBuffers(false, false, false);

        EXPECT_EQ(reader->GetNextRecord(nullptr), 0);
        return cursortest::CurrentName(*reader);
    }
    // What every navigation step does first, and last.
    static void NextMove(TDataCursor& cursor) {
        cursor.CheckForChangeDetection();
        cursor.ReadUnlockTable();
    }

    ostest::TempFolder folder_;
    cursortest::TDatabase database_{folder_.Path()};
};

TEST_F(ChangeDetection, AWriteThroughOneCursorIsSeenByTheOthersNextMove) {
    for (const bool strict : {false, true}) {
        SCOPED_TRACE(strict ? "strict" : "relaxed");
        database_.Session().SetStrictChangeDetection(strict);
        std::unique_ptr<TDataCursor> writer = database_.NewCursor("Leave");
        writer->OpenCursor();
        std::unique_ptr<TDataCursor> reader = OpenOnSmith();
        const int32_t rows = reader->GetRecordCount();

        cursortest::PostLeaveRow(*writer, strict ? "Adams" : "Allen", 5);
        writer->SaveChangeCounters();
        EXPECT_FALSE(writer->TableChanged());
        EXPECT_TRUE(reader->TableChanged());
        EXPECT_EQ(reader->GetRecordCount(), rows);

        NextMove(*reader);
        EXPECT_FALSE(reader->TableChanged());
        EXPECT_EQ(reader->GetRecordCount(), rows + 1);
        // Still on Smith, which has one more record before it now.
        EXPECT_EQ(cursortest::CurrentName(*reader), "Smith");
        EXPECT_EQ(reader->GetRecordNumber(), rows + 1);
    }
}

TEST(ChangeDetectionOfEmptyTables, ACursorOnAnEmptyTableCountsTheFirstNewRecord) {
    cursortest::StartedEngine();
    ostest::TempFolder folder;
    cursortest::TDatabase database(folder.Path());
    cursortest::CreateLeave(database, {});
    std::unique_ptr<TDataCursor> writer = database.NewCursor("Leave");
    writer->OpenCursor();
    std::unique_ptr<TDataCursor> reader = database.NewCursor("Leave");
    reader->OpenCursor();
    ASSERT_TRUE(reader->Bof() && reader->Eof());
    cursortest::PostLeaveRow(*writer, "Adams", 5);
    reader->CheckForChangeDetection();
    reader->ReadUnlockTable();
    EXPECT_EQ(reader->GetRecordCount(), 1);
    EXPECT_TRUE(reader->Bof());
}

TEST_F(ChangeDetection, AnActiveCallbackFilterIsAskedAgainAtEveryStrictMove) {
    std::unique_ptr<TDataCursor> cursor = OpenOnSmith();
    int32_t asked = 0;
    TFilter& filter = cursor->AddFilter([&](std::span<const uint8_t>, int32_t) { return ++asked > 0; });
    cursor->ActivateFilter(&filter);
    cursor->ReadUnlockTable();
    const int32_t afterActivation = asked;
    NextMove(*cursor);
    EXPECT_EQ(asked, afterActivation);
    database_.Session().SetStrictChangeDetection(true);
    NextMove(*cursor);
    EXPECT_GT(asked, afterActivation);
}

TEST_F(ChangeDetection, SuspendedDetectionLeavesTheCursorAsItWas) {
    std::unique_ptr<TDataCursor> writer = database_.NewCursor("Leave");
    writer->OpenCursor();
    std::unique_ptr<TDataCursor> reader = OpenOnSmith();
    reader->NoChangeDetection = true;
    cursortest::PostLeaveRow(*writer, "Adams", 5);
    NextMove(*reader);
    EXPECT_EQ(reader->GetRecordCount(), 2);
    EXPECT_EQ(reader->GetRecordNumber(), 2);
    // An explicit refresh looks whatever the setting.
    reader->Refresh();
    EXPECT_EQ(reader->GetRecordCount(), 3);
    EXPECT_EQ(reader->GetRecordNumber(), 3);
}

// Suspended detection leaves the count and the position as they were, not
// the keys: a step goes through the leaf as the cache holds it now. A key
// another cursor put right after the current one is the next; one put before
// it moves the current key along the leaf, and the step still leaves it
// (Kelly stays from the first case).
TEST_F(ChangeDetection, SuspendedDetectionStepsThroughTheLeafAsAnotherCursorLeftIt) {
    const struct {
        const char* Added;
        const char* Next;
    } cases[] = {{"Kelly", "Kelly"}, {"Adams", "Kelly"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Added);
        std::unique_ptr<TDataCursor> writer = database_.NewCursor("Leave");
        writer->OpenCursor();
        std::unique_ptr<TDataCursor> reader = database_.NewCursor("Leave");
        reader->OpenCursor();
        reader->NoChangeDetection = true;
        reader->SetToBegin();
        ASSERT_EQ(reader->GetNextRecord(nullptr), 0);
        ASSERT_EQ(cursortest::CurrentName(*reader), "Jones");
        cursortest::PostLeaveRow(*writer, c.Added, 5);
        ASSERT_EQ(reader->GetNextRecord(nullptr), 0);
        EXPECT_EQ(cursortest::CurrentName(*reader), c.Next);
    }
}

TEST_F(ChangeDetection, AnExclusiveCursorNeverReReads) {
    for (const bool strict : {false, true}) {
        SCOPED_TRACE(strict ? "strict" : "relaxed");
        database_.Session().SetStrictChangeDetection(strict);
        std::unique_ptr<TDataCursor> cursor = OpenOnSmith(true);
        const int32_t rows = cursor->GetRecordCount();
        // Its own table written behind its back: nobody else can have done it.
        cursortest::PostLeaveRow(*cursor, strict ? "Adams" : "Allen", 5);
        EXPECT_FALSE(cursor->TableChanged());
        NextMove(*cursor);
        cursor->Refresh();
        EXPECT_EQ(cursor->GetRecordCount(), rows);
        EXPECT_EQ(cursor->GetRecordNumber(), rows);
        EXPECT_FALSE(cursor->ReadLockTable());
    }
}

// A rollback changes the table beneath the cursor, the one exception to an
// exclusive cursor trusting that nobody else writes it.
TEST_F(ChangeDetection, AnExclusiveCursorSeesTheRowsARollbackTookAway) {
    for (const bool strict : {false, true}) {
        SCOPED_TRACE(strict ? "strict" : "relaxed");
        database_.Session().SetStrictChangeDetection(strict);
        std::unique_ptr<TDataCursor> cursor = OpenOnSmith(true);
        const int32_t rows = cursor->GetRecordCount();
        database_.Database().StartTransaction();
        cursortest::PostLeaveRow(*cursor, "Adams", 5);
        cursor->ResyncCursor();  // as a post through the cursor leaves it
        ASSERT_EQ(cursor->GetRecordCount(), rows + 1);
        database_.Database().RollbackTransaction();
        NextMove(*cursor);
        EXPECT_EQ(cursor->GetRecordCount(), rows);
        EXPECT_EQ(cursortest::CurrentName(*cursor), "Smith");
        EXPECT_EQ(cursor->GetRecordNumber(), rows);
    }
}

TEST_F(ChangeDetection, AnotherProcessWriteIsSeenAfterItsCommit) {
    std::unique_ptr<TDataCursor> reader = OpenOnSmith();
    ostest::HelperProcess other(fixtures::HelperPath("cursor_user"));
    ASSERT_EQ(other.Ask("open " + folder_.Path()), "ok");
    ASSERT_EQ(other.Ask("opencursor Leave"), "ok");
    ASSERT_EQ(other.Ask("start"), "ok");
    ASSERT_EQ(other.Ask("append Adams 5"), "ok");

    // Not committed: nothing of it is on disk for a refresh to find.
    reader->Refresh();
    EXPECT_EQ(reader->GetRecordCount(), 2);

    ASSERT_EQ(other.Ask("commit"), "ok");
    // Without strict detection navigation compares counters in memory only:
    // the change waits for a lock or an explicit refresh to re-read the headers.
    NextMove(*reader);
    EXPECT_EQ(reader->GetRecordCount(), 2);
    reader->Refresh();
    EXPECT_EQ(reader->GetRecordCount(), 3);
    EXPECT_EQ(reader->GetRecordNumber(), 3);
    EXPECT_EQ(cursortest::CurrentName(*reader), "Smith");

    // With strict detection every move takes the read lock and re-reads.
    database_.Session().SetStrictChangeDetection(true);
    ASSERT_EQ(other.Ask("append Abbot 1"), "ok");
    NextMove(*reader);
    EXPECT_EQ(reader->GetRecordCount(), 4);
    EXPECT_EQ(reader->GetRecordNumber(), 4);
}

// A read lock tried while another session writes the table is refused at
// once; taken, it re-reads the headers as every read lock does, so the
// other session's write is seen by the next move.
TEST_F(ChangeDetection, ATriedReadLockWaitsForNoWriterAndReReadsTheHeaders) {
    std::unique_ptr<TDataCursor> reader = OpenOnSmith();
    cursortest::TDatabase otherSession(folder_.Path());
    std::unique_ptr<TDataCursor> writer = otherSession.NewCursor("Leave");
    writer->OpenCursor();

    writer->Table()->WriteLock();
    EXPECT_FALSE(reader->TryReadLockTable());
    writer->Table()->WriteUnlock();

    cursortest::PostLeaveRow(*writer, "Adams", 5);
    EXPECT_FALSE(reader->TableChanged());
    ASSERT_TRUE(reader->TryReadLockTable());
    EXPECT_TRUE(reader->TableChanged());
    NextMove(*reader);
    EXPECT_EQ(reader->GetRecordCount(), 3);
    EXPECT_EQ(cursortest::CurrentName(*reader), "Smith");
}

// The reader's cache no longer holds the leaf, so the step reads it as the
// other process left it, without the current key: the walk goes on with the
// key that followed, passing over nothing.
TEST_F(ChangeDetection, AStepFromARecordAnotherProcessDeletedPassesOverNothing) {
    EXPECT_EQ(NextAfterAnotherProcess("delete Baker"), "Clark");
}

// The step's leaf left the reader's cache with the rest, so the step reads
// it as the other process left it: the key added after the current one is
// the next, though the position was taken where the leaf lacked it.
TEST_F(ChangeDetection, AStepFromALeafTheCacheDroppedSeesAKeyAnotherProcessAdded) {
    EXPECT_EQ(NextAfterAnotherProcess("append Bell 3"), "Bell");
}

// A walk in an index's order reads the records of the entries ahead with the
// one it needs (here they lie last first in the file); strict detection still
// re-reads the headers at every step, so another process's update, delete
// and insert ahead of the walk are each seen at the walk's next step.
// A strict walk over R40 to R01 (slots 3 to 42, R01 last) with another process that changes rows ahead of it.
class StrictWalkAgainstAnotherProcess : public ChangeDetection {
protected:
    static constexpr int32_t kRows = 40;
    void SetUp() override {
        ChangeDetection::SetUp();
        database_.Session().SetStrictChangeDetection(true);
        std::unique_ptr<TDataCursor> writer = database_.NewCursor("Leave");
        writer->OpenCursor();
        cursortest::PostLeaveRows(*writer, kRows, [&](int32_t n) {
            const int32_t number = kRows + 1 - n;
            return std::pair{std::string(number < 10 ? "R0" : "R") + std::to_string(number), n};
        });
        ASSERT_EQ(other_.Ask("open " + folder_.Path()), "ok");
        ASSERT_EQ(other_.Ask("opencursor Leave"), "ok");
        reader_ = database_.NewCursor("Leave");
        reader_->OpenCursor();
        row_ = std::make_unique<cursortest::TImage>(*reader_);
    }
    std::string Next() {
        EXPECT_EQ(reader_->GetNextRecord(row_->data()), 0);
        return row_->Text("Name");
    }

    ostest::HelperProcess other_{fixtures::HelperPath("cursor_user")};
    std::unique_ptr<TDataCursor> reader_;
    std::unique_ptr<cursortest::TImage> row_;
};

TEST_F(StrictWalkAgainstAnotherProcess, AnIndexWalkSeesChangesAheadOfItAtItsNextStep) {
    reader_->SetToBegin();
    ASSERT_EQ(Next(), "Jones");
    ASSERT_EQ(Next(), "R01");
    // R10, in slot 2 + kRows + 1 - 10, came in with R01 though far from it.
    EXPECT_TRUE(reader_->Table()->DataFile().IsCached(2 + kRows + 1 - 10));

    ASSERT_EQ(other_.Ask("edit R02"), "ok");
    ASSERT_EQ(other_.Ask("post 99"), "ok");
    EXPECT_EQ(Next(), "R02");
    EXPECT_EQ(row_->Int("Days"), 99);
    ASSERT_EQ(other_.Ask("delete R03"), "ok");
    EXPECT_EQ(Next(), "R04");
    ASSERT_EQ(other_.Ask("append R04A 7"), "ok");
    EXPECT_EQ(Next(), "R04A");
    EXPECT_EQ(Next(), "R05");
}

TEST_F(StrictWalkAgainstAnotherProcess, APhysicalWalkSeesChangesToRecordsItReadAheadAtItsNextStep) {
    reader_->SwitchIndex(kPhysicalOrder);
    reader_->SetToBegin();
    ASSERT_EQ(Next(), "Jones");
    ASSERT_EQ(Next(), "Smith");
    ASSERT_EQ(Next(), "R40");
    // R31, in slot 12, came in with R40.
    EXPECT_TRUE(reader_->Table()->DataFile().IsCached(12));

    ASSERT_EQ(other_.Ask("edit R39"), "ok");
    ASSERT_EQ(other_.Ask("post 99"), "ok");
    EXPECT_EQ(Next(), "R39");
    EXPECT_EQ(row_->Int("Days"), 99);
    ASSERT_EQ(other_.Ask("delete R38"), "ok");
    EXPECT_EQ(Next(), "R37");
    ASSERT_EQ(other_.Ask("edit R02"), "ok");
    ASSERT_EQ(other_.Ask("post 98"), "ok");
    std::vector<std::string> rest;
    while (reader_->GetNextRecord(row_->data()) == 0) rest.push_back(row_->Text("Name"));
    ASSERT_EQ(rest.size(), 36u);
    EXPECT_EQ(rest.front(), "R36");
    EXPECT_EQ(rest.back(), "R01");
    EXPECT_EQ(row_->Int("Days"), 0);  // the end of the walk cleared it
    ASSERT_EQ(reader_->GetPriorRecord(row_->data()), 0);
    ASSERT_EQ(reader_->GetPriorRecord(row_->data()), 0);
    EXPECT_EQ(row_->Text("Name"), "R02");
    EXPECT_EQ(row_->Int("Days"), 98);
}

}  // namespace
}  // namespace zeltra
