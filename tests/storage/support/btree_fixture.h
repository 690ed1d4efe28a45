#pragma once
// A table of one index file and records kept in memory, a cursor over it,
// and a check of a whole tree, for the index search and B-tree tests and the
// helper program that walks a tree written by another process.
//
// Records: the 25-byte record header (RecordID at 5), then per field a null
// byte and the value, in field order.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/storage/cursor_table.h"
#include "engine/storage/storage_cursor.h"
#include "storage/support/data_file_fixture.h"
#include "storage/support/index_table.h"
#include "storage/support/test_cursor.h"

namespace zeltra::fixtures {

using Bytes = std::vector<uint8_t>;

class TTreeTable : public TIndexTable, public ICursorTable {
public:
    TTreeTable();
    // Appends a field; its number. Strings take DeclaredSize characters.
    int16_t AddKeyField(const std::string& name, uint8_t fieldType, uint16_t declaredSize = 0);
    const TFieldDefinition* FieldDef(int16_t fieldNo) const;
    int32_t RecordSize() const { return recordSize_; }
    int32_t FieldOffset(int16_t fieldNo) const;

    // A record image with RecordID and the fields' values (nullopt: NULL).
    Bytes MakeRecord(int32_t recordID, const std::vector<std::optional<Bytes>>& values) const;

    TIndexFile& IndexFile() override { return *File; }
    int32_t GetLocaleID() const override { return Locale; }
    bool InTransaction() const override { return false; }
    int32_t GetActiveRecordCount() const override { return ActiveRecords; }
    void SetActiveRecordCount(int32_t count) override { ActiveRecords = count; }
    int32_t GetRecordSlotCount() const override { return SlotCount; }
    bool ReadRecord(IBufferedFileCursor& cursor, int32_t recordNo, bool readAhead,
                    std::span<uint8_t> dest) override;
    int32_t VisitRecords(IBufferedFileCursor& cursor, int32_t first, int32_t maxCount,
                         TRecordVisitor visit) override;

    std::unique_ptr<TIndexFile> File;
    int32_t Locale = 0;
    int32_t ActiveRecords = 0;
    int32_t SlotCount = 0;
    std::map<int32_t, Bytes> Records;

private:
    std::map<int16_t, TFieldDefinition> defs_;
    std::map<int16_t, int32_t> offsets_;
    TFieldDefinition recordID_;
    int32_t recordSize_ = 25;
};

// A test cursor whose table is the tree table alone: no data or BLOB file.
class TTreeCursor : public TTestCursor {
public:
    explicit TTreeCursor(TTreeTable& table);
    // What ReadLockTable answers: another session changed the table.
    bool ChangedByOthers = false;
    int32_t ChangeChecks = 0;

    bool ReadLockTable() override;
    // Lookups of field definitions and copies of field values, counted: a
    // filter reads its columns from every record it tests.
    mutable int32_t FieldDefLookups = 0;
    mutable int32_t FieldValueCopies = 0;
    const TFieldDefinition* GetTableFieldDef(int16_t fieldNo) const override {
        ++FieldDefLookups;
        return table_.FieldDef(fieldNo);
    }
    void GetTableFieldValue(int16_t fieldNo, const uint8_t* record, bool& isNull,
                            uint8_t* dest) const override;

    Bytes KeyOf(const Bytes& record) const;

    // The index file's backup is a real file beside it.
    void CopyIndexFileTo() override;
    void RestoreIndexBackup(bool skipRestore) override;
    void DiscardBuffers(bool rereadHeaders, bool rereadIndexDescs) override;
    // The record's slot becomes deleted.
    void PurgeRecord(int32_t recordNo, std::span<const uint8_t> record) override;
    // Writes the index file's header, descriptors and pages.
    void FlushIndexFile();

private:
    TTreeTable& table_;
};

// The kinds of tree the model test and the helper program build alike.
struct TTreeKind {
    bool Unique = false;
    uint8_t Compression = 0;
    bool NameDescending = false;
    bool NumberDescending = false;
    int32_t Locale = 0;
    int32_t PageSize = 1024;
    uint16_t NameSize = 120;

    std::string Text() const;
    static TTreeKind FromText(const std::string& text);
};

// A table with a Name string and a Number integer field and one secondary
// index (slot 1) on both, of the given kind; the index file at Path.
void MakeTreeTable(TTreeTable& table, const TTreeKind& kind, const std::string& path, bool create);
// The engine started, a new tree table of the kind at Path and a cursor on its index.
std::unique_ptr<TTreeCursor> NewTree(TTreeTable& table, const TTreeKind& kind, const std::string& path);

// One leaf entry.
struct TLeafKey {
    Bytes Key;
    int32_t RecordNo = 0;
    friend bool operator==(const TLeafKey&, const TLeafKey&) = default;
};

struct TTreeCheck {
    std::string Error;  // empty when every invariant holds
    std::vector<TLeafKey> Keys;
    int32_t Depth = 0;
    int32_t Pages = 0;
    int32_t LeafPages = 0;
};

// Walks the active index of Cursor from its root: page types, leaves in
// strictly ascending order, sibling links both ways on every level,
// separators equal to the first key below, key counts equal to the keys
// below, no page over-full, every leaf at the same depth.
TTreeCheck CheckTree(TTreeCursor& cursor, TIndexFile& file);

// The key of record N in a tree table: name "K" and N in four digits, number 0.
Bytes NumberedKey(const TTreeTable& table, const TTreeCursor& cursor, int32_t n);
// Inserts the keys of records 1 to Count, in an order that is not theirs,
// and counts them as the table's records.
void FillNumbered(TTreeTable& table, TTreeCursor& cursor, int32_t count);
// Whether no cached page of the file is pinned.
bool NoPagePinned(TIndexFile& file);

// A digest of the keys and record numbers, in order.
uint64_t KeysDigest(const std::vector<TLeafKey>& keys);

}  // namespace zeltra::fixtures
