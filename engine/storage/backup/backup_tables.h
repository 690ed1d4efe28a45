#pragma once
// What backup and restore need of a database's tables, and nothing more: a
// table opened for reading its files, and the promise that the database
// itself keeps none of a table's files open while a restore replaces them.
// The database answers it with its shared table objects; tests answer it
// with plain files in a folder.
#include <cstdint>
#include <memory>

#include "platform/rtl/short_string.h"

namespace zeltra {

class TEngineFile;

enum class TTableFileKind { Data, Index, Blob };

// A table held open for a backup; closed again when it goes.
class IBackupTable {
public:
    virtual ~IBackupTable() = default;
    virtual int32_t BlobFieldCount() const = 0;
    // The open file of that kind; Blob only when the table has BLOB fields.
    virtual TEngineFile& File(TTableFileKind kind) = 0;
};

class IBackupTables {
public:
    virtual ~IBackupTables() = default;
    // Ends a transaction that still runs, so that its changes are in the files.
    virtual void CommitPendingTransaction() = 0;
    // Opens the table shared and verified, counting a use; 11010 when it does not exist.
    virtual std::unique_ptr<IBackupTable> OpenForBackup(const rtl::ShortString& name) = 0;
    // Closes the table's files where only the database keeps them open (an
    // idle table); raises 11013 while a cursor of this database uses it.
    // Called for every table a restore is asked for, before it locks.
    virtual void ReleaseForRestore(const rtl::ShortString& name) = 0;
    // Under the locks of all tables, before a table's restored files are
    // written: a move of its files that stopped since the release (another
    // restore that held the locks meanwhile) is settled, so that the files
    // this restore sets aside are the table; then a commit that a stopped
    // writer left in its journal is put back into the table's files where
    // they are undamaged. What is left of it goes aside with the old files
    // when the restored ones take their place.
    virtual void PutBackStoppedChanges(const rtl::ShortString& name) = 0;
};

}  // namespace zeltra
