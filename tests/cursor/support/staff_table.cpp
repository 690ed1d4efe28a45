/*
 * Defines the table and writes its rows one storage step at a time: slot, record bytes, hash,
 * record count and a key in each index. Posting and deleting run through one helper that holds the
 * write lock, writes the buffers and puts the writer's active index back. Both go through the same
 * list of index slots and build their keys from a full record image, so a deletion arrives at the
 * keys the post inserted.
 */
#include "cursor/support/staff_table.h"

#include <cstring>
#include <vector>

#include "engine/storage/files/record.h"
#include "engine/storage/tables/data_table.h"
#include "platform/rtl/endian.h"

namespace zeltra::cursortest {
namespace {

// Has to name every index StaffDesign defines: one left out would get no key on a post and keep a
// stale one after a deletion.
constexpr uint8_t kIndexSlots[] = {kPrimaryIndexSlot, kByDept, kByNameDown};

// Runs Change under the write lock with the writer's active index given back after it.
template <typename Change>
void UnderWriteLock(TDataCursor& writer, Change&& change) {
    TDataTable& table = *writer.Table();
    // Change loads one index after another into the writer, so the active one is noted first.
    const uint8_t active = writer.ActiveIndex();
    table.WriteLock();
    try {
        change(table);
        table.WriteBuffers({});
    } catch (...) {
        // A failure takes the same way out as success: the index is reloaded while the lock is
        // still held, and only then is the lock given up and the error passed on.
        writer.LoadIndexInfo(active);
        table.WriteUnlock();
        throw;
    }
    writer.LoadIndexInfo(active);
    table.WriteUnlock();
}

// An empty text is stored as NULL. With the field at offset 40, "Ann" sets byte 40 to 1 and fills
// 41 to 43; no terminator is written, so the caller's image must be zeroed beforehand.
void PutText(uint8_t* record, const TFieldDefinition& def, std::string_view text) {
    record[def.Offset()] = text.empty() ? 0 : 1;
    std::memcpy(record + def.Offset() + 1, text.data(), text.size());
}

// Stops at the first zero or at the field's full size, so a text that fills its field needs no
// terminator.
std::string TextOf(const uint8_t* record, const TFieldDefinition& def) {
    const auto* text = reinterpret_cast<const char*>(record + def.Offset() + 1);
    return std::string(text, strnlen(text, def.StorageSize()));
}

}  // namespace

TTableDesign StaffDesign(int32_t indexPageSize) {
    TTableDesign design;
    design.Options.IndexPageSize = indexPageSize;
    design.Fields = {Field(1, "Seq", fieldtype::Integer), Field(2, "Name", fieldtype::String, 60),
                     Field(3, "Dept", fieldtype::String, 20)};
    design.Indexes[kPrimaryIndexSlot] = Index("", {1}, true);
    design.Indexes[kByDept] = Index("ByDept", {3});
    TIndexDescriptor byName = Index("ByNameDown", {2});
    byName.SetDescending(true);
    byName.SetFieldDescending(1, true);
    design.Indexes[kByNameDown] = byName;
    // Counts the secondary indexes alone; the primary one is set above but not included.
    design.IndexCount = 2;
    return design;
}

void CreateStaff(TDatabase& database, int32_t indexPageSize) {
    std::unique_ptr<TDataCursor> cursor = database.NewCursor("Staff", true);
    TTableDesign design = StaffDesign(indexPageSize);
    cursor->CreateTable(design, false);
}

int32_t PostStaffRow(TDataCursor& writer, const TStaffRow& row) {
    int32_t recordNo = 0;
    UnderWriteLock(writer, [&](TDataTable& table) {
        TDataFile& file = table.DataFile();
        TRecord* record = nullptr;
        file.TakeFreeRecord(nullptr, record);
        std::vector<uint8_t> image(file.GetRecordSize(), 0);
        const auto fields = writer.FieldDefs();
        image[fields[0].Offset()] = 1;
        rtl::StoreLE<int32_t>(&image[fields[0].Offset() + 1], row.Seq);
        PutText(image.data(), fields[1], row.Name);
        PutText(image.data(), fields[2], row.Dept);
        record->SetData(image.data());
        record->SetRecordID(file.NextRecordID());
        // The hash is taken over the record's bytes, so it comes after the data and the RecordID
        // are in place.
        record->SetRecordHash(
            file.CalcRecordHash({record->Data(), static_cast<std::size_t>(record->Size())}));
        file.IncRecordCount();
        recordNo = record->UnitNumber();
        // Copies the finished record back, now with what the setters wrote, because the keys are
        // built from this image after the buffer has been released.
        std::copy_n(record->Data(), image.size(), image.begin());
        file.ReleaseRecordBuffer(record);
        for (const uint8_t slot : kIndexSlots) {
            // BuildKey and InsertKey work on the active index, so each slot is loaded before its
            // key is made.
            writer.LoadIndexInfo(slot);
            TKeyBuffer key{};
            writer.BuildKey(image.data(), key.data());
            writer.InsertKey(key.data(), recordNo);
        }
    });
    return recordNo;
}

void DeleteStaffRow(TDataCursor& writer, int32_t recordNo) {
    UnderWriteLock(writer, [&](TDataTable& table) {
        TDataFile& file = table.DataFile();
        TRecord* record = nullptr;
        file.GetRecordBuffer(nullptr, recordNo, false, TReadDirection::Forward, record);
        // The copy keeps the row's values for all three keys, which go before the slot is chained
        // as free.
        std::vector<uint8_t> image(record->Data(), record->Data() + record->Size());
        for (const uint8_t slot : kIndexSlots) {
            writer.LoadIndexInfo(slot);
            TKeyBuffer key{};
            writer.BuildKey(image.data(), key.data());
            writer.DeleteKey(key.data());
        }
        file.ChainFreeRecord(*record);
        file.ReleaseRecordBuffer(record);
        file.DecRecordCount();
    });
}

// The null flags are not looked at: a Dept posted empty has only zeros behind its flag and reads
// as "" again, so the result equals the row that was posted.
TStaffRow StaffRowOf(const TDataCursor& cursor, const uint8_t* record) {
    const auto fields = cursor.FieldDefs();
    return {rtl::LoadLE<int32_t>(record + fields[0].Offset() + 1), TextOf(record, fields[1]),
            TextOf(record, fields[2])};
}

}  // namespace zeltra::cursortest
