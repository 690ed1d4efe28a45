#pragma once
// One table of one open database as a session sees it: a single object per
// table name and database, shared by every cursor and statement of the
// session that uses it. It owns the table's data, index and BLOB files,
// names them, opens, creates, renames and deletes them together, takes the
// table's locks and carries its share of a transaction.
//
// Invariants:
// - the files of a table are opened, closed, renamed and deleted together;
// - the index file is made anew only when it is missing, and only while the
//   table is held exclusively or under its write lock; a file that cannot be
//   read is reported, never emptied under other processes that may use it;
// - every write of the table's files outside a transaction is a commit, as
//   is a transaction's: what it overwrites goes to the table's rollback
//   journal first (commit_journal.h), also what a cache full of modified
//   units spills in the middle of a write, which leaves the data header and
//   its counter alone until the commit; the journal's clearing (or, for
//   several tables, the super journal's removal) is the commit point; a
//   journal holding a commit, found by whoever holds the write lock, is put
//   back before anything else
//   reads or writes the files (at open, at the write lock, at a
//   transaction's start and at a commit). A table whose files this process
//   may only read and that has a journal is refused (8962): its files may
//   hold part of a commit;
// - inside a transaction nothing reaches the disk before commit, and a
//   commit or rollback that fails leaves the transaction running; a
//   rollback puts back what a commit that failed part-way wrote, and after
//   a rollback that failed only a rollback ends the transaction;
// - a record number is in at most one of LockedRecords and PendingUnlocks;
//   the table lock and record locks are never held together; inside a
//   transaction no lock is released, only marked to be released at its end;
// - a table whose data file this process can only read is read-only: it
//   refuses write, record and table locks, since locks through a handle that
//   may only read would be shared ones that exclude no other writer.
//
// A table belongs to its session's thread; nothing guards its fields.
#include <array>
#include <cstdint>
#include <exception>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/foundation/core/engine_error.h"
#include "engine/foundation/values/field_types.h"
#include "engine/foundation/values/records_bitmap.h"
#include "engine/storage/cursor_table.h"
#include "engine/storage/files/blob_file.h"
#include "engine/storage/files/data_file.h"
#include "engine/storage/files/index_descriptor.h"
#include "engine/storage/files/index_file.h"
#include "engine/storage/tables/commit_journal.h"
#include "engine/storage/tables/commit_undo.h"
#include "engine/storage/tables/data_directory.h"
#include "engine/storage/tables/data_password.h"
#include "platform/rtl/short_string.h"

namespace zeltra {

class TDataSession;
class TMessageReader;
class TDataTableLocks;
class TStorageCursor;

// What a new table's files are made from.
struct TTableDefinition {
    TDataHeaderInfo Header;  // its check value is made from Password
    rtl::ShortString Password;
    std::vector<TFieldDefinition> Fields;
    // The first is the primary index, the others secondary ones; none gives
    // the default primary index.
    std::vector<TIndexDescriptor> Indexes;
    TIndexDescriptor TextIndex = DefaultTextIndexDesc();
};

// What WriteBuffers writes beyond the modified units.
struct TWriteBuffersOptions {
    bool DropBuffers = false;  // trim the caches afterwards
    bool ForceHeader = false;
    bool ForceIndexHeader = false;
    bool ForceBlobHeader = false;
    // Hand what was written to the disk (also with the session's ForceBufferFlush).
    bool FlushOS = false;
};

struct TRepairResult {
    bool DataOK = false;
    bool IndexOK = false;
    bool BlobOK = false;  // true for a table without BLOB fields
};

class TDataTable : public IDataFileTable, public IIndexFileTable, public ICursorTable {
public:
    TDataTable(TDataDirectory& database, const rtl::ShortString& name);
    ~TDataTable() override;
    TDataTable(const TDataTable&) = delete;
    TDataTable& operator=(const TDataTable&) = delete;

