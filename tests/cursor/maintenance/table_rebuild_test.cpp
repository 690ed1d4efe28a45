// Optimising a table: every live record is rebuilt in index order with its
// RecordID and RecordHash, deleted slots vanish, the counters stay, the
// previous files are kept as backups; and a failure at any file call leaves
// the source's files byte for byte as they were, under their own names.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "cursor/support/crash_steps.h"
#include "cursor/support/cursor_fixture.h"
#include "engine/foundation/core/data_engine.h"
#include "engine/foundation/core/engine_error.h"
#include "engine/storage/files/data_file.h"
#include "engine/storage/files/record.h"
#include "engine/storage/tables/data_table.h"
#include "faults/fault_file_system.h"
#include "foundation/support/raised_error.h"
#include "platform/rtl/endian.h"
#include "support/temp_folder.h"

namespace zeltra {
namespace {

namespace fs = std::filesystem;

// What a record slot holds: its status, its RecordID, its RecordHash and its Name.
struct TSlot {
    uint8_t Status = 0;
    uint32_t RecordID = 0;
    std::string Hash;
    std::string Name;
    // The comparison takes in all four members, so a test that compares slots requires a rebuilt
    // record to keep its RecordID and RecordHash, not just its name.
    friend bool operator==(const TSlot&, const TSlot&) = default;
};

// Returns one entry for each physical slot, so record n stands at index n - 1. The result of the
// read is not checked, and a deleted slot therefore still takes its place in the list.
std::vector<TSlot> Slots(TDataCursor& cursor) {
    std::vector<TSlot> slots;
    std::vector<uint8_t> image;
    const TFieldDefinition& name = cursor.FieldDefs()[0];
    for (int32_t recordNo = 1; recordNo <= cursor.GetRecordSlotCount(); ++recordNo) {
        cursor.ReadRecordImage(recordNo, image);
        // Byte 0 of the image is the status, bytes 5 to 8 the RecordID in little-endian order and
        // bytes 9 to 24 the RecordHash. The name's text starts one byte after the field's offset
        // and is read up to its terminating zero.
        slots.push_back({image[0], rtl::LoadLE<uint32_t>(&image[5]), std::string(&image[9], &image[25]),
                         std::string(reinterpret_cast<const char*>(&image[name.Offset() + 1]))});
    }
    return slots;
}

// Deletes a Leave row as a delete does: its key, then the record.
void DeleteLeaveRow(TDataCursor& cursor, int32_t recordNo) {
    // The image is read before the lock is taken: a failed ASSERT returns from the function at
    // once, and would otherwise leave the table locked. The image also supplies the key, so it has
    // to be read before the record is purged.
    TDataTable& table = *cursor.Table();
    std::vector<uint8_t> image;
    ASSERT_TRUE(cursor.ReadRecordImage(recordNo, image));
    table.WriteLock();
    TKeyBuffer key{};
    cursor.BuildKey(image.data(), key.data());
    cursor.DeleteKey(key.data());
    cursor.PurgeRecord(recordNo, image);
    // The changes are written out while the write lock is still held, so the key and the record
    // are both in the files before the lock goes.
    table.WriteBuffers({});
    table.WriteUnlock();
}

// A row of Notes (Title, a string, and Body, a memo) written as a post
// writes it: the BLOB value, the record, its primary key.
void PostNote(TDataCursor& cursor, std::string_view title, std::string_view body) {
    // The caller must pass a title that fits the field, as the copy below does not check its
    // length. Two images are in play: edited holds the row as typed, with its open BLOB, and
    // posted is the copy that becomes the record.
    TDataTable& table = *cursor.Table();
    TDataFile& data = table.DataFile();
    const TFieldDefinition& titleField = cursor.FieldDefs()[0];
    table.WriteLock();
    // Starting from zeros leaves a zero after a title shorter than its field, which is where Rows
    // stops reading it.
    std::vector<uint8_t> edited(data.GetRecordSize(), 0);
    // The field's first byte is a flag, set to 1 here; the text follows it, at the offset the
    // readers above and below use.
    edited[titleField.Offset()] = 1;
    std::copy(title.begin(), title.end(), edited.begin() + titleField.Offset() + 1);
    cursor.OpenBlob(2, edited, {.Mode = TBlobMode::ReadWrite});
    cursor.PutBlob(2, edited, true, 0, {reinterpret_cast<const uint8_t*>(body.data()), body.size()});
    TRecord* slot = nullptr;
    data.TakeFreeRecord(nullptr, slot);
    const int32_t recordNo = slot->UnitNumber();
    std::vector<uint8_t> posted = edited;
    // The slot's present data is needed for the BLOB references, so its buffer is released only
    // after this call and fetched again by number once the BLOBs are written.
    cursor.CopyBlobReferences({slot->Data(), static_cast<std::size_t>(slot->Size())}, posted, true);
    data.ReleaseRecordBuffer(slot);
    // The record number goes into bytes 1 to 4 of the posted image, little-endian.
    rtl::StoreLE<int32_t>(&posted[1], recordNo);
    TKeyBuffer key{};
    cursor.BuildKey(posted.data(), key.data());
    cursor.InsertKey(key.data(), recordNo);
    cursor.WritePostedBlobs(TBlobPost::Append, posted);
    TRecord* record = nullptr;
    data.GetRecordBuffer(nullptr, recordNo, false, TReadDirection::None, record);
    record->SetData(posted.data());
    // Status and RecordID are set after SetData because the posted image still has zeros in their
    // place. The hash comes last, calculated from the record's own data once that is filled in.
    record->SetStatus(TRecord::kActive);
    record->PutFreeLink(0);
    record->SetRecordID(data.NextRecordID());
    record->SetRecordHash(data.CalcRecordHash({record->Data(), static_cast<std::size_t>(record->Size())}));
    data.ReleaseRecordBuffer(record);
    // This frees what the edited image holds, not the posted one, whose BLOB now belongs to the
    // record.
    cursor.FreeRecordBlobs(edited, true);
    data.IncRecordCount();
    table.WriteBuffers({});
    table.WriteUnlock();
}

// Notes: Title, a string and the unique primary key, and Body, a memo in small blocks.
TTableDesign NotesDesign() {
    TTableDesign design;
    design.Fields = {cursortest::Field(1, "Title", fieldtype::String, 20),
                     cursortest::Field(2, "Body", fieldtype::Blob, 0, fieldsubtype::Memo)};
    design.Indexes[kPrimaryIndexSlot] = cursortest::Index("", {1}, true);
    // With blocks this small, the 1000-character and 300-character bodies of the tests are far
    // longer than a single block, while "short" is not.
    design.Options.BlobBlockSize = 64;
    return design;
}

// The Body of every record slot, in physical order.
std::vector<std::string> Bodies(TDataCursor& cursor) {
    // Like Slots, this puts record n at index n - 1, so a test can check values and physical order
    // in one comparison.
    std::vector<std::string> bodies;
    for (int32_t recordNo = 1; recordNo <= cursor.GetRecordSlotCount(); ++recordNo)
        bodies.push_back(cursortest::BlobValue(cursor, recordNo, 2));
    return bodies;
}

class TableRebuild : public ::testing::Test {
protected:
    void SetUp() override { cursortest::StartedEngine(); }

