#pragma once
// One open database of a session: a directory on disk, the in-memory
// database "Memory", or a database a server knows by name. It keeps what the session has open in it (tables,
// cursors, statements), owns the database's lock file, finds, creates,
// opens, closes, renames and deletes tables through their shared table
// objects, and runs transactions over all or some of its tables.
//
// Invariants:
// - Tables holds one object per table name, sorted by the trimmed name
//   without regard to case;
// - every table name is checked before any file is touched (no path
//   separator, no "..", no control character, at most 60 characters);
// - transaction locks are taken in lock order (restricted) or all at once
//   (unrestricted); a transaction that fails to start leaves none running.
//
// A database of a remote session keeps the server's handle and sends its
// table names, existence checks, transactions, backups and restores as
// requests; its tables are opened by the server's cursors, and the client
// keeps of them only what the server sent (remote_table.cpp); creating,
// renaming and deleting tables raise 11280 here. It keeps the transaction
// state as the server reports it and touches no file and no lock.
//
// A database belongs to its session's thread; nothing guards its fields.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/storage/tables/session_callback.h"
#include "platform/rtl/short_string.h"

namespace zeltra {

// Backup and restore report a file's label with the percent done, and status texts.
using TBackupProgressCallback = TSessionCallback<void(const rtl::ShortString& label, uint16_t percent)>;
using TBackupMessageCallback = TSessionCallback<void(const std::string& text)>;

class TDataSession;
class TDataDirectoryLocks;
class TMessageReader;
class TMessageWriter;
class TDataTable;
class IDatabaseCursor;
class IDatabaseStatement;
struct TTableDefinition;
struct TBackupHeader;

// How a cursor opens or closes a table through its database.
struct TTableOpenOptions {
    rtl::ShortString OpenName;  // the name as given, for messages
    bool Exclusive = false;
    bool Temporary = false;
    // The cursor's two sharing flags: opens whose flags agree count an access
    // use; FlagA keeps a new table out of a running unrestricted transaction.
    bool FlagA = false;
    bool FlagB = false;
    bool NoUseCount = false;
    bool Verify = true;
    // A repair's open: also puts back a complete backup set of a table that
    // has no file under its own names.
    bool Repairing = false;
    // A repair's open that may write, not one that only verifies: also makes
    // anew an index file too short to hold its header and descriptors.
    bool RemakeHalfMadeIndex = false;
    // The read lock under which a first open reads the headers stays held
    // when the open set nothing right, so that the caller's first reads
    // share its window; the caller gives it back (TDataTable::ReadUnlock).
    bool HoldReadLock = false;
    // Told each line of what the open put back, deleted or set right, as
    // soon as it is done, also when the open then fails; without it the
    // lines wait on the table for the next cursor (TDataTable::TakeOpenFindings).
    std::function<void(const std::string& line)> Log;
};

// What the server answers when it opens a database for a remote session.
struct TRemoteDatabase {
    uint32_t Handle = 0;
    bool ReadOnly = false;
};

class TDataDirectory {
public:
    // The directory ends with a delimiter or is empty. Opens or creates the
    // lock file. The session that opens the database refuses a longer name;
    // here it is cut to its first 60 characters.
    TDataDirectory(TDataSession& session, const rtl::ShortString& databaseName,
                   const rtl::ShortString& directory);
    // A database of a remote session: no directory, no lock file.
    TDataDirectory(TDataSession& session, const rtl::ShortString& databaseName,
                   const TRemoteDatabase& remote);
    TDataDirectory(const TDataDirectory&) = delete;
    TDataDirectory& operator=(const TDataDirectory&) = delete;
    // Rolls back a running transaction, then releases and frees every
    // statement and cursor still registered, then the tables.
    ~TDataDirectory();

