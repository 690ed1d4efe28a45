// Posting through a cursor while the file layer fails at each call in turn:
// every failure reaches the caller, and the table opens afterwards with as
// many records as its primary index holds keys, each of them whole.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <iostream>
#include <string>
#include <vector>

#include "cursor/support/crash_steps.h"
#include "cursor/support/editing_fixture.h"
#include "engine/foundation/core/engine_error.h"
#include "engine/foundation/core/error_codes.h"
#include "engine/storage/tables/data_table.h"
#include "faults/fault_file_system.h"
#include "support/temp_folder.h"

namespace zeltra {
namespace {

using cursortest::TImage;

class RecordEditingFaults : public ::testing::Test {
protected:
    void SetUp() override {
        cursortest::StartedEngine();
        std::filesystem::create_directory(Live());
        cursortest::TDatabase database(Live());
        std::unique_ptr<TDataCursor> creator = database.NewCursor("Absence", true);
        TTableDesign design = cursortest::AbsenceDesign();
        creator->CreateTable(design, false);
        std::unique_ptr<TDataCursor> cursor = database.NewCursor("Absence");
        cursor->OpenCursor();
        PostWithNotes(*cursor, "Adams", 600);
        cursortest::AppendAbsence(*cursor, "Baker", 2);
        cursor->CloseCursor();
        std::filesystem::create_directory(Saved());
        for (const char* extension : {".dat", ".idx", ".blb"})
            std::filesystem::copy_file(Live() + "/Absence" + extension, Saved() + "/Absence" + extension);
    }
    std::string Live() const { return folder_.Path() + "/live"; }
    std::string Saved() const { return folder_.Path() + "/saved"; }
    void RestoreTable() const {
        for (const char* extension : {".dat", ".idx", ".blb"})
            std::filesystem::copy_file(Saved() + "/Absence" + extension, Live() + "/Absence" + extension,
                                       std::filesystem::copy_options::overwrite_existing);
    }
    static void PostWithNotes(TDataCursor& cursor, std::string_view name, std::size_t noteLength) {
        cursortest::AppendWithNotes(cursor, name, std::string(noteLength, 'x'));
    }
    // An insert with a BLOB value, an update and a delete; Done counts those that returned.
    static void Posts(TDataCursor& cursor, int32_t& done) {
        PostWithNotes(cursor, "Clark", 1500);
        ++done;
        TImage adams = cursortest::PositionOn(cursor, "Adams");
        cursor.GetCurrentRecord(adams.data(), true);
        adams.SetInt("Days", 9);
        cursor.ModifyRecord(adams.data(), {});
        ++done;
        TImage baker = cursortest::PositionOn(cursor, "Baker");
        cursor.DeleteRecord(baker.data(), true);
        ++done;
    }

