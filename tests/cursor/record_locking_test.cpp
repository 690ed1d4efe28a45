// Record locks between processes: under pessimistic locking an edit holds its
// record until the post, and an edit begun on a copy another process has
// changed since is refused; under optimistic locking the post finds the change.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cursor/support/editing_fixture.h"
#include "engine/foundation/core/engine_error.h"
#include "engine/foundation/core/error_codes.h"
#include "engine/storage/tables/data_session.h"
#include "engine/storage/tables/data_table.h"
#include "faults/fault_file_system.h"
#include "platform/os/os_file_counters.h"
#include "storage/support/process_probes.h"
#include "support/helper_process.h"
#include "support/temp_folder.h"

namespace zeltra {
namespace {

using cursortest::TImage;

class RecordLocking : public ::testing::Test {
protected:
    void SetUp() override {
        cursortest::StartedEngine();
        std::unique_ptr<TDataCursor> creator = database_.NewCursor("Absence", true);
        TTableDesign design = cursortest::AbsenceDesign();
        creator->CreateTable(design, false);
        cursor_ = database_.NewCursor("Absence");
        cursor_->OpenCursor();
        cursortest::AppendAbsence(*cursor_, "Adams", 1);
        database_.Session().SetLockRetryCount(0);
        ASSERT_EQ(other_.Ask("open " + folder_.Path()), "ok");
        ASSERT_EQ(other_.Ask("opencursor Absence"), "ok");
        ASSERT_EQ(other_.Ask("retries 0"), "ok");
    }
    uint16_t Edit(TImage& image) {
        try {
            return cursor_->GetCurrentRecord(image.data(), true);
        } catch (const EZELTRAEngineError& error) {
            return error.ErrorCode;
        }
    }