    TDataSession& Session() const { return session_; }
    const rtl::ShortString& DatabaseName() const { return databaseName_; }
    const rtl::ShortString& Directory() const { return directory_; }
    bool IsInMemory() const;
    bool IsRemote() const { return remote_.has_value(); }
    // The server's handle of a remote database; 0 for a local one.
    uint32_t RemoteHandle() const { return remote_ ? remote_->Handle : 0; }
    // No usable lock file (remote: as the server said): nothing may be
    // written, and no lock is taken.
    bool ReadOnly() const;
    // Of a local database only.
    TDataDirectoryLocks& Locks() const { return *locks_; }
    // The name as the open-table list and the lock file key it: trimmed,
    // without its data extension.
    rtl::ShortString TableKey(const rtl::ShortString& name, bool temporary) const;

    bool KeepTablesOpen = false;

    uint16_t UseCount() const { return useCount_; }
    void AddRef() { ++useCount_; }
    // Never below 0.
    void Release() {
        if (useCount_ > 0) --useCount_;
    }

    // The name that error messages give: the database name on a server, else
    // the directory without its trailing delimiter.
    rtl::ShortString GetDisplayName() const;
    uint16_t GetProgressPercentStep() const;

    // ---- Cursors and statements ------------------------------------------------------
    // Registered ones still here when the database goes are released and freed with it.
    void AddCursor(IDatabaseCursor* cursor);
    void RemoveCursor(IDatabaseCursor* cursor);
    void AddStatement(IDatabaseStatement* statement);
    void RemoveStatement(IDatabaseStatement* statement);
    const std::vector<IDatabaseCursor*>& Cursors() const { return cursors_; }
    const std::vector<IDatabaseStatement*>& Statements() const { return statements_; }
    // Server side: the callbacks of every cursor and statement.
    void SetCallbackThread(void* thread);

    // ---- Tables ----------------------------------------------------------------------
    // The tables in the directory (their data files), without extension, in
    // the order of the file listing; each table that a move which stopped
    // part-way left under another name, or under none, is settled first
    // (SettleStoppedMoves) where this process may.
    void GetTableNames(std::vector<rtl::ShortString>& list);
    // The same list as the files stand, settling nothing: for the lock
    // file's table list, which is written while its lock is held.
    void ListTableNames(std::vector<rtl::ShortString>& list) const;
    // The open table of this name, or the position where it would go.
    bool FindTable(const rtl::ShortString& name, std::size_t& index) const;
    const std::vector<std::unique_ptr<TDataTable>>& Tables() const { return tables_; }
    // Raises 11013 naming the table unless the name is one a table can have:
    // a name in this database, never a path. Whatever reaches a table's
    // files by its name checks it first.
    void CheckTableName(const rtl::ShortString& name) const;
    // The same check as an answer, for a name read from the folder.
    bool IsTableName(const rtl::ShortString& name) const;
    // Raises 11013 (bad name, read-only database, table in use); the new
    // table stays open with one use.
    TDataTable& CreateTable(const rtl::ShortString& name, const TTableDefinition& definition, bool temporary);
    // Raises 11013 for a bad name and for an exclusive conflict.
    TDataTable& OpenTable(const rtl::ShortString& name, const TTableOpenOptions& options);
    // Raises 11010 for a table this database does not hold.
    void CloseTable(TDataTable& table, bool finalClose, const TTableOpenOptions& options);
    // Never replaces an existing table (13060); a table kept open takes its new name.
    void RenameTable(const rtl::ShortString& oldName, TDataDirectory& target, const rtl::ShortString& newName,
                     bool toBackup);
    void DeleteTable(const rtl::ShortString& name);
    // The table's backup files back under its own name, or deleted: the two
    // ways a replacement of the table's files ends. Raise 11013 while the
    // table is open.
    void RestoreTableBackup(const rtl::ShortString& name);
    void DeleteTableBackup(const rtl::ShortString& name);
    // The table's files under the upgrade extensions, and back; as the backup
    // ones, for the files of a table that was upgraded.
    void RenameTableToUpgradeFiles(const rtl::ShortString& name);
    void RestoreTableUpgradeFiles(const rtl::ShortString& name);
    // Whether the table's data file is there, once what a move that stopped
    // left under the name is settled.
    bool TableExists(const rtl::ShortString& name, bool openOnly, bool temporary);
    // Whether the table's data file is there and empty, as a create stopped
    // before its first write leaves it: no table to read. Raises what an
    // open of the file meets, among it "in use" while a create holds it.
    bool TableDataFileEmpty(const rtl::ShortString& name);
    // Puts right what a rename, rebuild, drop or restore that stopped
    // part-way left under the table's name (TDataTable::SettleStoppedMoves),
    // unless this process has the table open: its open did. Whatever asks by
    // a name whether a table is there, or makes, deletes or moves its files,
    // settles the name first, so that it never takes a table in the middle
    // of a move for none, nor files of it for another's. Nothing where this
    // process may not settle (MaySettleStoppedMoves).
    void SettleStoppedMoves(const rtl::ShortString& name);
    // And the leftovers beside a whole table (TDataTable::SettleStoppedMovesAndLeftovers).
    void SettleStoppedMovesAndLeftovers(const rtl::ShortString& name);
    // Before new files take a table's name, the two steps of
    // TDataTable::PutBackStoppedCommit and ClearStoppedCommit, unless this
    // process has the table open: its open put back any stopped commit. A
    // rename takes them apart and clears only once nothing can refuse it
    // any more (a restore sets the journal aside with the old files
    // instead); a create settles the name in one call.
    void PutBackStoppedCommit(const rtl::ShortString& name);
    void ClearStoppedCommit(const rtl::ShortString& name);
    void SettleStoppedCommit(const rtl::ShortString& name);
    // A name no open table and no data file of the directory has, and that no
    // other thread of this process nor another process is given.
    rtl::ShortString MakeTempTableName();
    // Raises 11013 naming the table when the database is read-only.
    void CheckWriteAccess(const rtl::ShortString& tableName) const;
    // Closes every table that no cursor uses any more.
    void ReleaseIdleTables();