    // ---- Identity and uses -----------------------------------------------------------
    const rtl::ShortString& Name() const { return name_; }
    void SetName(const rtl::ShortString& name) { name_ = name; }
    const rtl::ShortString& OpenName() const { return openName_; }
    void SetOpenName(const rtl::ShortString& name) { openName_ = name; }
    // OpenName when set, else Name.
    rtl::ShortString GetDisplayName() const;
    TDataDirectory& Database() const { return database_; }
    TDataSession& GetSession() const;
    rtl::ShortString GetDatabaseName() const;
    uint16_t UseCount() const { return useCount_; }
    uint16_t AccessCount() const { return accessCount_; }
    void AddRef() { ++useCount_; }
    void Release();
    void AddAccessRef() { ++accessCount_; }
    void ReleaseAccessRef();

    bool IsOpen() const { return isOpen_; }
    bool Exclusive() const { return exclusive_; }
    void SetExclusive(bool value) { exclusive_ = value; }
    bool Temporary() const { return temporary_; }
    void SetTemporary(bool value) { temporary_ = value; }
    bool ReadOnly() const { return readOnly_; }
    void SetReadOnly(bool value) { readOnly_ = value; }
    bool ReadOnlyAttribute() const { return readOnlyAttribute_; }
    // The index file was missing at open and was made anew, empty: the
    // indexes must be rebuilt from the records.
    bool IndexRebuildNeeded() const { return indexRebuildNeeded_; }
    // The cursor that opened the table rebuilt the indexes and wrote them,
    // under the write lock it still holds: the index file takes its name,
    // and later opens find it.
    void IndexRebuilt();
    TDataTableLocks* LockSlot() const { return lockSlot_; }

    TDataFile& DataFile() { return dataFile_; }
    TIndexFile& IndexFile() override { return indexFile_; }
    // Opened and used only when the table has BLOB fields.
    TBlobFile& BlobFile() { return blobFile_; }
    bool HasBlobFields() const { return dataFile_.GetBlobFieldCount() > 0; }

    // ---- A table of a remote database (remote_table.cpp) ----------------------------------
    // Its files live on the server: opening one touches no file and takes no
    // lock, and what the headers hold comes from the server's replies.
    bool IsRemote() const;
    // The table's properties in an open reply: the read-only flags, the
    // data header, the password, the field definitions, the index header and descriptors and
    // the BLOB header. 15002 for a reply that does not hold them.
    void ReadHeadersFromReply(TMessageReader& reply);
    // The record slots, last auto-increment value, last update time and
    // record count that every remote position carries.
    void ReadDataStateFromReply(TMessageReader& reply);

