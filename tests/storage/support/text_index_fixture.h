#pragma once
// A table with a full-text index for the full-text tests: the Notes table's
// Title (a string) and Body (a BLOB holding a memo) in its data and BLOB
// files, and an index file whose slot 31 indexes the fields asked for; and a
// cursor that posts rows the way the cursor proper does, with the record's
// full-text entries at their place among the BLOB steps.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/storage/cursor_table.h"
#include "engine/storage/index_file.h"
#include "storage/support/blob_fixture.h"
#include "storage/support/index_table.h"
#include "storage/support/test_cursor.h"

namespace zeltra::fixtures {

class TTextTable : public TIndexTable, public ICursorTable {
public:
    // Notes.dat, Notes.blb and Notes.idx in Folder; slot 31 indexes TextFields.
    void Create(const std::string& folder,
                const std::vector<int16_t>& textFields = {kTitleField, kBodyField});
    void Open(const std::string& folder);
    // Every cached unit and header of the three files to disk.
    void WriteBack();
    void Close();

    TIndexFile& IndexFile() override { return Index; }
    int32_t GetLocaleID() const override { return Locale; }
    bool InTransaction() const override { return false; }
    int32_t GetActiveRecordCount() const override {
        return static_cast<int32_t>(Notes.Data.GetRecordCount());
    }
    void SetActiveRecordCount(int32_t count) override {
        Notes.Data.SetRecordCount(static_cast<uint32_t>(count));
    }
    int32_t GetRecordSlotCount() const override { return Notes.Data.GetUnitCount(); }
    bool ReadRecord(IBufferedFileCursor& cursor, int32_t recordNo, bool readAhead,
                    std::span<uint8_t> dest) override;

    TNotesTable Notes;
    TIndexFile Index{*this};
    int32_t Locale = 0;

private:
    void AddIndexFields();
};

class TTextCursor : public TTestCursor {
public:
    explicit TTextCursor(TTextTable& table);

    TDataFile& TableDataFile() override { return table_.Notes.Data; }
    TBlobFile& TableBlobFile() override { return table_.Notes.Blob; }
    std::span<const TFieldDefinition> CursorFieldDefs() override { return table_.Notes.Data.FieldDefs(); }
    bool IsTextIndexedField(int16_t fieldNo) override { return TStorageCursor::IsTextIndexedField(fieldNo); }
    const TFieldDefinition* GetTableFieldDef(int16_t fieldNo) const override {
        return table_.Notes.Data.GetFieldDef(fieldNo);
    }
    void GetTableFieldValue(int16_t fieldNo, const uint8_t* record, bool& isNull,
                            uint8_t* dest) const override;

    // Posts a new row (no title: NULL); its slot.
    int32_t Append(std::optional<std::string> title, const std::string& body);
    // Posts a changed title and, when given, a changed body.
    void Modify(int32_t recordNo, std::optional<std::string> title, std::optional<std::string> body = {});
    void Delete(int32_t recordNo);
    // The record image as a cursor holds it: its slot number in the link word.
    std::vector<uint8_t> Read(int32_t recordNo);

private:
    void PutBody(std::vector<uint8_t>& image, const std::string& body);
    void WriteRecord(int32_t recordNo, const std::vector<uint8_t>& image);

    TTextTable& table_;
};

// One key of the full-text index as its leaves hold it.
struct TTextKey {
    int16_t FieldNo = 0;
    std::string Word;
    uint32_t RecordID = 0;
    int32_t RecordNo = 0;
    friend bool operator==(const TTextKey&, const TTextKey&) = default;
    friend auto operator<=>(const TTextKey&, const TTextKey&) = default;
};

// Every key of slot 31, in index order, read along its leaves.
std::vector<TTextKey> TextKeys(TIndexFile& file);

}  // namespace zeltra::fixtures