    // ---- Transactions ----------------------------------------------------------------
    bool InTransaction() const { return inTransaction_; }
    bool RestrictedTransaction() const { return restrictedTransaction_; }
    // With table names, a transaction over those tables only; without, over
    // every table, opened now or later.
    void StartTransaction(const std::vector<rtl::ShortString>& tables = {});
    // A commit that fails before its changes are written leaves the
    // transaction running; one that raises with the transaction ended wrote
    // them, and only letting go of a lock failed.
    void CommitTransaction(bool flush, bool endTransaction);
    void RollbackTransaction();
    // A table a statement's source cursor opened while a transaction over
    // every table runs stays out of it for reading; one written through
    // must take part, or a rollback would leave its rows behind.
    void JoinTransaction(TDataTable& table);
    // Commits and ends a running transaction; nothing without one.
    void CommitPendingTransaction();
    const std::vector<TDataTable*>& TransactionTables() const { return transactionTables_; }
    // A remote database: the state after the server ran a transaction
    // statement of SQL (restricted when it named tables).
    void FollowServedTransaction(bool inTransaction, bool restricted);

    // ---- Backup and restore -------------------------------------------------------------
    // False, with the error's text logged, for any failure; see TDatabaseBackup.
    // A remote database asks the server for its progress and messages when
    // the callbacks are set, and reports them as they arrive.
    bool Backup(const rtl::ShortString& backupFile, const rtl::ShortString& description,
                const std::vector<rtl::ShortString>& tables, uint8_t compression);
    bool GetBackupInfo(const rtl::ShortString& backupFile, TBackupHeader& info) const;
    bool Restore(const rtl::ShortString& backupFile, const std::vector<rtl::ShortString>& tables);
    void SetProgressCallback(TBackupProgressCallback callback) { progressCallback_ = std::move(callback); }
    void SetMessageCallback(TBackupMessageCallback callback) { messageCallback_ = std::move(callback); }
    // Reports the percent done of a table file under its label: the table
    // name with " (data)", " (indexes)" or " (BLOBs)" after the file's
    // extension; a file of any other extension reports nothing. A remote
    // database reports the label as the server sent it.
    void DoProgress(const rtl::ShortString& fileName, uint16_t percent) const;
    void DoMessage(const std::string& text) const;

private:
    // ---- The remote form (remote_database.cpp) ----
    // The frame of a request of this database: its handle, then params; the
    // backup and restore callbacks (kinds 4 and 5) are reported as they come.
    void Exchange(uint16_t code, const std::function<void(TMessageWriter&)>& params,
                  const std::function<void(TMessageReader&)>& readReply = nullptr) const;
    // Raises 11280: what the server's cursors will serve is not served yet.
    void CheckLocal() const;
    void GetRemoteTableNames(std::vector<rtl::ShortString>& list) const;
    bool RemoteTableExists(const rtl::ShortString& name) const;
    // The full name of the table's data file.
    rtl::ShortString DataFileName(const rtl::ShortString& name, bool temporary) const;
    void StartRemoteTransaction(const std::vector<rtl::ShortString>& tables);
    void CommitRemoteTransaction(bool flush, bool endTransaction);
    void RollbackRemoteTransaction();
    bool RemoteBackup(const rtl::ShortString& backupFile, const rtl::ShortString& description,
                      const std::vector<rtl::ShortString>& tables, uint8_t compression);
    bool GetRemoteBackupInfo(const rtl::ShortString& backupFile, TBackupHeader& info) const;
    bool RemoteRestore(const rtl::ShortString& backupFile, const std::vector<rtl::ShortString>& tables);
    // The delete and rename of a remote table: the server's files are the
    // server's to change; here only the shared table object goes, refused
    // (11013) while a cursor uses it.
    void ForgetRemoteTable(const rtl::ShortString& name);