    // ---- Files -----------------------------------------------------------------------
    // Counts a use unless NoUseCount; opens the files on the first. Files
    // that an interrupted move left under the backup or upgrade names are
    // put back first, and what an interrupted delete of the backups left is
    // deleted (see table_file_moves.h); a repair also puts back a complete
    // backup set of a table that has no file under its own names. Only
    // NoUseCount, Verify, Repairing, HoldReadLock and Log of the options
    // count here. True when the open left its read lock held.
    bool Open(const TTableOpenOptions& options);
    // The lines an open without a log left for the log of the next cursor
    // that opens the table: what the open put back, deleted or set right.
    std::vector<std::string> TakeOpenFindings();
    // Puts right, as an open would, what a move of the table's files that
    // stopped part-way left under its name (a rename's notes, a build's
    // note, a drop, a kept set): before anything asks by the name whether
    // the table is there, or makes, deletes or moves files under it. For a
    // table that is not open; the lines wait as an open's do. Nothing for
    // files no other process shares.
    void SettleStoppedMoves();
    // And then, the data file there, deletes what an earlier restore or
    // index change left beside it, as an open does: before a restore sets
    // the table's files aside, so that its aside set holds no older file.
    // Both under the table's move lock, which no move that is still running
    // leaves to another: what they decide from is what they act on.
    void SettleStoppedMovesAndLeftovers();
    // Before new files take the table's name (a create, a rename or copy
    // onto it, a restore), for a table that is not open: a commit that a
    // stopped writer left in the journal is put back into the files it was
    // written for, by an open, where they are there and undamaged, so that
    // a kill before the new files are in place finds those whole. Raises
    // what refuses the open for a while (in use, locked, not permitted).
    void PutBackStoppedCommit();
    // Then, once nothing can refuse the new files any more and they are
    // about to take the name (a create, a rename; a restore sets the journal
    // aside with the old files instead): a commit still in the journal is of
    // files that are gone or damaged, and is cleared under the write lock,
    // so that no open puts it into the new ones.
    // Cleared, not deleted: a super journal that lists it finds the table
    // done with its commit, and the commit's other tables are put back.
    void ClearStoppedCommit();
    // Ends a use unless keepUseCount; closes the files when no use is left
    // and no transaction holds the table.
    void Close(bool finalClose, bool keepUseCount);
    // The files of a new table, open with one use. With temporaryFiles the
    // files are deleted when they close. Whatever was made is deleted again
    // when a step fails.
    void CreateFiles(const TTableDefinition& definition, bool temporaryFiles);
    // Deletes the table's files with the leftovers beside them (LeftoverNames),
    // under the table's move lock; raises 11013 while a build of the table runs.
    void DeleteFiles();
    // Renames the files into target under newName (a data extension is
    // dropped); with toBackup under the backup extensions, replacing older
    // backups. Raises 13060, renaming nothing, when a target file exists;
    // otherwise beforeFirstMove runs just before the first file moves.
    void RenameFiles(TDataDirectory& target, const rtl::ShortString& newName, bool toBackup,
                     const std::function<void()>& beforeFirstMove = {});
    // The files under the backup extensions take the table's own names back;
    // missing ones are skipped. Raises 13060, moving nothing, when a file of
    // the table's own name exists.
    void RestoreBackupFiles();
    // The files under the backup extensions, where they exist.
    void DeleteBackupFiles();
    // The files under the upgrade extensions, replacing older ones, and back;
    // as RenameFiles and RestoreBackupFiles do with the backup extensions.
    void RenameFilesToUpgrade();
    void RestoreUpgradeFiles();
    // Copies of the open files, their buffers written first, under the backup
    // extensions; older backups are replaced.
    void SaveBackupCopies();
    // Every file emptied; every cached unit dropped.
    void EmptyFiles();
    void ResetHeaders();
    // Before all indexes are rebuilt.
    void DropIndexBuffers();
    // The safety copy of the index file, in target's directory. Kept
    // (without deleteOnly, from another database, or by KeepIndexCopy), it
    // becomes the table's index backup, in place of the whole backup set
    // an earlier operation kept: never beside a part of it.
    void CopyIndexFileTo(TDataDirectory& target);
    void RestoreIndexBackup(TDataDirectory& source, bool skipRestore, bool deleteOnly);
    void KeepIndexCopy(TDataDirectory& source);
    void ReadHeaders();
    // True when another process changed the table since the last read; its
    // cached units are then dropped. The data header's counter is the signal;
    // stored is the data header just read, when it was.
    bool RereadHeaders(const TDataHeader* stored = nullptr);
    void VerifyFiles();
    TRepairResult RepairFiles(TStorageCursor& cursor, bool verifyOnly);

    // ---- Buffers ---------------------------------------------------------------------
    // Outside a transaction: the modified units and definitions of every
    // file, then the headers, each flushed before the next when asked, the
    // data header last, since other processes learn of the change through
    // its counter.
    // Inside a transaction only the counters move, in memory.
    void WriteBuffers(const TWriteBuffersOptions& options);
    void MarkHeadersChanged(bool data, bool index, bool blob);
    void DiscardBuffers(bool dropAll, bool rereadHeaders, bool rereadIndexDescs);
    // The undo of one write whose caches hold earlier writes not yet on disk
    // (see TBufferedFile::KeepUndo), for each open file: kept from before its
    // first change, dropped once it completed, or used to put the caches and
    // headers back when it failed. When a cache is full of modified units,
    // what the caches hold is committed first.
    void KeepWriteUndo();
    void DropWriteUndo();
    void UndoWrite();
    void FlushOSBuffers();

