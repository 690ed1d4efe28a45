#include "engine/storage/tables/table_move_lock.h"

#include <exception>

#include "engine/storage/tables/data_directory.h"
#include "engine/storage/tables/lock_file.h"

namespace zeltra {

bool SharedWithOtherProcesses(const TDataDirectory& database) {
    return !database.IsRemote() && !database.IsInMemory() && !database.ReadOnly();
}

TTableMoveLock::TTableMoveLock(TDataDirectory& database, const rtl::ShortString& tableName) {
    if (!SharedWithOtherProcesses(database)) return;
    TDataTableLocks& slot = database.Locks().GetTableLocks(database.TableKey(tableName, false));
    if ((slot.Flags() & kSlotWriteLocked) != 0) return;
    slot.WriteLock(false);
    taken_ = &slot;
}

TTableMoveLock::~TTableMoveLock() {
    if (taken_ == nullptr) return;
    // A lock left held would shut every reader of the table out until the
    // process ends: an unlock the system refused is asked for once more.
    for (int attempt = 0; attempt < 2; ++attempt) {
        try {
            taken_->WriteUnlock(false);
            return;
        } catch (const std::exception&) {
            // The move's own outcome is the one to report.
        }
    }
}

}  // namespace zeltra
