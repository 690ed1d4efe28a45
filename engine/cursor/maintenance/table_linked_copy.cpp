// An exact copy of a cursor's records in another table: each record keeps
// its RecordID, its RecordHash and, in its link word, its number in the
// source, so that the changes made on the copy can go back as a change stream.
#include "engine/cursor/data_cursor.h"
#include "engine/storage/files/data_file.h"
#include "engine/storage/tables/data_table.h"

namespace zeltra {

void TDataCursor::CopyToLinkedCursor(TDataCursor& linked) {
    const std::vector<uint8_t> stream = SaveToStream(TStreamMode::RecordsWithIdentity, false);
    linked.EmptyTable();
    linked.LoadFromStream(stream, TStreamMode::RecordsWithIdentity, false, false);
    linked.WriteLockTable();
    try {
        linked.Table()->DataFile().SetLastAutoIncValue(table_->DataFile().GetLastAutoIncValue());
        linked.FlushBuffers({.Force = true});
    } catch (...) {
        linked.WriteUnlockTable();
        throw;
    }
    linked.WriteUnlockTable();
    linked.ResyncCursor();
}

}  // namespace zeltra