    // ---- Locks (data_table_locks.cpp) ----------------------------------------------------
    // Each lock on the data file is tried once and then LockRetryCount more
    // times, LockWaitTime milliseconds apart (the session's settings).
    // True when the headers changed while the lock was taken.
    bool LockRecord(int32_t recordNo);
    void UnlockRecord(int32_t recordNo);
    void UnlockAllRecords(bool pending);
    bool IsRecordLocked(int32_t recordNo) const { return lockedRecords_.IsSet(recordNo); }
    bool IsRecordUnlockPending(int32_t recordNo) const { return pendingUnlocks_.IsSet(recordNo); }
    bool LockTable();
    void UnlockTable();
    bool TableLocked() const { return tableLocked_; }
    bool TableUnlockPending() const { return tableUnlockPending_; }
    bool LockSemaphore(int32_t number);
    bool UnlockSemaphore(int32_t number);
    void UnlockAllSemaphores();
    // The lock slot's read and write locks around each cursor operation;
    // True when newly taken and the headers had changed.
    bool ReadLock();
    // The read lock as ReadLock takes it, headers re-read, but only when that
    // needs no wait: false, holding nothing new, while a writer holds the table.
    bool TryReadLock();
    // A read lock asked for now would take nothing and read no header again:
    // this session holds the slot's lock already, or the table is locked or
    // has no slot.
    bool ReadLockHeld() const;
    void ReadUnlock();
    bool WriteLock();
    void WriteUnlock();

    // ---- Transactions (data_table_locks.cpp) ----------------------------------------------
    bool InTransaction() const override { return inTransaction_; }
    void StartTransaction();
    // Writes the changes: the units, flushed, then the headers, flushed,
    // whether or not flush asks for it. Without endTransaction the
    // transaction goes on and its locks stay; so it does when the writing
    // fails, so that the caller can commit again or roll back. Once written,
    // the commit stands: the transaction ends (or goes on) and every lock is
    // let go that can be, and only then a failure to let one go is raised.
    // While a commit is refused (see RefuseCommit) it raises that error and
    // writes nothing.
    void CommitTransaction(bool flush, bool endTransaction);
    // The steps of a commit, for a commit of several tables
    // (TDataDirectory::CommitTransaction): the journal of each table, the
    // writes of each, then the commit point, then the end of each.
    // Whether a commit would write anything to the files, or complete a
    // commit that failed.
    bool CommitWrites();
    // Takes the write lock (kept until EndCommit or the rollback) and writes
    // the journal, naming superJournal when not empty.
    void BeginCommit(bool flush, const std::string& superJournal);
    void WriteCommit(bool flush, bool endTransaction);
    // Clears the journal this table wrote, flushed when asked: the commit
    // point of a commit of this table alone, unless its data file's flush
    // was (commit_proof.h); then never flushed.
    void ClearJournal(bool flush);
    // The commit stands: the transaction ends or goes on, its locks are let go.
    void EndCommit(bool endTransaction);
    // Raises the error that refuses the transaction's commit, if any.
    void CheckCommitAllowed() const;
    // A write of the transaction failed part-way and left some of its
    // changes in the caches: committed, they would make a half row. The
    // commit raises that write's error until a rollback drops them.
    void RefuseCommit(std::exception_ptr writeFailure) { commitRefusal_ = std::move(writeFailure); }
    // Puts back what a commit that failed part-way wrote, drops the caches
    // and reads the headers back; when any of it fails the transaction goes
    // on with its locks, for another rollback.
    void RollbackTransaction();
    // Counts the rollbacks, failed ones too: each may change the table
    // beneath a cursor that otherwise trusts nobody else writes it.
    uint32_t RollbackCount() const { return rollbackCount_; }
    // Counts the commits that were written: each stands, whatever letting go
    // of the locks met after it.
    uint32_t CommitCount() const { return commitCount_; }

    // ---- Passwords -------------------------------------------------------------------
    const TDataPassword& GetPassword() const { return password_; }
    void CheckPassword(const TPasswordCheckValue& checkValue) override;
    TPasswordCheckValue MakePasswordCheckValue(const rtl::ShortString& password);
    // The data header values of a new or altered table; an encrypted one gets
    // the check value of the password, which joins the session's passwords.
    void SetHeaderInfo(const TDataHeaderInfo& info, const rtl::ShortString& password);
    void EncryptBuffer(std::span<uint8_t> buffer) override { password_.EncryptBuffer(buffer); }
    void DecryptBuffer(std::span<uint8_t> buffer) override { password_.DecryptBuffer(buffer); }