    ostest::TempFolder folder_;
    cursortest::TDatabase database_{folder_.Path()};
    std::unique_ptr<TDataCursor> cursor_;
    ostest::HelperProcess other_{fixtures::HelperPath("cursor_user")};
};

TEST_F(RecordLocking, PessimisticEditsHoldTheRecordAcrossProcesses) {
    ASSERT_EQ(other_.Ask("edit Adams"), "ok");
    TImage mine = cursortest::PositionOn(*cursor_, "Adams");
    EXPECT_EQ(Edit(mine), ZELTRA_RECLOCKFAILED);
    ASSERT_EQ(other_.Ask("post 5"), "ok");
    // The lock is free again, and taking it shows the copy is out of date.
    EXPECT_EQ(Edit(mine), ZELTRA_KEYORRECDELETED);
    mine = cursortest::PositionOn(*cursor_, "Adams");
    EXPECT_EQ(mine.Int("Days"), 5);
    ASSERT_EQ(Edit(mine), 0);
    EXPECT_EQ(other_.Ask("edit Adams"), "fail " + std::to_string(ZELTRA_RECLOCKFAILED));
    mine.SetInt("Days", 7);
    cursor_->ModifyRecord(mine.data(), {});
    // The other process's copy is from before this post.
    EXPECT_EQ(other_.Ask("edit Adams"), "fail " + std::to_string(ZELTRA_KEYORRECDELETED));
    EXPECT_EQ(other_.Ask("edit Adams"), "ok");
    EXPECT_EQ(other_.Ask("cancel"), "ok");
    EXPECT_EQ(other_.Ask("days Adams"), "ok 7");
}

TEST_F(RecordLocking, OptimisticEditsFindAnotherProcessChangeAtThePost) {
    database_.Session().SetLockProtocol(lpOptimistic);
    ASSERT_EQ(other_.Ask("optimistic"), "ok");
    TImage mine = cursortest::PositionOn(*cursor_, "Adams");
    ASSERT_EQ(Edit(mine), 0);
    // Nothing is locked while the edits run.
    ASSERT_EQ(other_.Ask("edit Adams"), "ok");
    ASSERT_EQ(other_.Ask("post 9"), "ok");
    mine.SetInt("Days", 3);
    try {
        cursor_->ModifyRecord(mine.data(), {});
        ADD_FAILURE() << "the post went through";
    } catch (const EZELTRAEngineError& error) {
        EXPECT_EQ(error.ErrorCode, ZELTRA_KEYORRECDELETED);
    }
    EXPECT_EQ(cursortest::PositionOn(*cursor_, "Adams").Int("Days"), 9);
    // Edited again from the new copy, the post goes through.
    mine = cursortest::PositionOn(*cursor_, "Adams");
    ASSERT_EQ(Edit(mine), 0);
    mine.SetInt("Days", 3);
    cursor_->ModifyRecord(mine.data(), {});
    // The other process learns of it only at its own post, which the change refuses.
    EXPECT_EQ(other_.Ask("edit Adams"), "ok");
    EXPECT_EQ(other_.Ask("days Adams"), "ok 9");
    EXPECT_EQ(other_.Ask("post 4"), "fail " + std::to_string(ZELTRA_KEYORRECDELETED));
    EXPECT_EQ(other_.Ask("days Adams"), "ok 3");
}

// The record's checksum leaves BLOB values out (their references change with
// every write); a value another process wrote meanwhile shows in its stamp,
// and the copy is as out of date as when any other field changed: at the
// start of an edit, and at an optimistic post.
TEST_F(RecordLocking, ABlobAnotherProcessChangedMakesTheCopyOutOfDate) {
    // Adams is the table's one record; positioning on it reads what changed.
    const auto notes = [&] {
        cursortest::PositionOn(*cursor_, "Adams");
        return cursortest::BlobValue(*cursor_, 1, 4);
    };
    for (const TLockProtocol protocol : {lpPessimistic, lpOptimistic}) {
        const std::string theirs = protocol == lpPessimistic ? "theirs" : "theirs again";
        SCOPED_TRACE(protocol == lpPessimistic ? "at the start of an edit" : "at an optimistic post");
        database_.Session().SetLockProtocol(protocol);
        TImage mine = cursortest::PositionOn(*cursor_, "Adams");
        if (protocol == lpOptimistic) {
            ASSERT_EQ(other_.Ask("optimistic"), "ok");
            ASSERT_EQ(Edit(mine), 0);
        }
        ASSERT_EQ(other_.Ask("edit Adams"), "ok");
        ASSERT_EQ(other_.Ask("postnotes " + theirs), "ok");
        uint16_t code = 0;
        if (protocol == lpPessimistic) {
            code = Edit(mine);
        } else {
            mine.SetInt("Days", 3);
            try {
                cursor_->ModifyRecord(mine.data(), {});
            } catch (const EZELTRAEngineError& error) {
                code = error.ErrorCode;
            }
        }
        EXPECT_EQ(code, ZELTRA_KEYORRECDELETED);
        EXPECT_EQ(notes(), theirs);
        EXPECT_EQ(other_.Ask("days Adams"), "ok 1");
    }
}

// A record lock (or the table's write lock) taken on the way to a write or
// an edit goes with the operation when a later step of it fails: here the
// re-read after the lock, which another process's change makes necessary,
// fails at each read in turn. Afterwards this cursor holds no record and
// the other process edits the record at once.
TEST_F(RecordLocking, ALockTakenByAnOperationThatFailsIsGivenBack) {
    struct TCase {
        const char* Name;
        TLockProtocol Protocol;
        void (*Run)(TDataCursor& cursor, TImage& mine);
    };
    const std::vector<TCase> cases = {
        {"edit", lpPessimistic,
         [](TDataCursor& cursor, TImage& mine) { cursor.GetCurrentRecord(mine.data(), true); }},
        {"optimistic post", lpOptimistic,
         [](TDataCursor& cursor, TImage& mine) {
             mine.SetInt("Days", 4);
             cursor.ModifyRecord(mine.data(), {});
         }},
        {"delete", lpPessimistic,
         [](TDataCursor& cursor, TImage& mine) { cursor.DeleteRecord(mine.data(), true); }},
        {"insert", lpPessimistic,
         [](TDataCursor& cursor, TImage&) { cursortest::AppendAbsence(cursor, "Young", 2); }},
    };
    faults::TFaultFileSystem faults;
    faults::TFileSystemScope scope(faults);
    const faults::TFault readFails{"read fails", faults::Op(faults::TFileOp::Read)};
    int32_t days = 10;
    for (const TCase& test : cases) {
        database_.Session().SetLockProtocol(test.Protocol);
        int32_t failed = 0;
        for (uint32_t step = 1;; ++step) {
            SCOPED_TRACE(testing::Message() << test.Name << " with the read at step " << step << " failing");
            TImage mine = cursortest::PositionOn(*cursor_, "Adams");
            if (test.Protocol == lpOptimistic) {
                ASSERT_EQ(Edit(mine), 0);
            }
            // The other process's change: the lock finds the table changed and reads it again.
            ASSERT_EQ(other_.Ask("edit Adams"), "ok");
            ASSERT_EQ(other_.Ask("post " + std::to_string(++days % 30)), "ok");
            faults.Arm(readFails, step);
            try {
                test.Run(*cursor_, mine);
            } catch (const std::exception&) {
                ++failed;
            }
            const bool fired = faults.Fired();
            faults.Disarm();
            if (test.Protocol == lpPessimistic) cursor_->CancelRecord();
            for (int32_t recordNo = 1; recordNo <= 3; ++recordNo)
                EXPECT_FALSE(cursor_->Table()->IsRecordLocked(recordNo)) << "record " << recordNo;
            EXPECT_EQ(other_.Ask("edit Adams"), "ok");
            EXPECT_EQ(other_.Ask("cancel"), "ok");
            if (!fired) break;
        }
        EXPECT_GT(failed, 0);
    }
}

// Inside one's own transaction a record appended past the slots the headers
// on disk count is locked in memory only: nobody else can reach it before a
// commit shows it. A reused slot is locked on the file as before, and a
// commit that keeps the transaction going locks on the file what it showed.
TEST_F(RecordLocking, AppendsPastTheCommittedSlotsLockTheFileOnlyOnceACommitShowsThem) {
    cursortest::AppendAbsence(*cursor_, "Baker", 2);
    TImage baker = cursortest::PositionOn(*cursor_, "Baker");
    cursor_->DeleteRecord(baker.data(), true);
    const std::string refused = "fail " + std::to_string(ZELTRA_RECLOCKFAILED);

    database_.Database().StartTransaction({"Absence"});
    cursortest::AppendAbsence(*cursor_, "Clark", 3);  // into Baker's slot, 2
    EXPECT_EQ(other_.Ask("lockrecord 2"), refused);
    const uint64_t before = os::FileCounters().LockCalls;
    constexpr int32_t kAppended = 20;  // slots 3 to 22
    for (int32_t n = 0; n < kAppended; ++n) cursortest::AppendAbsence(*cursor_, "New" + std::to_string(n), n);
    EXPECT_LT(os::FileCounters().LockCalls - before, uint64_t{kAppended});

    database_.Database().CommitTransaction(true, false);
    EXPECT_EQ(other_.Ask("lockrecord 3"), refused);
    EXPECT_EQ(other_.Ask("lockrecord 22"), refused);
    database_.Database().CommitTransaction(true, true);
    for (const char* slot : {"2", "3", "22"}) {
        EXPECT_EQ(other_.Ask(std::string("lockrecord ") + slot), "ok");
        EXPECT_EQ(other_.Ask(std::string("unlockrecord ") + slot), "ok");
    }
    // Locked again by this session after the transaction: on the file.
    cursor_->LockRecord(22);
    EXPECT_EQ(other_.Ask("lockrecord 22"), refused);
    cursor_->UnlockRecord(22);
}

}  // namespace
}  // namespace zeltra