    // The table opens (after a repair when the failure left a header half
    // written) with a key for every record, and what an unreported run did is all there.
    void CheckTable(bool raised, int32_t& repaired) {
        cursortest::TDatabase database(Live());
        std::unique_ptr<TDataCursor> reader = database.NewCursor("Absence");
        if (raised && !Opens(*reader)) {
            // A header the failure left half written: repair mends it.
            std::unique_ptr<TDataCursor> repairer = database.NewCursor("Absence", true);
            repairer->Repairing = true;
            repairer->OpenCursor();
            repairer->Table()->RepairFiles(*repairer, false);
            repairer->Table()->WriteBuffers(
                {.ForceHeader = true, .ForceIndexHeader = true, .ForceBlobHeader = true});
            repairer->CloseCursor();
            ++repaired;
        }
        ASSERT_NO_THROW(reader->OpenCursor());
        const int32_t count = reader->GetTableRecordCount();
        EXPECT_EQ(reader->GetRecordCount(), count);
        // Unreported, every post took effect.
        if (!raised) {
            EXPECT_EQ(count, 2);
            EXPECT_EQ(cursortest::PositionOn(*reader, "Adams").Int("Days"), 9);
            EXPECT_THROW(cursortest::PositionOn(*reader, "Baker"), std::invalid_argument);
        }
        for (const char* name : {"Adams", "Clark"}) {
            try {
                TImage image = cursortest::PositionOn(*reader, name);
                EXPECT_EQ(image.Text("Name"), name);
                const int32_t size = reader->OpenBlob(4, image.bytes(), {});
                EXPECT_EQ(size, name[0] == 'A' ? 600 : 1500);
            } catch (const std::invalid_argument&) {
                EXPECT_TRUE(raised && name[0] == 'C');
            }
        }
    }
    // After the machine stopped: the table opens (repaired when it must be,
    // counted in repaired), holds Adams whole, and every post of Posts that
    // returned (done of them) is on the disk.
    void CheckPostsOnDisk(int32_t done, int32_t& repaired) {
        cursortest::TDatabase database(Live());
        std::unique_ptr<TDataCursor> checker = database.NewCursor("Absence", true);
        const bool sound = Opens(*checker) && checker->RepairTable(true, false, false, false, false, false);
        if (!sound) {
            checker->RepairTable(false, false, false, false, false, false);
            ++repaired;
        }
        std::unique_ptr<TDataCursor> reader = database.NewCursor("Absence");
        reader->OpenCursor();
        EXPECT_EQ(reader->GetRecordCount(), reader->GetTableRecordCount());
        const auto present = [&](std::string_view name) {
            try {
                cursortest::PositionOn(*reader, name);
                return true;
            } catch (const std::invalid_argument&) {
                return false;
            }
        };
        ASSERT_TRUE(present("Adams"));
        TImage adams = cursortest::PositionOn(*reader, "Adams");
        EXPECT_EQ(reader->OpenBlob(4, adams.bytes(), {}), 600);
        if (done >= 2) {
            EXPECT_EQ(adams.Int("Days"), 9);
        }
        // A post cut short may come back with repair, but one that returned is whole.
        if (done >= 1) {
            ASSERT_TRUE(present("Clark"));
            TImage clark = cursortest::PositionOn(*reader, "Clark");
            EXPECT_EQ(reader->OpenBlob(4, clark.bytes(), {}), 1500);
        }
        if (done >= 3) {
            EXPECT_FALSE(present("Baker"));
        }
    }
    // From the saved table, writes through a cursor of a session that
    // flushes each write, with the machine going down at step.
    void WriteUntilTheMachineStops(faults::TFaultFileSystem& faults, uint32_t step,
                                   const std::function<void(TDataCursor&)>& write) const {
        RestoreTable();
        cursortest::TDatabase database(Live());
        database.Session().SetForceBufferFlush(true);
        database.Session().SetLockRetryCount(0);
        std::unique_ptr<TDataCursor> cursor = database.NewCursor("Absence");
        cursor->OpenCursor();
        faults.Arm(cursortest::MachineDown(), step);
        try {
            write(*cursor);
        } catch (const std::exception&) {
        }
        try {
            cursor->CloseCursor(true);
        } catch (const std::exception&) {
        }
    }
    static bool Opens(TDataCursor& cursor) {
        try {
            cursor.OpenCursor();
        } catch (const EZELTRAEngineError&) {
            return false;
        }
        cursor.CloseCursor();
        return true;
    }