    // The tables that files kept beside a data file by a move name (notes,
    // kept and dropped data files), by one listing of the folder; a file
    // whose name no table can have names none.
    std::vector<rtl::ShortString> TablesWithNotes() const;
    // Whether this process may settle what a stopped move left: it shares
    // the files with others and its user may change the folder.
    bool MaySettleStoppedMoves() const;
    // Step for the table of the name when this process does not have it
    // open: on its closed object, or on one made for the step.
    void WithTableNotOpen(const rtl::ShortString& name, const std::function<void(TDataTable&)>& step);
    [[noreturn]] void RaiseTableError(uint16_t code, const rtl::ShortString& tableName) const;
    // A table just opened joins the running transaction.
    static void JoinTransaction(TDataTable& table, bool readLockHeld);
    // Runs action on the table: its listed object, closed for good, when no
    // cursor uses it (11013 otherwise), else an object made for its files.
    void WithUnusedTable(const rtl::ShortString& name,
                         const std::function<void(TDataTable&, bool listed)>& action);
    void InsertTable(std::unique_ptr<TDataTable> table);
    std::unique_ptr<TDataTable> TakeTable(TDataTable& table);
    // An unused table kept open only by KeepTablesOpen closes its files.
    void CloseForGood(TDataTable& table);
    // Opens what the list names that is not open, then starts in lock order.
    void StartRestrictedTransaction(const std::vector<rtl::ShortString>& tables);
    void StartTransactionOfAllTables();
    // Rolls back what was started when one fails.
    void StartTableTransactions(const std::vector<TDataTable*>& tables);
    void RollbackTables(const std::vector<TDataTable*>& tables);
    std::vector<TDataTable*> AllTables() const;
    std::vector<TDataTable*> TablesInTransaction() const;

    TDataSession& session_;
    std::optional<TRemoteDatabase> remote_;
    rtl::ShortString databaseName_;
    rtl::ShortString directory_;
    uint16_t useCount_ = 0;
    std::unique_ptr<TDataDirectoryLocks> locks_;
    bool freeingLists_ = false;
    std::vector<std::unique_ptr<TDataTable>> tables_;
    std::vector<TDataTable*> transactionTables_;
    // The super journal a commit of several tables made, while it has not
    // passed its commit point or been rolled back (commit_journal.h).
    std::string superJournal_;
    std::vector<IDatabaseCursor*> cursors_;
    std::vector<IDatabaseStatement*> statements_;
    bool inTransaction_ = false;
    bool restrictedTransaction_ = false;
    TBackupProgressCallback progressCallback_;
    TBackupMessageCallback messageCallback_;
};

}  // namespace zeltra