    // ---- What the files ask ----------------------------------------------------------
    bool Changed() const override { return changed_; }
    void SetChanged() override { changed_ = true; }
    bool StrictChangeDetection() const override;
    bool ForceBufferFlush() const override;
    rtl::ShortString TableName() const override { return GetDisplayName(); }
    rtl::ShortString DatabaseName() const override { return GetDatabaseName(); }
    // Under the write lock (or held exclusively), outside a transaction:
    // what the units overwrite goes to the rollback journal first, and the
    // commit that ends the write writes the file's header and flushes it.
    bool SpillUnits(TBufferedFile& file) override;
    // Under the write lock, outside a transaction and its commit: one
    // process's writes mostly follow one another under it, each overwriting
    // what the one before wrote or read.
    bool WantsDiskImages() const override;
    std::optional<TIndexKeyField> FindStoredField(int16_t fieldNo) const override;
    int32_t GetIndexPageSize() const override { return static_cast<int32_t>(dataFile_.GetIndexPageSize()); }
    bool IsEncrypted() const override { return dataFile_.IsEncrypted(); }

    // ---- What the cursor's index and record operations ask -----------------------------
    int32_t GetLocaleID() const override { return static_cast<int32_t>(dataFile_.GetLocaleID()); }
    int32_t GetActiveRecordCount() const override { return static_cast<int32_t>(dataFile_.GetRecordCount()); }
    void SetActiveRecordCount(int32_t count) override {
        dataFile_.SetRecordCount(static_cast<uint32_t>(count));
    }
    int32_t GetRecordSlotCount() const override { return dataFile_.GetUnitCount(); }
    bool ReadRecord(IBufferedFileCursor& cursor, int32_t recordNo, bool readAhead,
                    std::span<uint8_t> dest) override;
    int32_t VisitRecords(IBufferedFileCursor& cursor, int32_t first, int32_t maxCount,
                         TRecordVisitor visit) override;

