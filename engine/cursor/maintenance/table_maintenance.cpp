// Operations on a table's files as a whole: delete, rename, empty, and the
// moves to backup names and into another database that rebuilding uses.
//
// Delete and rename settle what a move that stopped left under the names
// first, then read the table's data header, so a table that is missing, of
// a foreign format or sealed by a password the session cannot give is
// refused before any of its files is touched. Only an empty data file, which
// no table of any format is, is deleted unread. A delete does all of it
// under the table's move lock, which every move of its files holds: what a
// restore, rename or build that held the lock a moment ago left is the
// table's by then, set aside or kept under other names, and goes with it.
#include "engine/cursor/data_cursor.h"
#include "engine/foundation/core/request_codes.h"
#include "engine/storage/files/data_header.h"
#include "engine/storage/tables/data_directory.h"
#include "engine/storage/tables/data_table.h"
#include "engine/storage/tables/table_move_lock.h"
#include "engine/wire/message_writer.h"

namespace zeltra {
namespace {

// Raises what stands in the way of reading the table's data header.
void CheckTableReadable(TDataCursor& cursor) {
    TDataHeader header;
    rtl::ShortString password;
    cursor.GetDataHeader(header, password, 0);
}

}  // namespace

void TDataCursor::DeleteTable() {
    CommitPendingTransaction();
    CheckClosed();
    database_.CheckTableName(tableName_);
    const TTableMoveLock lock(database_, tableName_);
    database_.SettleStoppedMoves(tableName_);
    // A create stopped before its first write left nothing to read, and
    // nothing of a table to keep: its file goes. A create still running
    // holds the file, and the look at it is refused.
    if (!database_.TableDataFileEmpty(tableName_)) CheckTableReadable(*this);
    database_.DeleteTable(tableName_);
    if (IsRemote()) ExchangeNamed(REQUEST_DELETETABLE, nullptr);
}

void TDataCursor::RenameTable(const rtl::ShortString& newName) {
    CommitPendingTransaction();
    CheckClosed();
    // Both names: a rename that stopped may have left files of either table under the other's.
    database_.SettleStoppedMoves(tableName_);
    database_.SettleStoppedMoves(newName);
    CheckTableReadable(*this);
    database_.RenameTable(tableName_, database_, newName, false);
    if (IsRemote())
        ExchangeNamed(REQUEST_RENAMETABLE,
                      [&](TMessageWriter& request) { request.WriteText(newName.view()); });
}

void TDataCursor::EmptyTable() {
    CommitPendingTransaction();
    CheckExclusive();
    CheckWritable();
    CheckOpen();
    if (IsRemote()) return RequestPosition(REQUEST_EMPTYTABLE);
    // The parameters live in the index file that is about to be emptied:
    // the cursor holds them in memory and writes them again when it closes.
    LoadTextIndexParams();
    table_->EmptyFiles();
    // Emptied, the table has no entry nor record this cursor did not write, as one it made.
    consistentUnderRollbacks_ = table_->RollbackCount();
    KeepTextIndexParams();
    SaveChangeCounters();
    UpdateRangeAndFilters();
    SetToBegin();
}

void TDataCursor::CheckOpen() const {
    // Whole-table operations on an open cursor work on its table object.
    if (!active_) RaiseTableError(ZELTRA_OSEBADF);
}

void TDataCursor::RenameToBackup() {
    CheckClosed();
    database_.RenameTable(tableName_, database_, tableName_, true);
}

void TDataCursor::MoveTableTo(TDataDirectory& target, const rtl::ShortString& newName) {
    CheckClosed();
    database_.RenameTable(tableName_, target, newName, false);
}

}  // namespace zeltra