    // Reads through the standard library. A file that is missing gives an empty string, the same
    // as an empty file, so a test that cares about the difference asks Exists.
    std::string Bytes(const std::string& file) const {
        std::ifstream in(folder_ / file, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    bool Exists(const std::string& file) const { return fs::exists(folder_ / file); }

    // The folder is declared before the database because members are built in this order and
    // destroyed in reverse: the database needs the path and must be gone before its folder.
    ostest::TempFolder folder_;
    cursortest::TDatabase database_{folder_.Path()};
};

TEST_F(TableRebuild, OptimiseKeepsIdentitiesAndCountersAndDropsDeletedSlots) {
    cursortest::CreateLeave(database_, {{"Smith", 3}, {"Jones", 5}, {"Brown", 1}, {"Green", 2}});
    std::unique_ptr<TDataCursor> cursor = database_.NewCursor("Leave", true);
    cursor->OpenCursor();
    DeleteLeaveRow(*cursor, 2);
    TDataFile& data = cursor->Table()->DataFile();
    // 41 has nothing to do with the number of rows, so a rebuild that counted records instead of
    // carrying the counter over would be caught at the end.
    data.SetLastAutoIncValue(41);
    cursor->Table()->WriteBuffers({});
    const std::vector<TSlot> before = Slots(*cursor);
    const uint32_t lastRecordID = data.GetLastRecordID();
    // OptimizeTable refuses an open cursor. Closing first also means the bytes saved next are
    // those the backup has to match.
    cursor->CloseCursor();
    const std::string dataBefore = Bytes("Leave.dat");

    std::vector<int32_t> reports;
    cursor->SetProgressCallback({[&](void*, int32_t percent) { reports.push_back(percent); }, nullptr});
    // The rebuilt records are no new inserts: no trigger sees them.
    int32_t triggers = 0;
    // The hook belongs to the engine, not to this cursor, and captures a local variable by
    // reference, so it is cleared again right after the rebuild.
    GetDataEngine().SetTriggerHook([&](uint8_t, const TRecordEvent&) { ++triggers; });
    // The empty index name selects the primary index and the first false keeps the backups. The
    // result is the number of records written: four rows less the deleted one.
    EXPECT_EQ(cursor->OptimizeTable("", false, false), 3);
    GetDataEngine().SetTriggerHook({});
    EXPECT_EQ(triggers, 0);
    EXPECT_EQ(reports.back(), 100);
    EXPECT_EQ(std::count(reports.begin(), reports.end(), 100), 1);
    EXPECT_FALSE(cursor->Active());

    // The previous files stay as backups.
    EXPECT_EQ(Bytes("Leave.dbk"), dataBefore);
    EXPECT_TRUE(Exists("Leave.ibk"));

    cursor->OpenCursor();
    const std::vector<TSlot> after = Slots(*cursor);
    // In the primary index's order: Brown, Green, Smith; the deleted Jones is gone.
    ASSERT_EQ(after.size(), 3u);
    // The source slots were Smith, the deleted Jones, Brown and Green, so Brown comes from index
    // 2, Green from 3 and Smith from 0.
    EXPECT_EQ(after[0], before[2]);
    EXPECT_EQ(after[1], before[3]);
    EXPECT_EQ(after[2], before[0]);
    EXPECT_EQ(cursor->GetRecordCount(), 3);
    EXPECT_EQ(cursor->Table()->DataFile().GetLastRecordID(), lastRecordID);
    EXPECT_EQ(cursor->Table()->DataFile().GetLastAutoIncValue(), 41u);
    // The first key of the new primary index must point at record 1, since the records now lie in
    // that index's order.
    cursor->GotoFirstIndexPosition();
    EXPECT_EQ(cursor->GetCurrentRecordNo(), 1);
}

TEST_F(TableRebuild, ARecordItsIndexLostIsWrittenAfterThoseTheIndexReaches) {
    cursortest::CreateLeave(database_, {{"Smith", 3}, {"Jones", 5}, {"Brown", 1}});
    std::unique_ptr<TDataCursor> cursor = database_.NewCursor("Leave", true);
    cursor->OpenCursor();
    // Brown's primary key goes; the record stays.
    std::vector<uint8_t> image;
    ASSERT_TRUE(cursor->ReadRecordImage(3, image));
    TDataTable& table = *cursor->Table();
    table.WriteLock();
    TKeyBuffer key{};
    cursor->BuildKey(image.data(), key.data());
    // Unlike DeleteLeaveRow, this does not purge the record, so the slot stays live while no
    // primary key leads to it.
    cursor->DeleteKey(key.data());
    table.WriteBuffers({});
    table.WriteUnlock();
    const std::vector<TSlot> before = Slots(*cursor);
    cursor->CloseCursor();

    EXPECT_EQ(cursor->OptimizeTable("", true, false), 3);
    cursor->OpenCursor();
    // The index reaches Jones, then Smith. Brown would sort first by name but comes last, because
    // only a pass over the remaining records can find it.
    EXPECT_EQ(Slots(*cursor), (std::vector<TSlot>{before[1], before[0], before[2]}));
}

TEST_F(TableRebuild, OptimiseCopiesEveryBlobValueIntoTheNewBlobFile) {
    std::unique_ptr<TDataCursor> cursor = database_.NewCursor("Notes", true);
    TTableDesign design = NotesDesign();
    cursor->CreateTable(design, true);
    const std::string longBody(1000, 'b');
    PostNote(*cursor, "Zeta", "short");
    PostNote(*cursor, "Alpha", longBody);
    PostNote(*cursor, "Mid", "");
    cursor->CloseCursor();

    EXPECT_EQ(cursor->OptimizeTable("", true, false), 3);
    EXPECT_FALSE(Exists("Notes.bbk"));
    cursor->OpenCursor();
    // The titles sort as Alpha, Mid, Zeta, so the long body comes first, the empty one next and
    // "short" last. The empty value must come through as empty and not take a neighbour's text.
    EXPECT_EQ(Bodies(*cursor), (std::vector<std::string>{longBody, "", "short"}));
}

TEST_F(TableRebuild, AnEmptyTableOptimisesToAnEmptyTableReportingOnce) {
    cursortest::CreateLeave(database_, {});
    std::unique_ptr<TDataCursor> cursor = database_.NewCursor("Leave", true);
    std::vector<int32_t> reports;
    cursor->SetProgressCallback({[&](void*, int32_t percent) { reports.push_back(percent); }, nullptr});
    EXPECT_EQ(cursor->OptimizeTable("", true, false), 0);
    // Comparing the whole list demands exactly one report, even though there are no records from
    // which to work out a percentage.
    EXPECT_EQ(reports, std::vector<int32_t>{100});
    // Without backup nothing of the previous files is left.
    EXPECT_FALSE(Exists("Leave.dbk"));
    EXPECT_FALSE(Exists("Leave.ibk"));
    cursor->OpenCursor();
    EXPECT_EQ(cursor->GetRecordCount(), 0);
}

TEST_F(TableRebuild, ASecondOptimiseReplacesTheBackups) {
    cursortest::CreateLeave(database_, {{"Smith", 3}});
    std::unique_ptr<TDataCursor> cursor = database_.NewCursor("Leave", true);
    cursor->OptimizeTable("", false, false);
    // The second run's source is the first run's result, so the backup must now equal these bytes
    // and no longer the table as created.
    const std::string firstRebuild = Bytes("Leave.dat");
    cursor->OptimizeTable("", false, false);
    EXPECT_EQ(Bytes("Leave.dbk"), firstRebuild);
}

TEST_F(TableRebuild, OptimiseNeedsAClosedExclusiveWritableCursorAndTheTableAlone) {
    cursortest::CreateLeave(database_, {{"Smith", 3}});
    std::unique_ptr<TDataCursor> cursor = database_.NewCursor("Leave", true);
    cursor->OpenCursor();
    EXPECT_EQ(RaisedBy([&] { cursor->OptimizeTable("", false, false); }).Code, ZELTRA_TABLEOPEN);
    cursor->CloseCursor();

    std::unique_ptr<TDataCursor> shared = database_.NewCursor("Leave");
    EXPECT_EQ(RaisedBy([&] { shared->OptimizeTable("", false, false); }).Code, ZELTRA_NEEDEXCLACCESS);
    // Exclusive is set along with ReadOnly so that the request gets past the check for exclusive
    // access and is refused for being read-only.
    shared->ReadOnly = true;
    shared->Exclusive = true;
    EXPECT_EQ(RaisedBy([&] { shared->OptimizeTable("", false, false); }).Code, ZELTRA_OSEACCES);

    std::unique_ptr<TDataCursor> other = database_.NewCursor("Leave");
    other->OpenCursor();
    // Only a failure is required here; the test does not fix which code a table in use elsewhere
    // raises.
    EXPECT_NE(RaisedBy([&] { cursor->OptimizeTable("", false, false); }).Code, 0);
    other->CloseCursor();
    EXPECT_EQ(RaisedBy([&] { cursor->OptimizeTable("NoSuchIndex", false, false); }).Code,
              ZELTRA_INVALIDINDEXNAME);
    EXPECT_FALSE(cursor->Active());
}

TEST_F(TableRebuild, AFailureAtAnyFileCallLeavesTheSourceAsItWas) {
    cursortest::CreateLeave(database_, {{"Smith", 3}, {"Jones", 5}, {"Brown", 1}});
    faults::TFaultFileSystem faults;
    faults::TFileSystemScope scope(faults);
    int32_t failed = 0;
    faults::ForEachRecoverableFaultStep(faults, [&](const faults::TFault& fault, uint32_t step) {
        // The bytes are read anew for each step, because a run in which the optimise succeeds
        // leaves a rebuilt table that the next run starts from.
        const std::string dataBefore = Bytes("Leave.dat");
        const std::string indexBefore = Bytes("Leave.idx");
        {
            // The database and cursor live in this inner block, so they are destroyed before the
            // files are compared and the reader opens the table.
            cursortest::TDatabase database(folder_.Path());
            std::unique_ptr<TDataCursor> cursor = database.NewCursor("Leave", true);
            // The fault is armed only around the optimise, so neither the set-up nor the checks
            // can trip it.
            faults.Arm(fault, step);
            const TRaised raised = RaisedBy([&] { cursor->OptimizeTable("", true, false); });
            faults.Disarm();
            // No error means the fault did not stop this run, so there is no failure to examine.
            if (raised.Code == 0) return;
            ++failed;
            EXPECT_FALSE(cursor->Active()) << fault.Name << " at " << step;
        }
        // Only the deletion of the backups comes after the rebuilt files
        // are in place; the table then holds the rebuilt records.
        const bool sourceInPlace = Bytes("Leave.dat") == dataBefore && Bytes("Leave.idx") == indexBefore;
        const bool deleting = fault.Ops == faults::Op(faults::TFileOp::Delete);
        EXPECT_TRUE(sourceInPlace || deleting) << fault.Name << " at " << step;
        EXPECT_TRUE(deleting || cursortest::TemporaryTableFiles(folder_.Path()).empty())
            << fault.Name << " at " << step;
        std::unique_ptr<TDataCursor> reader = database_.NewCursor("Leave");
        reader->OpenCursor();
        EXPECT_EQ(reader->GetRecordCount(), 3) << fault.Name << " at " << step;
    });
    // Guards against a loop that passes without testing anything because hardly any fault made the
    // optimise fail.
    EXPECT_GT(failed, 20);
}

// Notes with three rows, its files saved aside; each run starts from them.
class TableRebuildCrash : public TableRebuild {
protected:
    void SetUp() override {
        TableRebuild::SetUp();
        std::unique_ptr<TDataCursor> cursor = database_.NewCursor("Notes", true);
        TTableDesign design = NotesDesign();
        cursor->CreateTable(design, true);
        PostNote(*cursor, "Zeta", "short");
        PostNote(*cursor, "Alpha", std::string(300, 'a'));
        PostNote(*cursor, "Mid", "m");
        cursor->CloseCursor();
        fs::create_directory(saved_.Path() + "/live");
        for (const char* extension : {".dat", ".idx", ".blb"})
            fs::copy_file(folder_ / ("Notes" + std::string(extension)), Saved(extension));
    }
    std::string Saved(const char* extension) const { return saved_.Path() + "/Notes" + extension; }
    std::string Live() const { return saved_.Path() + "/live"; }
    // Removing the whole folder also clears backups and half-moved files of the previous run,
    // which would otherwise change what the next crash leaves behind.
    void StartFromSaved() const {
        fs::remove_all(Live());
        fs::create_directory(Live());
        for (const char* extension : {".dat", ".idx", ".blb"})
            fs::copy_file(Saved(extension), Live() + "/Notes" + extension);
    }

    // Every row as Title=Body, in title order.
    static std::vector<std::string> Rows(TDataCursor& cursor) {
        std::vector<std::string> rows;
        std::vector<uint8_t> image;
        const TFieldDefinition& title = cursor.FieldDefs()[0];
        for (int32_t recordNo = 1; recordNo <= cursor.GetRecordSlotCount(); ++recordNo) {
            // A slot whose image cannot be read as a record is passed over, where Slots would list
            // it.
            if (!cursor.ReadRecordImage(recordNo, image)) continue;
            rows.push_back(std::string(reinterpret_cast<const char*>(&image[title.Offset() + 1])) + "=" +
                           cursortest::BlobValue(cursor, recordNo, 2));
        }
        // A crash may leave the rows in source order (Zeta, Alpha, Mid) or in rebuilt order
        // (Alpha, Mid, Zeta); sorting makes the expected list the same for both.
        std::sort(rows.begin(), rows.end());
        return rows;
    }

    // What the disk holds after the crash, as a user finds it: the table
    // opens plainly, also when the crash came in the middle of moving the
    // files, verification passes or repair mends it, and every row is there.
    void ExpectEveryRow(uint32_t step) {
        cursortest::TDatabase database(Live());
        std::unique_ptr<TDataCursor> cursor = database.NewCursor("Notes", true);
        // An engine error becomes a failure that names the step, and FAIL leaves the function, so
        // no repair is tried on a table that does not open.
        try {
            cursor->OpenCursor();
            cursor->CloseCursor();
        } catch (const EZELTRAEngineError& error) {
            FAIL() << "step " << step << ": " << error.what();
        }
        // The first call, with true, only verifies; if it reports a fault, the second repairs. The
        // repair's own result is not checked: the comparison of rows below decides.
        if (!cursor->RepairTable(true, false, false, false, false, false)) {
            cursor->RepairTable(false, false, false, false, false, false);
            ++repaired_;
        }
        cursor->OpenCursor();
        EXPECT_EQ(Rows(*cursor),
                  (std::vector<std::string>{"Alpha=" + std::string(300, 'a'), "Mid=m", "Zeta=short"}))
            << "step " << step;
        cursor->CloseCursor();
    }

    ostest::TempFolder saved_;
    int32_t repaired_ = 0;
};

TEST_F(TableRebuildCrash, ACrashAtAnyStepOfAnOptimiseLosesNoRow) {
    faults::TFaultFileSystem faults;
    faults::TFileSystemScope scope(faults);
    // Both settings are run because they differ in what happens to the previous files, and so in
    // the steps at which a crash can fall.
    for (const bool noBackup : {true, false}) {
        SCOPED_TRACE(noBackup ? "without backup" : "with backup");
        const uint32_t runs = cursortest::ForEachCrashStep(
            faults,
            [&](uint32_t step) {
                // Each run begins with the same three files, so a step number does not depend on
                // what an earlier crash left.
                StartFromSaved();
                cursortest::TDatabase database(Live());
                // A lock the dead disk refuses is not waited for.
                database.Session().SetLockRetryCount(0);
                std::unique_ptr<TDataCursor> cursor = database.NewCursor("Notes", true);
                faults.Arm(cursortest::MachineDown(), step);
                (void)RaisedBy([&] { cursor->OptimizeTable("", noBackup, false); });
            },
            [&](uint32_t step) { ExpectEveryRow(step); });
        // Makes sure the crash was tried at more than 50 steps for each setting, so the test
        // cannot pass on a few early ones.
        EXPECT_GT(runs, 50u);
    }
    std::cout << repaired_ << " repairs\n";
}

}  // namespace
}  // namespace zeltra
