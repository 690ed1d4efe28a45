#pragma once
// A table with a BLOB field for tests and helper programs: "Notes" with Title,
// a string of 20 characters, and Body, a BLOB; its data and BLOB files over a
// test table; and a cursor that posts rows the way the cursor proper does:
// values opened into buffers, written in the order of a post.
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "engine/storage/files/blob_file.h"
#include "engine/storage/files/data_file.h"
#include "engine/storage/storage_cursor.h"
#include "storage/support/data_file_fixture.h"
#include "storage/support/test_cursor.h"

namespace zeltra::fixtures {

inline constexpr int16_t kTitleField = 1;
inline constexpr int16_t kBodyField = 2;
inline constexpr uint16_t kBodyOffset = 47;

// Title and Body, the BLOB compressed at the given level.
std::vector<TFieldDefinition> NotesFields(uint8_t compression = 0);

struct TNotesOptions {
    uint32_t BlockSize = 512;
    uint8_t Compression = 0;
    TDataHeaderInfo Info;  // its block size is BlockSize
};

// The files of one open Notes table, as the table object keeps them.
struct TNotesTable {
    TTestTable Table;
    TDataFile Data{Table};
    TBlobFile Blob{Table, Data};

    void Create(const std::string& path, const TNotesOptions& options = {});
    // Path names the data file; the BLOB file lies beside it.
    void Open(const std::string& path);
    // Blocks, records and headers to disk, and the files flushed.
    void WriteBack();
    // After another process's write: True when the headers moved, and the caches are then dropped.
    bool RereadHeaders();
    void Close();
};

// The BLOB file of a data file's path.
std::string BlobPath(const std::string& dataPath);

// The steps of a cursor's post on a Notes table, for any cursor over its files.
// The body into the image's open BLOB value.
void PutNoteBody(TStorageCursor& cursor, std::vector<uint8_t>& image, std::string_view body);
// The posted image into its slot, with its RecordHash.
void WriteNoteRecord(TDataFile& data, int32_t recordNo, std::vector<uint8_t> image);
// The title of an image; none makes it NULL.
void SetNoteTitle(std::vector<uint8_t>& image, const std::optional<std::string_view>& title);
// The record image as a cursor holds it: its slot number in the link word.
std::vector<uint8_t> ReadNoteRecord(TDataFile& data, int32_t recordNo);
// The step of a post between the record's slot and its BLOB values, where
// the record's index entries go: the image posted, and for a change the
// image before it.
using TNoteEntries = std::function<void(std::span<const uint8_t> posted, std::span<const uint8_t> old)>;
// A new row in the caches: a slot, its BLOB value posted, one more record; its slot.
int32_t PostNewNote(TStorageCursor& cursor, TDataFile& data, std::string_view title, std::string_view body,
                    const TNoteEntries& entries = {});
// A changed row in the caches: Edit changes the cursor's copy of the record.
void PostNoteChange(TStorageCursor& cursor, TDataFile& data, int32_t recordNo,
                    const std::function<void(std::vector<uint8_t>& edited)>& edit,
                    const TNoteEntries& entries = {});
// The row deleted in the caches: its values cut to nothing, its slot chained as free.
void PostNoteDeletion(TStorageCursor& cursor, TDataFile& data, int32_t recordNo,
                      const TNoteEntries& entries = {});

// A test cursor that works on the Notes table.
class TNotesCursor : public TTestCursor {
public:
    explicit TNotesCursor(TNotesTable& table) : table_(table) {}

    bool ReadLockTable() override { return table_.RereadHeaders(); }
    TDataFile& TableDataFile() override { return table_.Data; }
    TBlobFile& TableBlobFile() override { return table_.Blob; }
    std::span<const TFieldDefinition> CursorFieldDefs() override { return table_.Data.FieldDefs(); }
    void CheckForChangeDetection() override { ReadLockTable(); }
    void ReadUnlockTable() override {}
    bool IsTextIndexedField(int16_t fieldNo) override { return fieldNo == TextIndexedField; }

    // The slot of the new row.
    int32_t Append(std::string_view title, std::string_view body);
    // Posts the new value in the cache, as the cursor does before the table writes back.
    void PostBody(int32_t recordNo, std::string_view body);
    // PostBody, then the table written back.
    void SetBody(int32_t recordNo, std::string_view body);
    void Delete(int32_t recordNo);
    // The record image as a cursor holds it: its slot number in the link word.
    std::vector<uint8_t> Read(int32_t recordNo);
    // The Body of a record image, opened and freed again.
    std::string Body(std::vector<uint8_t>& image);
    std::string Body(int32_t recordNo);

    int16_t TextIndexedField = 0;

private:
    TNotesTable& table_;
};

}  // namespace zeltra::fixtures
