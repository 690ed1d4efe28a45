#pragma once
// Tables through their database as tests and helper programs use them: the
// table Leave made by a database, rows appended the way a cursor writes
// (under the table's write lock, the record and its primary key, the buffers
// written afterwards), and the rows counted under its read lock.
#include <functional>
#include <string>
#include <string_view>

#include "engine/storage/tables/data_directory.h"
#include "engine/storage/tables/data_table.h"
#include "storage/support/data_file_fixture.h"
#include "storage/support/test_cursor.h"

namespace zeltra::fixtures {

// A cursor on a table's primary index, with the services a cursor gives.
class TTableCursor : public TTestCursor {
public:
    explicit TTableCursor(TDataTable& table);
    bool ReadLockTable() override { return table_.ReadLock(); }
    TDataFile& TableDataFile() override { return table_.DataFile(); }
    TBlobFile& TableBlobFile() override { return table_.BlobFile(); }
    std::span<const TFieldDefinition> CursorFieldDefs() override { return table_.DataFile().FieldDefs(); }
    const TFieldDefinition* GetTableFieldDef(int16_t fieldNo) const override {
        return table_.DataFile().GetFieldDef(fieldNo);
    }
    void GetTableFieldValue(int16_t fieldNo, const uint8_t* record, bool& isNull,
                            uint8_t* dest) const override;

    // Whether the primary index holds exactly Rows keys, each of a record slot.
    bool PrimaryIndexHolds(int32_t rows);

private:
    TDataTable& table_;
};

// Leave with its two fields and the default primary index.
TTableDefinition LeaveDefinition();
// Notes with a title and a BLOB body, in blocks of 512 bytes.
TTableDefinition NotesDefinition();
// Leave made by the database with the first rows of Smith 3, Jones 10 and
// Brown -2, closed again.
void CreateLeaveTable(TDataDirectory& database, const std::string& name, int32_t rows);
// The record's key into the cursor's index, as a cursor's write adds it.
void InsertPrimaryKey(TDataTable& table, TTableCursor& cursor, int32_t recordNo);
// A write as a cursor makes it: under the write lock, the caches changed
// through the cursor, then written (inside a transaction they stay in the
// caches). A change that fails outside a transaction is dropped before the
// lock goes, with whatever of it the caches wrote to make room.
void WriteUnderLock(TDataTable& table, const std::function<void(TTableCursor&)>& change);
// One row under the write lock, the same way.
void AppendRow(TDataTable& table, std::string_view name, int32_t days);
// A Notes row with its body, the same way.
void AppendNote(TDataTable& table, std::string_view title, std::string_view body);
// A new body for the Notes row in slot RecordNo, the same way: written over
// the blocks the row holds.
void ChangeNoteBody(TDataTable& table, int32_t recordNo, std::string_view body);
// The active rows as this session sees them after the read lock re-read
// whatever another process changed.
uint32_t CountRows(TDataTable& table);
// The engine's tries and waits of every lock-slot lock (read, write and
// transaction locks), for helper programs that should give up soon.
void SetSlotLockRetries(uint16_t count, uint16_t waitMs);
// The bytes of a file, or "" when it does not exist.
std::string FileBytes(const std::string& path);

}  // namespace zeltra::fixtures
