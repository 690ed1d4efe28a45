// What an append reads of the data file: only the slot it writes. The
// cursor stands on the written record from the image it put there, and
// reads its current record again only when the append is refused, under
// the write's locks, as the files hold it then. Of the table's journal, an
// append outside a transaction reads the first bytes once, when the write
// lock is taken: nobody else writes the journal while that lock is held, so
// the commit under it goes by that look for a stopped commit to put back
// and for a clear to flush. Of the index file, an append that follows one of
// the same process reads the header alone: the pages its journal saves are
// those the append before read or wrote, as the cache kept them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "cursor/support/cursor_fixture.h"
#include "cursor/support/editing_fixture.h"
#include "cursor/support/watched_leave.h"
#include "engine/foundation/core/engine_error.h"
#include "engine/storage/files/data_file.h"
#include "engine/storage/tables/commit_journal.h"
#include "engine/storage/tables/data_table.h"
#include "faults/fault_file_system.h"
#include "support/temp_folder.h"

namespace zeltra {
namespace {

using cursortest::TImage;

class WrittenRecordReads : public ::testing::Test {
protected:
    void SetUp() override {
        cursortest::StartedEngine();
        TTableDesign design = cursortest::AbsenceDesign();
        database_.NewCursor("Absence", true)->CreateTable(design, false);
        cursor_ = Open();
    }
    // In physical order, which positions on a written record without a search.
    std::unique_ptr<TDataCursor> Open() {
        std::unique_ptr<TDataCursor> cursor = database_.NewCursor("Absence");
        cursor->OpenCursor();
        cursor->SwitchIndex(kPhysicalOrder);
        return cursor;
    }
    static void Append(TDataCursor& cursor, const std::string& name, int32_t days) {
        TImage image(cursor);
        cursor.InitRecord(image.data());
        image.SetText("Name", name);
        image.SetInt("Days", days);
        cursor.AppendRecord(image.data(), {});
    }
    int64_t DataRequests() const { return cursor_->Table()->DataFile().UnitRequests(); }
    TImage Current() const {
        TImage image(*cursor_);
        std::copy_n(cursor_->RecordBuffer().data(), cursor_->RecordSize(), image.data());
        return image;
    }

    ostest::TempFolder folder_;
    cursortest::TDatabase database_{folder_.Path()};
    std::unique_ptr<TDataCursor> cursor_;
};

TEST_F(WrittenRecordReads, AnAppendAsksTheDataFileOnlyForTheSlotItWrites) {
    for (const bool inTransaction : {false, true}) {
        SCOPED_TRACE(inTransaction ? "in a transaction" : "alone");
        const std::string prefix = inTransaction ? "T" : "A";
        if (inTransaction) database_.Database().StartTransaction({"Absence"});
        for (int32_t n = 1; n <= 20; ++n) {
            const int64_t before = DataRequests();
            Append(*cursor_, prefix + std::to_string(n), n);
            EXPECT_EQ(DataRequests() - before, 1) << "row " << n;
            // The cursor stands on the record as the file holds it.
            EXPECT_EQ(Current().Text("Name"), prefix + std::to_string(n));
            EXPECT_EQ(Current().Int("Days"), n);
        }
        if (inTransaction) database_.Database().CommitTransaction(true, true);
    }
    std::unique_ptr<TDataCursor> reader = Open();
    EXPECT_EQ(reader->GetRecordCount(), 40);
}

TEST_F(WrittenRecordReads, ARefusedAppendLeavesTheCursorOnItsRecordAsChangedMeanwhile) {
    Append(*cursor_, "Adams", 3);
    // Another cursor changes the record this one stands on.
    std::unique_ptr<TDataCursor> other = database_.NewCursor("Absence");
    other->OpenCursor();
    TImage adams = cursortest::PositionOn(*other, "Adams");
    ASSERT_EQ(other->GetCurrentRecord(adams.data(), true), 0);
    adams.SetInt("Days", 9);
    other->ModifyRecord(adams.data(), {});
    EXPECT_EQ(Current().Int("Days"), 3);

    int32_t refused = 0;
    try {
        Append(*cursor_, "Adams", 5);
    } catch (const EZELTRAEngineError& error) {
        refused = error.ErrorCode;
    }
    EXPECT_EQ(refused, ZELTRA_KEYVIOL);
    EXPECT_EQ(Current().Text("Name"), "Adams");
    EXPECT_EQ(Current().Int("Days"), 9);
}

TEST(AppendJournalReads, EachWriterOfTwoTakingTurnsReadsTheJournalOnceAnAppend) {
    cursortest::TWatchedLeave leave({{"Smith", 3}});
    faults::TFaultFileSystem& files = leave.Files();
    // Two sessions with a lock file each, as two processes: each append
    // finds the other's before it.
    const cursortest::TDatabase first(leave.Folder().Path()), second(leave.Folder().Path());
    std::unique_ptr<TDataCursor> writers[] = {first.NewCursor("Leave"), second.NewCursor("Leave")};
    for (const std::unique_ptr<TDataCursor>& writer : writers) writer->OpenCursor();
    const std::string journal = "Leave" + std::string(TCommitJournal::kExtension);
    for (int32_t n = 0; n < 4; ++n) {
        TDataCursor& writer = *writers[n % 2];
        const uint32_t before = files.ReadsOf(journal);
        std::vector<uint8_t> record = cursortest::LeaveRecord(writer, "Row" + std::to_string(n), n);
        writer.AppendRecord(record.data(), {});
        EXPECT_EQ(files.ReadsOf(journal) - before, 1u) << "append " << n;
    }
    writers[0]->Refresh();
    EXPECT_EQ(writers[0]->GetRecordCount(), 5);
}

TEST(AppendJournalReads, AnAppendAfterOneOfTheSameProcessReadsOnlyTheIndexHeader) {
    const ostest::TempFolder folder;
    {
        const cursortest::TDatabase maker(folder.Path());
        TTableDesign design = cursortest::LeaveDesign();
        design.Indexes[1] = cursortest::Index("ByDays", {2});
        design.Indexes[2] = cursortest::Index("ByDaysAndName", {2, 1});
        design.IndexCount = 2;
        maker.NewCursor("Leave", true)->CreateTable(design, false);
    }
    faults::TFaultFileSystem files;
    const faults::TFileSystemScope scope(files);
    const cursortest::TDatabase database(folder.Path());
    std::unique_ptr<TDataCursor> writer = database.NewCursor("Leave");
    writer->OpenCursor();
    for (int32_t n = 0; n < 4; ++n) {
        const uint32_t before = files.ReadsOf("Leave.idx");
        std::vector<uint8_t> record = cursortest::LeaveRecord(*writer, "Row" + std::to_string(n), n);
        writer->AppendRecord(record.data(), {});
        if (n > 0) {
            EXPECT_EQ(files.ReadsOf("Leave.idx") - before, 1u) << "append " << n;
        }
    }
    EXPECT_EQ(writer->GetRecordCount(), 4);
}

}  // namespace
}  // namespace zeltra
