/*
 * Makes small Leave and Notes tables and changes their rows the way a cursor would. AppendRow and
 * AppendNote go through PostRow, which adds the primary key once the record is posted;
 * ChangeNoteBody goes straight to WriteUnderLock. WriteUnderLock takes the write lock, lends the
 * change a cursor of its own and writes the buffers before unlocking.
 */
#include "storage/support/table_fixture.h"

#include <cstring>
#include <exception>
#include <filesystem>
#include <functional>
#include <vector>

#include "engine/foundation/core/data_engine.h"
#include "storage/support/blob_fixture.h"
#include "storage/support/data_file_fixture.h"
#include "support/temp_folder.h"

namespace zeltra::fixtures {

TTableDefinition LeaveDefinition() {
    TTableDefinition definition;
    definition.Fields = LeaveFields();
    definition.Header.IndexPageSize = 4096;
    return definition;
}

TTableDefinition NotesDefinition() {
    TTableDefinition definition;
    definition.Fields = NotesFields();
    definition.Header.BlobBlockSize = 512;
    definition.Header.IndexPageSize = 4096;
    return definition;
}

void CreateLeaveTable(TDataDirectory& database, const std::string& name, int32_t rows) {
    struct TRow {
        const char* Name;
        int32_t Days;
    };
    static constexpr TRow kRows[] = {{"Smith", 3}, {"Jones", 10}, {"Brown", -2}};
    TDataTable& table = database.CreateTable(name, LeaveDefinition(), false);
    // The count indexes kRows unchecked, so it must be 0 to 3: 0 leaves the table empty, 2 appends
    // Smith and Jones.
    for (int32_t i = 0; i < rows; ++i) AppendRow(table, kRows[i].Name, kRows[i].Days);
    database.CloseTable(table, true, {});
}

TTableCursor::TTableCursor(TDataTable& table) : table_(table) {
    AttachTable(table, table.DataFile().GetRecordSize());
    LoadIndexInfo(kPrimaryIndexSlot);
}

void TTableCursor::GetTableFieldValue(int16_t fieldNo, const uint8_t* record, bool& isNull,
                                      uint8_t* dest) const {
    const TFieldDefinition& def = *GetTableFieldDef(fieldNo);
    // RecordID and RecordHash have no null byte before their values.
    const bool builtIn = fieldNo < 0;
    // Other fields start with a null byte, where 0 means NULL, and their value follows it: at
    // offset 25 the flag is byte 25 and the value starts at 26.
    isNull = !builtIn && record[def.Offset()] == 0;
    // The bytes are copied for a NULL too, so dest needs room for the field's full storage size in
    // either case.
    std::memcpy(dest, record + def.Offset() + (builtIn ? 0 : 1), def.StorageSize());
}

bool TTableCursor::PrimaryIndexHolds(int32_t rows) {
    const int32_t root = table_.IndexFile().GetIndexRoot(kPrimaryIndexSlot);
    // Root 0 means the index has no page yet, which fits only an expected count of 0; there is
    // then no page to verify.
    return root == 0 ? rows == 0 : VerifyIndexPage(root, nullptr, rows);
}

namespace {

// A row posted as a cursor posts it: the record, then its primary key.
void PostRow(TDataTable& table, const std::function<int32_t(TTableCursor&)>& post) {
    // The inner post runs first, as its result is the record number the key is made for; the key
    // is read from the record, so the record must already be in the data file.
    WriteUnderLock(table, [&](TTableCursor& cursor) { InsertPrimaryKey(table, cursor, post(cursor)); });
}

}  // namespace

void WriteUnderLock(TDataTable& table, const std::function<void(TTableCursor&)>& change) {
    // Taken outside the try block, so a lock that could not be had is not unlocked.
    table.WriteLock();
    try {
        // The cursor lives inside the try block, so it is destroyed before the lock is released,
        // whether the change succeeds or throws.
        TTableCursor cursor(table);
        try {
            change(cursor);
        } catch (...) {
            // The change's own error is the one to report, as a cursor's.
            try {
                // Inside a transaction the buffers may also hold its earlier changes, so they are
                // left alone. A standard exception from the discard is swallowed, which lets the
                // throw below still carry the change's error.
                if (!table.InTransaction()) table.DiscardBuffers(false, true, false);
            } catch (const std::exception&) {
            }
            throw;
        }
        table.WriteBuffers({});
    } catch (...) {
        table.WriteUnlock();
        throw;
    }
    table.WriteUnlock();
}

void InsertPrimaryKey(TDataTable& table, TTableCursor& cursor, int32_t recordNo) {
    TRecord* record = nullptr;
    table.DataFile().GetRecordBuffer(nullptr, recordNo, false, TReadDirection::None, record);
    std::vector<uint8_t> key(static_cast<std::size_t>(cursor.GetKeyLength()));
    cursor.BuildKey(record->Data(), key.data());
    // BuildKey has filled the separate key buffer by now, so the record can go back before the
    // insert; it must not be used after this.
    table.DataFile().ReleaseRecordBuffer(record);
    cursor.InsertKey(key.data(), recordNo);
}

void AppendRow(TDataTable& table, std::string_view name, int32_t days) {
    PostRow(table, [&](TTableCursor&) { return AppendLeaveRow(table.DataFile(), name, days); });
}

void AppendNote(TDataTable& table, std::string_view title, std::string_view body) {
    PostRow(table, [&](TTableCursor& cursor) { return PostNewNote(cursor, table.DataFile(), title, body); });
}

void ChangeNoteBody(TDataTable& table, int32_t recordNo, std::string_view body) {
    // Unlike the appends, this inserts no primary key: the row stays in its slot and already has
    // one.
    WriteUnderLock(table, [&](TTableCursor& cursor) {
        PostNoteChange(cursor, table.DataFile(), recordNo,
                       [&](std::vector<uint8_t>& edited) { PutNoteBody(cursor, edited, body); });
    });
}

uint32_t CountRows(TDataTable& table) {
    table.ReadLock();
    const uint32_t count = table.DataFile().GetRecordCount();
    table.ReadUnlock();
    return count;
}

void SetSlotLockRetries(uint16_t count, uint16_t waitMs) {
    TDataEngine& engine = GetDataEngine();
    // Set on the engine itself, and nothing here puts the former values back.
    engine.TableReadLockRetryCount = engine.TableWriteLockRetryCount = engine.TableTransLockRetryCount =
        count;
    engine.TableReadLockWaitTime = engine.TableWriteLockWaitTime = engine.TableTransLockWaitTime = waitMs;
}

std::string FileBytes(const std::string& path) {
    // A missing file and an empty one both give "", so comparing results cannot tell them apart.
    return std::filesystem::exists(path) ? ostest::ReadText(path) : std::string();
}

}  // namespace zeltra::fixtures
