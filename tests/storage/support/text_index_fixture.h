#pragma once
// Tables with a full-text index for the full-text tests: Notes (a Title
// string and a Body memo) made by a database, its slot 31 indexing the
// fields asked for; a cursor that posts rows the way the cursor proper does,
// with the record's full-text entries at their place among the BLOB steps;
// and the keys of slot 31 as its leaves hold them.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/storage/tables/data_directory.h"
#include "engine/storage/tables/data_session.h"
#include "engine/storage/tables/data_table.h"
#include "storage/support/blob_fixture.h"
#include "storage/support/table_fixture.h"

namespace zeltra::fixtures {

struct TTextTableOptions {
    std::vector<int16_t> TextFields = {kTitleField, kBodyField};
    uint16_t IndexPageSize = 4096;
    uint32_t Locale = 0;
};

// A database of its own session over a folder.
class TTextDatabase {
public:
    explicit TTextDatabase(const std::string& folder);
    ~TTextDatabase();
    TTextDatabase(const TTextDatabase&) = delete;
    TTextDatabase& operator=(const TTextDatabase&) = delete;

    TDataTable& Create(const TTextTableOptions& options = {});
    TDataTable& Open();
    // Written back and closed for good.
    void Close(TDataTable& table);

    TDataSession& Session;
    TDataDirectory& Database;
};

class TTextCursor : public TTableCursor {
public:
    explicit TTextCursor(TDataTable& table) : TTableCursor(table), table_(table) {}
    // One session in one process: nothing changes the table under the cursor.
    bool ReadLockTable() override { return false; }

    // Posts a new row; its slot.
    int32_t Append(std::string_view title, std::string_view body);
    // Posts a changed title (none: NULL) and, when given, a changed body.
    void Modify(int32_t recordNo, std::optional<std::string_view> title,
                std::optional<std::string_view> body = {});
    void Delete(int32_t recordNo);
    std::vector<uint8_t> Read(int32_t recordNo) { return ReadNoteRecord(table_.DataFile(), recordNo); }

private:
    TDataTable& table_;
};

// One key of the full-text index as its leaves hold it.
struct TTextKey {
    int16_t FieldNo = 0;
    std::string Word;
    uint32_t RecordID = 0;
    int32_t RecordNo = 0;
    friend bool operator==(const TTextKey&, const TTextKey&) = default;
};

// Every key of slot 31, in index order, read along its leaves.
std::vector<TTextKey> TextKeys(TIndexFile& file);

}  // namespace zeltra::fixtures