    // The table's display name and its database's: the context of its errors.
    TErrorContext Names() const;
    [[noreturn]] void RaiseError(uint16_t code) const;

private:
    // The extensions of the table's three files.
    struct TFileExtensions {
        rtl::ShortString Data, Index, Blob;
    };
    TFileExtensions Extensions(bool backup) const;
    static TFileExtensions UpgradeExtensions();
    // The files under the extensions take the table's own names back.
    void RestoreFilesFrom(const TFileExtensions& ext);
    static std::array<rtl::ShortString, 3> FileNames(const rtl::ShortString& base,
                                                     const TFileExtensions& ext);
    void DeleteExistingFiles(const std::array<rtl::ShortString, 3>& names) const;
    // Moves the three files from the names they are assigned to the targets,
    // all or none, the data file first or last; a missing index or BLOB file
    // is skipped. 13060 when a target exists. beforeFirstMove runs once the
    // files are whole on the disk, before any of them moves.
    void MoveFiles(TDataDirectory& target, const std::array<rtl::ShortString, 3>& targets, bool dataFirst,
                   const std::function<void()>& beforeFirstMove = {});
    // Names and flags of the files for an existing table, or a new one.
    void AssignFileNames(bool temporaryFiles);
    bool RecoversMoves() const;
    // Whether the folder holds nothing under the table's name but its own
    // files and its journal: then nothing is left to finish or clear of an
    // operation that stopped, and one listing of the folder spares the look
    // for each name such an operation uses.
    bool OnlyOwnFilesThere() const;
    // Whether the table's data file is there under the table's own name.
    bool OwnDataFileThere() const;
    using TFindingReport = std::function<void(std::optional<std::string> line)>;
    // A rename's notes and a build's note under the table's name, looked
    // up by name: whatever they left is settled, with or without the data file.
    void FinishNotedMoves(const TFindingReport& report);
    // With the table's data file missing: what a build, a drop or a move
    // that kept the old files left in its place.
    void PutBackMissingDataFile(bool repairing, const TFindingReport& report);
    // Each returns the line that tells what it did, if it did anything.
    std::optional<std::string> RecoverStoppedMove(bool withoutOwnFiles);
    std::optional<std::string> DeleteIncompleteBackups();
    std::optional<std::string> FinishStoppedRename();
    // Only while the table's data file is not there: whatever is there then belongs to a drop.
    std::optional<std::string> FinishStoppedDrop();
    // What a restore or an index change that stopped left beside a whole table.
    std::vector<std::string> DeleteLeftovers();
    // The sets of files a restore or an index change keeps beside the
    // table's own under names of their own, with the label for the log.
    struct TLeftoverSet {
        std::array<rtl::ShortString, 3> Names;
        std::string Label;
    };
    std::vector<TLeftoverSet> LeftoverSets() const;
    // Their names, for a drop, which deletes them with the table: left, an
    // aside set would be put back as the table. A backup or upgrade set an
    // operation kept on purpose is no part of the table, and stays.
    std::vector<std::array<rtl::ShortString, 3>> LeftoverNames() const;
    // Raises 11013 while a build of the table holds its note: the files
    // beside the table, and the table's own, are then that build's.
    void CheckNoBuildRunning() const;
    // An incomplete backup set and the leftovers, beside the data file.
    void DeleteAllLeftovers(const TFindingReport& report);
    // The open's findings, kept for the next cursor's log.
    TFindingReport KeepFindings();
    // What a build that no longer runs left (build_note.h): the files of
    // its new table under their temporary name, whether or not the table is
    // there, and the table's files it had begun to replace.
    std::vector<std::string> DeleteStoppedBuild();
    // The safety copy an index change makes of the index file in database's
    // directory: a name no backup uses, so that the copy never takes the
    // place of one another operation kept.
    rtl::ShortString IndexCopyName(const TDataDirectory& database) const;
    // The name the index file is made under when it is made anew at an open.
    rtl::ShortString RemadeIndexName() const;
    // The table's index file name in database's directory, with suffix.
    rtl::ShortString IndexFileNameWith(const TDataDirectory& database, std::string_view suffix) const;
    // Moves the files onto targets, the data file last, under notes that let
    // an open finish the move when it stops part-way.
    void MoveFilesNoted(TDataDirectory& target, const rtl::ShortString& newName,
                        const std::array<rtl::ShortString, 3>& targets,
                        const std::function<void()>& beforeFirstMove);
    // The count the data header should hold, when a write that stopped
    // before its headers left it off the primary index's keys
    // (stale_record_count.cpp); reads the index's root page.
    std::optional<uint32_t> StaleRecordCountFix();
    // Writes that count under the write lock; the line that tells it, when written.
    std::optional<std::string> CorrectStaleRecordCount();
    // Opens the data file; false instead when it is missing.
    bool OpenDataFileIfThere();
    // Opens the index file; true instead, leaving it closed, when it is
    // missing or empty (or, with remakeHalfMade, too short to hold its header and
    // descriptors: half made by a create or a remake that stopped) and this
    // process may write it.
    bool IndexFileMissing(bool remakeHalfMade);
    // Makes a lost index file anew once the stopped commit a journal holds is
    // put back into the data and BLOB files: the index is rebuilt from the
    // data as it then stands. The line that tells of the commit put back.
    std::optional<std::string> RemakeIndexFile(bool remakeHalfMade);
    // Makes an empty index file with the current descriptors' defaults,
    // under the name RemadeIndexName until IndexRebuilt.
    void RecreateIndexFile();
    void CloseFiles();
    enum TTableFile : uint8_t { kDataFile, kIndexFile, kBlobFile };
    TEngineFile& EngineFileOf(TTableFile file);
    TTableFile KindOf(const TBufferedFile& file) const;
    // Hands what was written to the file to the disk when flush asks for it.
    // A write not flushed yet, or whose flush failed, is flushed at the next
    // chance, so a commit given again never leaves it behind.
    void FlushWritten(TTableFile file, bool wrote, bool flush);
    // The files in use: data, index and, when open, BLOB.
    std::vector<TBufferedFile*> OpenFiles();
    std::vector<TEngineFile*> EngineFiles();
    // RereadHeaders after a lock was just taken; when the re-read fails the
    // lock is let go by release before the error passes on.
    bool RereadOrRelease(const std::function<void()>& release, const TDataHeader* stored = nullptr);
    // Under a read lock just taken: a journal made since the table was
    // opened is looked at, a commit stopped in it dealt with, and the headers
    // read again.
    bool RereadUnderReadLock();
    // Under a read lock just taken, the data header as stored, read as the
    // re-read of the headers would: when it tells of a journal this process
    // does not have open yet, the journal is opened.
    std::optional<TDataHeader> OpenJournalMadeSinceOpen();
    // Under a read lock just taken: puts back a commit a writer that is gone
    // left in the journal, under the write lock, and takes the read lock
    // again; true when it let go of the lock meanwhile.
    bool RecoverStoppedCommitBeforeRead();
    // For a reader who may not write, under its read lock (or with the table
    // to itself): a stopped commit whose files hold it whole is read as it
    // stands; one to put back is refused, as only a user who may write can.
    void CheckStoppedCommitReadable();
    // Tries a lock on the data file once and then up to the session's
    // LockRetryCount more times; False when the retries ran out.
    bool LockWithRetries(const std::function<bool()>& tryLock, const std::function<void()>& afterFailure = {},
                         const std::function<void()>& beforeRetry = {});
    // Sleeps the session's wait time.
    void WaitBeforeRetry() const;
    // Saves what the commit about to write overwrites (TCommitUndo).
    void SaveForRollback();
    void SaveForRollback(TBufferedFile& file);
    // Whether the table's commits keep a journal: a table in memory or a
    // temporary one does not outlive its process.
    bool JournalsCommits() const;
    // Whether a write outside a transaction is flushed as it commits: with
    // the session's ForceBufferFlush, and on a table whose caller flushes
    // its writes (FlushOSBuffers).
    bool FlushesEachWrite() const;
    // Made on first use, closed with the files.
    TCommitJournal& Journal();
    // The lock slot's hold number of its write lock (TDataTableLocks::WriteHold).
    uint64_t WriteHold() const;
    // Saves what the commit overwrites and writes it as the journal. A
    // journal found there first, outside a commit of this table that failed
    // and is done again, is put back first.
    void JournalCommit(bool flush, const std::string& superJournal);
    // Writes back the bytes Undo saved, which memory then no longer knows on disk.
    void PutBack(TCommitUndo& undo);
    // Of a file's header area, the bytes a commit may write: what it saves.
    int64_t HeaderBytesToSave(TTableFile kind) const;
    // Lists in the undo what a flushed commit is to write to the data file,
    // when wanted and possible, as the proof its journal carries; drops it otherwise.
    void ProveDataWrites(bool wanted);
    // After the data file's flush or the journal's clear failed: a journal
    // image without the proof, so that a file that reached the disk all the
    // same is put back as the commit reported failed is.
    void WithdrawProof();
    // What WriteBuffers writes outside a transaction, and a commit inside one.
    void WriteUnits(const TWriteBuffersOptions& options, bool flush);
    // Puts back what a write that failed wrote and clears its journal; the
    // undo is kept when that fails.
    void PutBackUndo();
    // Puts back what a commit that failed wrote, under the write lock, and
    // clears its journal; the undo is kept when that fails.
    void PutBackFailedCommit();
    // Drops the undo of this process's failed commit once another process
    // has put that commit back; with the write lock held.
    void ForgetCommitPutBackElsewhere();
    // With the write lock held (or the table held exclusively): puts back
    // the commit a journal that is there tells of, unless its super journal
    // says it completed, and clears the journal. The line that tells it.
    std::optional<std::string> RecoverJournal();
    // The commit point of a stopped commit: its journal cleared, and the
    // super journal it names removed once no other table needs it.
    void ClearJournalOfCommit(const std::string& superJournal);
    // What the journal holds, read for the table's open files; none when torn.
    std::optional<TJournalContent> ReadJournalContent();
    // Whether the files hold the stopped commit content tells of in part:
    // not when it passed its commit point, nor when it was torn.
    bool MustPutBack(const std::optional<TJournalContent>& content);
    // With the write lock held: RecoverJournal, unless this process's own
    // failed commit is still to be completed or rolled back.
    std::optional<std::string> RecoverStoppedCommit();
    // RecoverStoppedCommit under the write lock, when there is a journal or
    // a failed commit of this process's own; for a table this process may
    // write.
    std::optional<std::string> RecoverJournalUnderWriteLock();
    // Before each first image of a commit by a writer that shares the table:
    // the data header's mark that tells its readers there is a journal. A
    // header put back without it is marked again by the next commit.
    void MarkJournalMade();
    // Before the table's files are renamed or deleted: a commit its journal
    // holds is put back (by an open, when the files are closed) and the
    // journal goes, so that it never lies beside another table's files.
    void DeleteJournalBeforeMove();
    // Before the files of a table that holds nothing go: whatever the
    // journal holds was written for no table.
    void DeleteJournalUnread();
    // Writes the data header with a counter past shown, flushed.
    void MovePastChangeCount(uint32_t shown);
    // Step under the lock slot's write lock, without the transaction byte,
    // taken here unless already held.
    void UnderWriteLock(const std::function<void()>& step);
    // Step under slot's write lock (with the transaction byte when
    // withTrans), taken here unless already held.
    static void WithSlotWriteLock(TDataTableLocks& slot, bool withTrans, const std::function<void()>& step);
    // Lets go of the write lock a commit kept.
    void ReleaseCommitWriteLock();
    // The bookkeeping of a record lock taken or let go.
    void NoteRecordLocked(int32_t recordNo);
    void NoteRecordUnlocked(int32_t recordNo);
    // A remote table's record and table locks are the server's, taken before
    // it answered and let go by it: the table only notes them, so that its
    // own checks (a record locked twice, a table lock over locked records)
    // answer as the server's would. Nothing is re-read: every reply carries
    // the state (remote_table.cpp).
    bool NoteServedRecordLock(int32_t recordNo);
    void NoteServedRecordUnlock(int32_t recordNo);
    bool NoteServedTableLock();
    void NoteServedTableUnlock();
    // A record lock the data file does not hold (see firstUncommittedSlot_).
    bool LockedInMemoryOnly(int32_t recordNo) const {
        return firstUncommittedSlot_ > 0 && recordNo >= firstUncommittedSlot_;
    }
    // A commit that keeps the transaction made its slots visible: the locks
    // noted in memory only are taken on the data file now.
    void LockCommittedSlots();
    // Releases the file's locks of these records (all but those held in
    // memory only) in as few calls as the file allows.
    void ReleaseFileRecordLocks(const TRecordsBitmap& records);

