// Copying a cursor's records into another table: exactly the visible records
// in the cursor's order, with their RecordIDs and RecordHashes, the indexes
// only when asked, into another folder or the cursor's own database.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "cursor/support/cursor_fixture.h"
#include "engine/storage/files/data_file.h"
#include "engine/storage/files/index_file.h"
#include "engine/storage/filters/filter.h"
#include "engine/storage/tables/data_directory.h"
#include "engine/storage/tables/data_session.h"
#include "engine/storage/tables/data_table.h"
#include "faults/fault_file_system.h"
#include "foundation/support/raised_error.h"
#include "platform/rtl/endian.h"
#include "support/temp_folder.h"

namespace zeltra {
namespace {

// Name and RecordID of every record slot, in physical order.
std::vector<std::pair<std::string, uint32_t>> Rows(TDataCursor& cursor) {
    // The string is built up to its first zero byte, one byte past the field's offset, because the
    // byte at the offset is a flag (the hidden-field test sets it to 1 for a value). The RecordID
    // is the little-endian integer at byte 5 of the image.
    std::vector<std::pair<std::string, uint32_t>> rows;
    std::vector<uint8_t> image;
    // The first field has to be the text one. In the hidden-field test this holds for the copy
    // only, where Tag is gone and Name comes first.
    const TFieldDefinition& name = cursor.FieldDefs()[0];
    for (int32_t recordNo = 1; recordNo <= cursor.GetRecordSlotCount(); ++recordNo) {
        // A slot without a readable image adds no row, so rows[i] is slot i + 1 only while no
        // earlier slot was skipped.
        if (!cursor.ReadRecordImage(recordNo, image)) continue;
        rows.emplace_back(reinterpret_cast<const char*>(&image[name.Offset() + 1]),
                          rtl::LoadLE<uint32_t>(&image[5]));
    }
    return rows;
}

class TableCopy : public ::testing::Test {
protected:
    void SetUp() override { cursortest::StartedEngine(); }

