// Facts of a cursor's table that filters and maintenance ask for: record
// slots, index pages, BLOB blocks and the data header's description, time of
// the last write, encryption and password. An open cursor answers from its
// table; a closed one opens the table for the moment, which reads and checks
// its headers (and finds the session's password for an encrypted table)
// without a lasting use.
#include "engine/cursor/data_cursor.h"
#include "engine/storage/blob_file.h"
#include "engine/storage/data_directory.h"
#include "engine/storage/data_table.h"
#include "engine/storage/index_file.h"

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

int32_t TDataCursor::GetPhysicalRecordCount() {
    return ReadTableFacts([](TDataTable& table) { return table.GetRecordSlotCount(); });
}

int32_t TDataCursor::GetIndexPageCount() {
    return ReadTableFacts([](TDataTable& table) { return table.IndexFile().GetUnitCount(); });
}

int32_t TDataCursor::GetBlobBlockCount() {
    return ReadTableFacts(
        [](TDataTable& table) { return table.HasBlobFields() ? table.BlobFile().GetBlockCount() : 0; });
}

rtl::ShortString TDataCursor::GetDescription() {
    return ReadTableFacts([](TDataTable& table) { return table.DataFile().GetDescription(); });
}

double TDataCursor::GetLastUpdated() {
    return ReadTableFacts([](TDataTable& table) { return table.DataFile().GetLastUpdated(); });
}

bool TDataCursor::IsEncrypted() {
    return ReadTableFacts([](TDataTable& table) { return table.IsEncrypted(); });
}

rtl::ShortString TDataCursor::GetPassword() {
    return ReadTableFacts([](TDataTable& table) { return table.GetPassword().Password(); });
}

}  // namespace zeltra
