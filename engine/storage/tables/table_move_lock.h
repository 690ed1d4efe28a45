#pragma once
// A table's write lock in the lock file, held while its files change names:
// a rebuilt table taking an old one's place, an upgrade, or the open that
// puts back what such a move left half done. Another process then never
// takes a move in progress for one that stopped, nor two processes put the
// same files back at once. The files of an in-memory or read-only database
// never move under another process, so there is nothing to hold there.
#include "platform/rtl/short_string.h"

namespace zeltra {

class TDataDirectory;
class TDataTableLocks;

// Whether the files of the database's tables are shared with other
// processes: those of an in-memory, read-only or remote one are not.
bool SharedWithOtherProcesses(const TDataDirectory& database);

class TTableMoveLock {
public:
    // Raises the lock error (naming the table) when the lock stays taken.
    TTableMoveLock(TDataDirectory& database, const rtl::ShortString& tableName);
    ~TTableMoveLock();
    TTableMoveLock(const TTableMoveLock&) = delete;
    TTableMoveLock& operator=(const TTableMoveLock&) = delete;

private:
    // Null when there is nothing to hold or the lock was held already.
    TDataTableLocks* taken_ = nullptr;
};

}  // namespace zeltra
