#pragma once
// What cursor tests and their helper programs share: a session with one
// database in a fresh folder, the building blocks of table definitions, the
// table Leave, and rows written the way a post writes them, through the
// storage operations under the table's write lock.
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "engine/cursor/data_cursor.h"
#include "engine/cursor/maintenance/table_design.h"
#include "engine/storage/tables/data_directory.h"
#include "engine/storage/tables/data_session.h"

namespace zeltra::cursortest {

// The engine, started once per process.
TDataEngine& StartedEngine();

// A field as a caller describes it; the checks fill in the rest.
TFieldDefinition Field(int16_t number, std::string_view name, uint8_t type, uint16_t size = 0,
                       uint8_t subType = 0);
// An index over the fields, in key order.
TIndexDescriptor Index(std::string_view name, std::initializer_list<int16_t> fields, bool unique = false);

// Leave: Name, a string of 20, and Days, an integer; primary index on Name.
TTableDesign LeaveDesign();

// A new session of the engine with the database of one folder open.
class TDatabase {
public:
    explicit TDatabase(const std::string& folder);
    ~TDatabase();
    TDatabase(const TDatabase&) = delete;
    TDatabase& operator=(const TDatabase&) = delete;

    TDataSession& Session() const { return session_; }
    TDataDirectory& Database() const { return database_; }
    // A cursor of this database on Table, not yet open.
    std::unique_ptr<TDataCursor> NewCursor(std::string_view table, bool exclusive = false) const;

private:
    TDataSession& session_;
    TDataDirectory& database_;
};

// Makes Leave through an exclusive cursor and adds the rows "name days".
void CreateLeave(TDatabase& database, std::initializer_list<std::pair<const char*, int32_t>> rows);
// A Leave row written through the cursor's table as a post writes it: the
// record and its primary key under the write lock, then the buffers. The
// cursor keeps the counters it had; callers decide whether it saw its write.
void PostLeaveRow(TDataCursor& cursor, std::string_view name, int32_t days);
// Rows 1 to Count as Row gives them, written under one write lock; every index of the table gets their keys.
void PostLeaveRows(TDataCursor& cursor, int32_t count,
                   const std::function<std::pair<std::string, int32_t>(int32_t)>& row);
// A Leave record (or one of a table of Leave's fields) as the cursor's own
// field setters build it: Name (up to 20 characters) and Days.
std::vector<uint8_t> LeaveRecord(TDataCursor& cursor, std::string_view name, int32_t days);
// A digest of what the cursor's table stores of its definition: the header
// options, the field definitions and the index descriptors, in hex.
std::string DefinitionDigest(const TDataCursor& cursor);
// The Name of the cursor's current record.
std::string CurrentName(const TDataCursor& cursor);
// The value of a BLOB field (by table field number) of the record in a physical slot.
std::string BlobValue(TDataCursor& cursor, int32_t recordNo, int16_t fieldNo);
// The files in folder of tables under this process's temporary names.
std::vector<std::string> TemporaryTableFiles(const std::string& folder);
// What a rebuild of any process keeps in folder only while it runs: the
// files of the new table under a temporary name and the table's note of the
// build, sorted.
std::vector<std::string> BuildFiles(const std::string& folder);
// The inode of a file (0 when it is not there), which a rename keeps: tells
// an old table's data file from the one a rebuild wrote.
uint64_t FileIdentity(const std::string& path);

}  // namespace zeltra::cursortest