    // Declared before database_, which takes its path: members are built in this order and
    // destroyed in reverse, so the folder outlives the database.
    ostest::TempFolder folder_;
    cursortest::TDatabase database_{folder_.Path()};
};

TEST_F(TableCopy, AFilteredCursorCopiesExactlyItsVisibleRecordsInItsOrder) {
    cursortest::CreateLeave(database_, {{"Smith", 3}, {"Jones", 5}, {"Brown", 1}, {"Green", 2}});
    std::unique_ptr<TDataCursor> cursor = database_.NewCursor("Leave");
    cursor->OpenCursor();
    // Taken in the order written: before[0] is Smith, [1] Jones, [2] Brown, [3] Green.
    const auto before = Rows(*cursor);
    // Every record but Jones (the second written).
    TFilter& filter =
        cursor->AddFilter([](std::span<const uint8_t>, int32_t recordNo) { return recordNo != 2; });
    cursor->ActivateFilter(&filter);
    ASSERT_EQ(cursor->GetRecordCount(), 3);

    // The empty folder means the cursor's own database; the third argument asks for the indexes.
    cursor->CopyTable("", "Copied", true, false);
    EXPECT_TRUE(cursor->Active());

    std::unique_ptr<TDataCursor> copy = database_.NewCursor("Copied");
    copy->OpenCursor();
    // In Name order, each with its RecordID.
    const std::vector<std::pair<std::string, uint32_t>> expected = {before[2], before[3], before[0]};
    // Rows walks the slots, not an index, so this also proves that the records were written in the
    // cursor's order: Brown, written third in the source, is in slot 1 of the copy and keeps its
    // RecordID.
    EXPECT_EQ(Rows(*copy), expected);
    EXPECT_EQ(copy->Table()->IndexFile().GetIndexDesc(0).KeyFieldNo(1), 1);
    EXPECT_EQ(copy->Table()->DataFile().GetLastRecordID(), cursor->Table()->DataFile().GetLastRecordID());
}

TEST_F(TableCopy, WithoutIndexesIntoAnotherFolderOnlyTheRecordIDIndexComes) {
    cursortest::CreateLeave(database_, {{"Smith", 3}, {"Jones", 5}});
    std::unique_ptr<TDataCursor> cursor = database_.NewCursor("Leave");
    cursor->OpenCursor();
    ostest::TempFolder otherFolder;
    // The folder is given with a trailing backslash here and without one in the second copy; both
    // have to lead to the same table.
    cursor->CopyTable(otherFolder.Path() + "\\", "Archive", false, false);

    cursortest::TDatabase other{otherFolder.Path()};
    std::unique_ptr<TDataCursor> copy = other.NewCursor("Archive");
    copy->OpenCursor();
    EXPECT_EQ(Rows(*copy).size(), 2u);
    const TIndexFile& index = copy->Table()->IndexFile();
    EXPECT_EQ(index.GetSecondaryIndexCount(), 0);
    // A key field number of -1 stands for the RecordID instead of a field.
    EXPECT_EQ(index.GetIndexDesc(0).KeyFieldNo(1), -1);
    // Closed while the next copy replaces the table, then opened again to read the new files.
    copy->CloseCursor();

    // A second copy replaces the first.
    cursortest::PostLeaveRow(*cursor, "Brown", 1);
    cursor->CopyTable(otherFolder.Path(), "Archive", false, false);
    copy->OpenCursor();
    // Two rows and the posted Brown make 3; appending to the first copy instead of replacing it
    // would give 5.
    EXPECT_EQ(Rows(*copy).size(), 3u);
}

TEST_F(TableCopy, AHiddenFieldBeforeVisibleOnesShiftsNeitherValuesNorIndexes) {
    // As a query result keeps an internal column: Tag, hidden, before Name and Days.
    TTableDesign design;
    // Without Tag the copy has to renumber: Name goes from 2 to 1 and Days from 3 to 2, in the
    // fields and in the key fields of both indexes.
    design.Fields = {cursortest::Field(1, "Tag", fieldtype::Integer),
                     cursortest::Field(2, "Name", fieldtype::String, 20),
                     cursortest::Field(3, "Days", fieldtype::Integer)};
    design.Fields[0].SetHidden(true);
    design.Indexes[kPrimaryIndexSlot] = cursortest::Index("", {2}, true);
    // Counts the secondary indexes only; the primary one has its own slot.
    design.IndexCount = 1;
    design.Indexes[1] = cursortest::Index("ByDays", {3});
    std::unique_ptr<TDataCursor> cursor = database_.NewCursor("Result", true);
    cursor->CreateTable(design, true);
    for (const auto& [name, days] : {std::pair{"Smith", 3}, std::pair{"Jones", 5}}) {
        std::vector<uint8_t> image(cursor->RecordSize(), 0);
        cursor->InitRecord(image.data());
        // Sets the field's flag byte, then copies the value behind it. Text comes without its
        // terminator, so the zero bytes already in the image must end it.
        const auto set = [&](std::size_t field, const void* value, std::size_t size) {
            image[cursor->FieldDefs()[field].Offset()] = 1;
            std::memcpy(&image[cursor->FieldDefs()[field].Offset() + 1u], value, size);
        };
        // A value unlike either row's days, so that a copy reading at the wrong offset shows up.
        const int32_t tag = 77;
        set(0, &tag, 4);
        set(1, name, std::strlen(name));
        set(2, &days, 4);
        cursor->AppendRecord(image.data(), {});
    }

    cursor->CopyTable("", "Saved", true, false);
    std::unique_ptr<TDataCursor> copy = database_.NewCursor("Saved");
    copy->OpenCursor();
    ASSERT_EQ(copy->FieldDefs().size(), 2u);
    EXPECT_EQ(copy->FieldDefs()[0].Name().view(), "Name");
    EXPECT_EQ(copy->FieldDefs()[1].FieldNumber(), 2);
    EXPECT_EQ(Rows(*copy), (std::vector<std::pair<std::string, uint32_t>>{{"Jones", 2}, {"Smith", 1}}));
    std::vector<uint8_t> image;
    ASSERT_TRUE(copy->ReadRecordImage(1, image));
    // Slot 1 of the copy is Jones, first in Name order, so its days are 5.
    EXPECT_EQ(rtl::LoadLE<int32_t>(&image[copy->FieldDefs()[1].Offset() + 1u]), 5);
    const TIndexFile& index = copy->Table()->IndexFile();
    EXPECT_EQ(index.GetIndexDesc(0).KeyFieldNo(1), 1);
    EXPECT_EQ(index.GetIndexDesc(1).KeyFieldNo(1), 2);
    copy->CloseCursor();
    copy->Exclusive = true;
    std::vector<std::string> lines;
    copy->SetLogMessageCallback({[&](void*, const std::string& line) { lines.push_back(line); }, nullptr});
    // The first argument makes this a verification only. It compares the keys with the records,
    // which the descriptors checked above cannot show.
    EXPECT_TRUE(copy->RepairTable(true, false, false, false, false, false))
        << ::testing::PrintToString(lines);
}

TEST_F(TableCopy, AFailureAtAnyFileCallLeavesTheTableOfTheTargetsNameAsItWas) {
    cursortest::CreateLeave(database_, {{"Smith", 3}, {"Jones", 5}, {"Brown", 1}});
    {
        std::unique_ptr<TDataCursor> cursor = database_.NewCursor("Leave");
        cursor->OpenCursor();
        TFilter& filter =
            cursor->AddFilter([](std::span<const uint8_t>, int32_t recordNo) { return recordNo == 1; });
        cursor->ActivateFilter(&filter);
        // The table to be replaced holds Smith alone, so a finished copy with three rows can be
        // told from it.
        cursor->CopyTable("", "Copied", true, false);
    }
    const auto bytes = [&](const char* file) {
        std::ifstream in(folder_ / file, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    faults::TFaultFileSystem faults;
    faults::TFileSystemScope scope(faults);
    int32_t failed = 0;
    faults::ForEachRecoverableFaultStep(faults, [&](const faults::TFault& fault, uint32_t step) {
        // Read again at each step, since an earlier step may have failed only after its copy was
        // in place.
        const std::string before = bytes("Copied.dat") + "|" + bytes("Copied.idx");
        {
            cursortest::TDatabase database(folder_.Path());
            std::unique_ptr<TDataCursor> cursor = database.NewCursor("Leave");
            cursor->OpenCursor();
            // Armed after the open and disarmed right after the copy, so that the fault can strike
            // only inside CopyTable, not in the cleanup or the checks.
            faults.Arm(fault, step);
            const TRaised raised = RaisedBy([&] { cursor->CopyTable("", "Copied", true, false); });
            faults.Disarm();
            // The copy raised no error, so there is no failure to check at this step.
            if (raised.Code == 0) return;
            ++failed;
        }
        // The copy built under a temporary name goes with the failure,
        // unless the failing call was its own deletion.
        const bool deleting = fault.Ops == faults::Op(faults::TFileOp::Delete);
        EXPECT_TRUE(deleting || cursortest::TemporaryTableFiles(folder_.Path()).empty())
            << fault.Name << " at " << step;
        // A failure after the copy is in place (deleting the old files'
        // backups, releasing the source's read lock) leaves the whole copy.
        const bool unchanged = bytes("Copied.dat") + "|" + bytes("Copied.idx") == before;
        std::unique_ptr<TDataCursor> reader = database_.NewCursor("Copied");
        reader->OpenCursor();
        // Either the old bytes or all three rows; a partly written table meets neither condition.
        EXPECT_TRUE(unchanged || reader->GetRecordCount() == 3) << fault.Name << " at " << step;
    });
    // Guards against a loop that passes because hardly any fault made the copy fail.
    EXPECT_GT(failed, 20);
}

TEST_F(TableCopy, IntoTheInMemoryDatabaseReplacingATableThere) {
    cursortest::CreateLeave(database_, {{"Smith", 3}, {"Jones", 5}});
    TDataDirectory& memory = database_.Session().OpenDataDirectory("Memory", "", false, false);
    std::unique_ptr<TDataCursor> cursor = database_.NewCursor("Leave");
    cursor->OpenCursor();
    cursor->CopyTable("memory", "Kept", true, false);
    cursortest::PostLeaveRow(*cursor, "Brown", 1);
    // Another letter case and a trailing backslash still name the same directory: the 3 rows read
    // below come from this second copy, as the first had 2.
    cursor->CopyTable("Memory\\", "Kept", true, false);
    {
        // Scoped so that the cursor is gone before its directory is closed.
        TDataCursor copy(memory);
        copy.SetTableName("Kept");
        copy.OpenCursor();
        EXPECT_EQ(Rows(copy).size(), 3u);
    }
    database_.Session().CloseDataDirectory(&memory);
}

TEST_F(TableCopy, ACopyNeedsAnOpenCursor) {
    cursortest::CreateLeave(database_, {{"Smith", 3}});
    std::unique_ptr<TDataCursor> cursor = database_.NewCursor("Leave");
    EXPECT_EQ(RaisedBy([&] { cursor->CopyTable("", "Copied", true, false); }).Code, ZELTRA_OSEBADF);
}

}  // namespace
}  // namespace zeltra