    ostest::TempFolder folder_;
};

TEST_F(RecordEditingFaults, AFailureAtAnyFileCallIsReportedAndLeavesAReadableTable) {
    faults::TFaultFileSystem faults;
    faults::TFileSystemScope scope(faults);
    int32_t failures = 0;
    int32_t repaired = 0;
    int32_t damaged = 0;
    for (const faults::TFault& fault : faults::EveryFileFault()) {
        uint32_t step = 0;
        faults::ForEachFaultStep(faults, fault, [&] {
            faults.Disarm();
            RestoreTable();
            bool raised = false;
            {
                cursortest::TDatabase database(Live());
                std::unique_ptr<TDataCursor> cursor = database.NewCursor("Absence");
                cursor->OpenCursor();
                faults.Arm(fault, ++step);
                int32_t done = 0;
                try {
                    Posts(*cursor, done);
                } catch (const EZELTRAEngineError&) {
                    raised = true;
                }
                const bool fired = faults.Fired();
                faults.Disarm();
                (void)fired;
                failures += raised ? 1 : 0;
                try {
                    cursor->CloseCursor(true);
                } catch (const EZELTRAEngineError&) {
                }
            }
            try {
                CheckTable(raised, repaired);
            } catch (const EZELTRAEngineError& error) {
                // A disk that keeps failing part-way leaves the write half
                // done; reading then meets the damage, which is reported.
                const bool damage = error.ErrorCode == ZELTRA_HEADERCORRUPT ||
                                    error.ErrorCode == ZELTRA_MEMOCORRUPT ||
                                    error.ErrorCode == ZELTRA_INDEXCORRUPT;
                if (fault.FailsAfter && damage)
                    ++damaged;
                else
                    ADD_FAILURE() << fault.Name << " step " << step << ": " << error.what();
            }
        });
    }
    EXPECT_GT(failures, 20);
    std::cout << failures << " failures, " << repaired << " headers repaired, " << damaged
              << " writes left half done by a failing disk\n";
}

// A post whose write fails while the caches go to disk writes them once
// more; when that succeeds the row is in the table and the post reports
// success: a caller that posted again after a reported failure would add
// the row twice. Reported failed, the row is not there.
TEST_F(RecordEditingFaults, APostReportsFailureExactlyWhenItsRowIsNotWritten) {
    faults::TFaultFileSystem faults;
    faults::TFileSystemScope scope(faults);
    for (const faults::TFault& fault : faults::EveryFileFault()) {
        // One call fails; a disk that keeps failing is the other test's.
        const bool writing = fault.Ops == faults::Op(faults::TFileOp::Write) ||
                             fault.Ops == faults::Op(faults::TFileOp::Flush);
        if (!writing || fault.FailsAfter) continue;
        for (uint32_t step = 1;; ++step) {
            SCOPED_TRACE(testing::Message() << fault.Name << " at step " << step);
            RestoreTable();
            bool raised = false;
            bool fired = false;
            {
                cursortest::TDatabase database(Live());
                std::unique_ptr<TDataCursor> cursor = database.NewCursor("Absence");
                cursor->OpenCursor();
                faults.Arm(fault, step);
                try {
                    cursortest::AppendAbsence(*cursor, "Clark", 4);
                } catch (const EZELTRAEngineError&) {
                    raised = true;
                }
                fired = faults.Fired();
                faults.Disarm();
                try {
                    cursor->CloseCursor(true);
                } catch (const EZELTRAEngineError&) {
                }
            }
            cursortest::TDatabase database(Live());
            std::unique_ptr<TDataCursor> reader = database.NewCursor("Absence");
            reader->OpenCursor();
            bool written = true;
            try {
                cursortest::PositionOn(*reader, "Clark");
            } catch (const std::invalid_argument&) {
                written = false;
            }
            EXPECT_NE(raised, written);
            if (!fired) break;
        }
    }
}

// The machine stops at each step of the posts in turn, the writes no flush
// made durable are lost, and the table then opens, verifies (or is
// repaired) and holds every row it held before, whole, and every change a
// post reported done: the session flushes each write to the disk.
TEST_F(RecordEditingFaults, ACrashAtAnyStepOfThePostsLosesNoCommittedRow) {
    faults::TFaultFileSystem faults;
    faults::TFileSystemScope scope(faults);
    int32_t done = 0;
    int32_t repaired = 0;
    const uint32_t runs = cursortest::ForEachCrashStep(
        faults,
        [&](uint32_t step) {
            done = 0;
            WriteUntilTheMachineStops(faults, step, [&](TDataCursor& cursor) { Posts(cursor, done); });
        },
        [&](uint32_t) { CheckPostsOnDisk(done, repaired); });
    EXPECT_GT(runs, 20u);
    std::cout << runs << " crashes, " << repaired << " repairs\n";
}

// A flush that fails may drop the writes it could not make durable, and the
// next one then succeeds without them: a post whose second try only flushed
// again would report a change the disk never got. Each flush of the posts
// fails so in turn, then the machine stops: every post that returned is on
// the disk, whole.
TEST_F(RecordEditingFaults, AFlushThatDroppedTheWritesIsFollowedByTheWritesAgain) {
    faults::TFaultFileSystem faults;
    faults::TFileSystemScope scope(faults);
    int32_t repaired = 0;
    uint32_t step = 0;
    const uint32_t met = faults::ForEachFaultStep(faults, faults::kFlushDropsWrites, [&] {
        faults.Disarm();
        RestoreTable();
        int32_t done = 0;
        {
            cursortest::TDatabase database(Live());
            database.Session().SetForceBufferFlush(true);
            std::unique_ptr<TDataCursor> cursor = database.NewCursor("Absence");
            cursor->OpenCursor();
            faults.Arm(faults::kFlushDropsWrites, ++step);
            try {
                Posts(*cursor, done);
            } catch (const EZELTRAEngineError&) {
            }
            cursor->CloseCursor(true);
        }
        faults.Crash();
        CheckPostsOnDisk(done, repaired);
    });
    EXPECT_GT(met, 5u);
}

// The lines of a log that end so.
int32_t LinesEndingWith(const std::vector<std::string>& lines, std::string_view ending) {
    return static_cast<int32_t>(std::count_if(
        lines.begin(), lines.end(), [&](const std::string& line) { return line.ends_with(ending); }));
}

// The rows a reader sees, walking the primary index from the start.
int32_t VisibleRows(TDataCursor& reader) {
    TImage image(reader);
    int32_t rows = 0;
    reader.SetToBegin();
    while (reader.GetNextRecord(image.data()) == 0) ++rows;
    return rows;
}

// The machine stops at each step of an insert with a BLOB value; the row is
// then there with its whole value or not at all: the write's journal puts
// back a row whose blocks never reached the disk, and repair finds nothing
// to remove.
TEST_F(RecordEditingFaults, ACrashAtAnyStepOfAnInsertWithABlobLeavesTheRowWholeOrGone) {
    faults::TFaultFileSystem faults;
    faults::TFileSystemScope scope(faults);
    int32_t kept = 0;
    int32_t removed = 0;
    const uint32_t runs = cursortest::ForEachCrashStep(
        faults,
        [&](uint32_t step) {
            WriteUntilTheMachineStops(faults, step,
                                      [](TDataCursor& cursor) { PostWithNotes(cursor, "Clark", 1500); });
        },
        [&](uint32_t) {
            cursortest::TDatabase database(Live());
            std::unique_ptr<TDataCursor> repairer = database.NewCursor("Absence", true);
            std::vector<std::string> lines;
            repairer->SetLogMessageCallback(
                {[&](void*, const std::string& line) { lines.push_back(line); }, nullptr});
            repairer->RepairTable(false, false, false, false, false, false);
            std::unique_ptr<TDataCursor> reader = database.NewCursor("Absence");
            reader->OpenCursor();
            EXPECT_EQ(reader->GetTableRecordCount(), VisibleRows(*reader));
            EXPECT_EQ(reader->OpenBlob(4, cursortest::PositionOn(*reader, "Adams").bytes(), {}), 600);
            try {
                TImage clark = cursortest::PositionOn(*reader, "Clark");
                EXPECT_EQ(reader->OpenBlob(4, clark.bytes(), {}), 1500);
                ++kept;
            } catch (const std::invalid_argument&) {
                removed += LinesEndingWith(lines, "error fixed but physical record deleted");
            }
        });
    EXPECT_GT(runs, 10u);
    EXPECT_EQ(removed, 0);
    std::cout << runs << " crashes, " << kept << " rows kept whole, " << removed << " removed by repair\n";
}

// The machine stops at each step of a delete; the table then opens, neither
// verified nor repaired, and counts exactly the rows a reader walks, also
// after the next insert: a count left one high would place every record
// number and range end past the last row. The write's journal puts a
// stopped delete back whole, so open has no count to set right.
TEST_F(RecordEditingFaults, ACrashAtAnyStepOfADeleteLeavesACountOfTheRowsThere) {
    faults::TFaultFileSystem faults;
    faults::TFileSystemScope scope(faults);
    int32_t gone = 0;
    int32_t corrected = 0;
    const uint32_t runs = cursortest::ForEachCrashStep(
        faults,
        [&](uint32_t step) {
            WriteUntilTheMachineStops(faults, step, [](TDataCursor& cursor) {
                TImage baker = cursortest::PositionOn(cursor, "Baker");
                cursor.DeleteRecord(baker.data(), true);
            });
        },
        [&](uint32_t) {
            cursortest::TDatabase database(Live());
            std::unique_ptr<TDataCursor> reader = database.NewCursor("Absence");
            std::vector<std::string> lines;
            reader->SetLogMessageCallback(
                {[&](void*, const std::string& line) { lines.push_back(line); }, nullptr});
            reader->OpenCursor();
            const int32_t rows = VisibleRows(*reader);
            EXPECT_EQ(reader->GetTableRecordCount(), rows);
            EXPECT_EQ(reader->GetRecordCount(), rows);
            EXPECT_EQ(cursortest::PositionOn(*reader, "Adams").Int("Days"), 1);
            gone += rows == 1 ? 1 : 0;
            corrected += LinesEndingWith(lines, "after an interrupted write");
            cursortest::AppendAbsence(*reader, "Davis", 3);
            EXPECT_EQ(reader->GetTableRecordCount(), rows + 1);
            EXPECT_EQ(VisibleRows(*reader), rows + 1);
        });
    EXPECT_GT(gone, 0);
    EXPECT_EQ(corrected, 0);
    std::cout << runs << " crashes, the row gone after " << gone << ", " << corrected
              << " counts set right at open\n";
}

}  // namespace
}  // namespace zeltra
