// Facts of a cursor's table that filters and maintenance ask for: record
// slots, index pages, BLOB blocks and the data header's description, time of
// the last write, encryption and password. An open cursor answers from its
// table. A closed one reads the data header alone, of any format and while
// other users may have the table open; the index and BLOB files' sizes are
// not in it, so for those the table is opened for the moment, which reads and
// checks its headers without a lasting use.
#include "engine/cursor/data_cursor.h"
#include "engine/storage/files/blob_file.h"
#include "engine/storage/files/data_header.h"
#include "engine/storage/files/index_file.h"
#include "engine/storage/tables/data_directory.h"
#include "engine/storage/tables/data_table.h"

namespace zeltra {

template <typename Read>
auto TDataCursor::ReadTableFacts(Read&& read) {
    if (table_ != nullptr) return read(*table_);
    const TTableOpenOptions options{.OpenName = GetDisplayName(), .Verify = false};
    TDataTable& table = database_.OpenTable(tableName_, options);
    try {
        auto fact = read(table);
        database_.CloseTable(table, false, options);
        return fact;
    } catch (...) {
        database_.CloseTable(table, false, options);
        throw;
    }
}

template <typename FromTable, typename FromHeader>
auto TDataCursor::ReadHeaderFacts(FromTable&& fromTable, FromHeader&& fromHeader) {
    if (table_ != nullptr) return fromTable(*table_);
    TDataHeader header;
    rtl::ShortString password;
    GetDataHeader(header, password, rtl::ShortString::kMaxLength);
    return fromHeader(header, password);
}

int32_t TDataCursor::GetPhysicalRecordCount() {
    return ReadHeaderFacts([](TDataTable& table) { return table.GetRecordSlotCount(); },
                           [](const TDataHeader& header, auto&) { return header.RecordSlotCount(); });
}

int32_t TDataCursor::GetIndexPageCount() {
    return ReadTableFacts([](TDataTable& table) { return table.IndexFile().GetUnitCount(); });
}

int32_t TDataCursor::GetBlobBlockCount() {
    return ReadTableFacts(
        [](TDataTable& table) { return table.HasBlobFields() ? table.BlobFile().GetBlockCount() : 0; });
}

rtl::ShortString TDataCursor::GetDescription() {
    return ReadHeaderFacts([](TDataTable& table) { return table.DataFile().GetDescription(); },
                           [](const TDataHeader& header, auto&) { return header.Description(); });
}

double TDataCursor::GetLastUpdated() {
    return ReadHeaderFacts([](TDataTable& table) { return table.DataFile().GetLastUpdated(); },
                           [](const TDataHeader& header, auto&) { return header.LastUpdated(); });
}

bool TDataCursor::IsEncrypted() {
    return ReadHeaderFacts([](TDataTable& table) { return table.IsEncrypted(); },
                           [](const TDataHeader& header, auto&) { return header.Encrypted(); });
}

rtl::ShortString TDataCursor::GetPassword() {
    return ReadHeaderFacts([](TDataTable& table) { return table.GetPassword().Password(); },
                           [](auto&, const rtl::ShortString& password) { return password; });
}

}  // namespace zeltra