    TDataDirectory& database_;
    rtl::ShortString name_;
    rtl::ShortString openName_;
    uint16_t useCount_ = 0;
    uint16_t accessCount_ = 0;
    bool isOpen_ = false;
    bool exclusive_ = false;
    bool readOnly_ = false;
    bool readOnlyAttribute_ = false;
    bool temporary_ = false;
    bool indexRebuildNeeded_ = false;
    std::vector<std::string> openFindings_;
    bool inTransaction_ = false;
    bool changed_ = false;
    TDataTableLocks* lockSlot_ = nullptr;
    std::array<bool, 3> unflushed_{};
    // The caller asked for FlushOSBuffers: it wants each write durable.
    bool callerFlushes_ = false;
    bool dataHeaderDue_ = false;  // another header was written since the data header
    // A re-read failed after the data header was taken: the other headers
    // and the caches may still be older, whatever its counter says.
    bool rereadDue_ = false;
    TRecordsBitmap lockedRecords_;
    TRecordsBitmap pendingUnlocks_;
    // Inside the table's transaction, the first slot that no header on disk
    // counts yet (0 outside): no other session can reach a record there
    // before the commit, so its lock is only noted in lockedRecords_.
    int32_t firstUncommittedSlot_ = 0;
    bool tableLocked_ = false;
    bool tableUnlockPending_ = false;
    // What the running transaction's failed commits overwrote.
    TCommitUndo commitUndo_;
    std::optional<TCommitJournal> journal_;
    // The error that refuses the transaction's commit until a rollback
    // succeeds: the last rollback's, when it failed, or a failed write's.
    std::exception_ptr commitRefusal_;
    // The lock slot's write lock, taken by a commit and kept when it failed
    // until the transaction ends: let go between the failed commit and the
    // rollback, other processes would read the mix of old and new units the
    // commit left on disk.
    bool commitWriteLocked_ = false;
    uint32_t rollbackCount_ = 0;
    uint32_t commitCount_ = 0;
    TRecordsBitmap semaphores_;
    TDataPassword password_;
    TDataFile dataFile_;
    TIndexFile indexFile_;
    TBlobFile blobFile_;
};

}  // namespace zeltra
