#pragma once
// The table cursor: one object per open use of a table by one client. It
// builds on the cursor state the storage layer keeps (TStorageCursor: the
// active index and its key layout, the position, the range, the open BLOB
// buffers) and adds the life of a cursor: its table name and mode flags, the
// open and close of its table, its own copies of the field definitions, the
// record buffers it works with, table creation, and change detection.
//
// Invariants:
// - a cursor is registered with its database from construction to
//   destruction; the database frees those still registered when it goes;
// - callers name a cursor by its Handle() and get it back through
//   FindCursor, which looks the handle up among the live cursors and never
//   turns a number into a pointer unchecked;
// - a cursor is either closed, holding nothing of a table, or open, holding
//   one use of its table and the buffers taken at open; an open that fails
//   half-way leaves it closed with the table, its locks and files released;
// - while open, the saved change counters are those the cursor last reacted
//   to: a refresh saves the counters first, so one change is reacted to once;
// - an exclusive cursor, and one on files that may only be read, never
//   refreshes: nobody else can have written the table.
//
// A cursor of a remote database is the client half of a cursor object on
// the server (remote_cursor.cpp): every operation is one request carrying
// the server's handle, and the position, record count and table state are
// those the server reported last. Each operation branches once between the
// two forms; both leave the same position, cracks and counts behind.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string_view>
#include <vector>

#include "engine/cursor/maintenance/table_design.h"
#include "engine/cursor/transfer/table_transfer.h"
#include "engine/expr/expression_tree.h"
#include "engine/foundation/crypto/md5.h"
#include "engine/storage/storage_cursor.h"
#include "engine/storage/tables/data_directory.h"
#include "engine/storage/tables/database_members.h"
#include "engine/wire/message_reader.h"
#include "platform/rtl/short_string.h"

namespace zeltra {

class TBlobHeader;
class TDataDirectory;
class TDataHeader;
class TDataSession;
class TDataTable;
class TIndexFileHeader;
class TMessageWriter;
class TRecord;

// How a filter added to a cursor is built and evaluated.
struct TFilterOptions {
    // Starts from the records the filters before it let through.
    bool AfterOtherFilters = false;
    bool EstimateCosts = false;
    // With EstimateCosts: only the figures the condition's AND chains are
    // ordered by; the whole condition's stay unset (for no plan and no join order).
    bool ChainEstimatesOnly = false;
    // The tree's levels were marked on this cursor just before.
    bool LevelsMarked = false;
    // String equality ignores case.
    bool CaseInsensitive = false;
    // A trailing "*" of a string constant is part of the value.
    bool NoPartialCompare = false;
};

class TDataCursor : public TStorageCursor, public IDatabaseCursor {
public:
    // Registers the cursor with its database. In a remote database the
    // server makes its cursor object first, unless NoServerCursor: a result
    // cursor's handle comes with its statement's reply.
    explicit TDataCursor(TDataDirectory& database, bool noServerCursor = false);
    ~TDataCursor() override;
    TDataCursor(const TDataCursor&) = delete;
    TDataCursor& operator=(const TDataCursor&) = delete;

    // The live cursor a handle names; nullptr for a handle of no cursor or of
    // one already freed.
    static TDataCursor* FindCursor(int32_t handle);

    // Closes the cursor; it stays registered until it goes.
    void FreeCursor() override;
    void SetCallbackThread(void* thread) override { callbackThread_ = thread; }
    // Server side: the thread whose client the cursor's callbacks reach.
    void* CallbackThread() const { return callbackThread_; }

    TDataDirectory& Database() const { return database_; }
    TDataSession& GetSession() const;
    bool IsRemote() const;
    // The open table; nullptr while closed.
    TDataTable* Table() const { return table_; }

    // ---- Names --------------------------------------------------------------------------
    // The file name part without the data extension, cut to 60 characters.
    // 10031 while open.
    void SetTableName(const rtl::ShortString& name);
    const rtl::ShortString& TableName() const { return tableName_; }
    void SetDisplayName(const rtl::ShortString& name);
    // The table and database names every error of the cursor carries.
    rtl::ShortString GetDisplayName() const;
    rtl::ShortString GetDatabaseName() const;

    // ---- Mode flags, set while closed -------------------------------------------------------
    bool Exclusive = false;
    // Records a remote cursor fetches per next or prior request; a local
    // cursor reads one record at a time whatever it says.
    int32_t RecordBlockSize = 1;
    // Set by the creator of a remote result cursor from its statement's reply.
    uint32_t ServerHandle = 0;
    bool ReadOnly = false;
    bool ResultCursor = false;
    bool SourceCursor = false;
    bool Temporary = false;
    bool NoUseCount = false;
    // Opened for verify or repair: no verification, no index, no position.
    bool Repairing = false;
    bool Restructuring = false;
    // Suspends change detection while a statement writes the table through another cursor.
    bool NoChangeDetection = false;

    bool Active() const { return active_; }
    // Set by the open: the files carry the read-only attribute, so no lock is
    // taken and no change looked for.
    bool ReadOnlyFiles() const { return readOnlyFiles_; }

    // ---- Open and close -----------------------------------------------------------------
    // With keepTable the table object is already set (table creation).
    void OpenCursor(bool keepTable = false);
    void CloseCursor(bool force = false);

    // ---- Field definitions and record layout ---------------------------------------------------
    std::span<const TFieldDefinition> FieldDefs() const { return fieldDefs_; }
    uint16_t FieldCount() const { return static_cast<uint16_t>(fieldDefs_.size()); }
    uint16_t RecordSize() const { return recordSize_; }
    uint32_t LocaleID() const { return localeID_; }
    const uint8_t* SortTable() const { return sortTable_; }
    bool HasValidityChecks() const { return hasValidityChecks_; }
    bool HasDefaults() const { return hasDefaults_; }
    bool HasComputedFields() const { return hasComputedFields_; }
    bool HasAutoInc() const { return hasAutoInc_; }
    // Replaces the field list of a result cursor; computed fields get places after the stored record.
    void SetFieldDefs(std::span<const TFieldDefinition> defs);
    // Completes the origin members of the field list.
    void PrepareFieldDefs();
    // The RecordHash a post writes and an edit compares. Without BLOB fields
    // on a table cursor it covers the whole image; otherwise only the fields
    // that are neither BLOBs nor hidden count. Not for repair cursors.
    TMD5Digest CalcRecordHash(std::span<const uint8_t> record);
    // How often CalcRecordHash worked out where the field list's hashed fields end.
    uint32_t HashLayoutsFound() const { return hashLayoutsFound_; }
    TRecord& OldRecord() const { return *oldRecord_; }
    TRecord& NewRecord() const { return *newRecord_; }
    TRecord& HashRecord() const { return *hashRecord_; }

    // ---- Change detection ----------------------------------------------------------------
    void SaveChangeCounters();
    bool TableChanged() const;
    void RefreshIfChanged();
    void RefreshIfChangedStrict();
    // Before every local read; ReadUnlockTable ends it.
    void CheckForChangeDetection() override;
    void ReadUnlockTable() override;
    // After the table changed by other means than this cursor (streams,
    // imports, statements): the range, filters and position again.
    void ResyncCursor();
    // Looks for changes whatever the session's setting.
    void Refresh();
    // While a hold is open, ReadUnlockTable keeps the table's read lock: the
    // reads of a batch share one lock and one header read (read_lock_hold.h).
    void BeginReadLockHold() { ++readLockHolds_; }
    void EndReadLockHold() { --readLockHolds_; }
    // The table's read lock now, if no writer holds it: true when it is held
    // or no read needs it; false, nothing waited for, otherwise.
    bool TryReadLockTable();
    // A read's lock and release would do nothing now, nor its change check
    // but ask an active callback filter again: a hold keeps the table's
    // lock, which no other session writes under and whose taking read the
    // headers already, and the table's counters are those the last check saw.
    bool ReadLockKeptUnchanged() const;

    // ---- Whole-table operations -------------------------------------------------------------
    // Each commits a pending transaction first. Delete and rename need the
    // cursor closed (10031) and no other user of the table (11013); a table
    // that does not exist, or whose files cannot be read, is never touched.
    void DeleteTable();
    // Only the file-name part of newName is used.
    void RenameTable(const rtl::ShortString& newName);
    // On an open, exclusive, writable cursor: no record is left, the
    // full-text parameters stay, and the cursor stands before the first record.
    void EmptyTable();
    // The table's files under the backup extensions, older backups replaced;
    // missing files skipped. Needs the cursor closed.
    void RenameToBackup();
    // The table's files into target's directory under newName. Needs the cursor closed.
    void MoveTableTo(TDataDirectory& target, const rtl::ShortString& newName);
    // Rebuilds the table in the order of the named index (empty: the
    // primary), without the slots of deleted records, keeping every
    // RecordID, RecordHash and auto-increment value. The source's files stay
    // untouched until the rebuilt table is complete; they then take the
    // backup names, the rebuilt files take theirs, and only then are the
    // backups deleted (noBackup). Needs a closed, exclusive, writable cursor;
    // returns the number of records written.
    int32_t OptimizeTable(const rtl::ShortString& indexName, bool noBackup, bool remoteProgress);
    // Copies the records the cursor shows, in its order, into targetTable of
    // targetDatabase (empty: the cursor's own; "Memory": the in-memory
    // database; else a directory), replacing a table of that name once the
    // copy is complete. Hidden fields are left out and computed ones become
    // stored; with copyIndexes every index whose key fields were copied
    // comes along, else only the RecordID index. Records keep their
    // RecordIDs, and their RecordHashes where the copy lays them out alike.
    // Needs an open cursor.
    void CopyTable(const rtl::ShortString& targetDatabase, const rtl::ShortString& targetTable,
                   bool copyIndexes, bool remoteProgress);
    // 11014 unless the cursor is open.
    void CheckOpen() const override;
    // Verifies (verifyOnly: nothing is written) or repairs the table: the
    // file headers and full-text parameters, every physical record's
    // RecordID, checksum, keys, word keys and BLOB chains, the index trees,
    // and the header counters; indexes that miss keys are rebuilt from the
    // records, and a repair puts deleted records back on the free chain. Every finding is a line of the log
    // callback, the steps and their percentages go to the stepped-progress callback. A repair first keeps
    // copies of the files under the backup extensions, and reports a record it deletes through the data-lost
    // callback. Needs a closed, exclusive cursor, writable unless verifyOnly. True when nothing was found
    // wrong.
    bool RepairTable(bool verifyOnly, bool fixBlobStamps, bool remoteSteppedProgress, bool remoteLog,
                     bool forceIndexRebuild, bool undelete);
    // Walks the BLOB chain that starts at firstBlock for physical record
    // recordNo, logging every damage; repair cuts the chain where it breaks,
    // mends the links back and the size, and clears firstBlock when the chain
    // is not the record's value. With fixBlobStamps a first block of another
    // stamp takes the record's. claimedBlocks holds the blocks of the chains
    // walked before in the run, which this chain may not enter, and takes
    // this chain's. True when the chain is sound.
    bool VerifyBlobChain(bool verifyOnly, int32_t& firstBlock, uint32_t stamp, int32_t recordNo,
                         uint32_t recordID, bool fixBlobStamps, std::set<int32_t>& claimedBlocks);

    // ---- Alter table (table_alter*.cpp) -----------------------------------------------------
    // Gives the table a new definition, as creation takes one; fields of the
    // new list take the values of the old fields of their number, new
    // numbers start empty, missing ones are dropped. It does the least work
    // that reaches the definition: names, descriptions and header values are
    // rewritten in place; changed indexes or full-text settings are rebuilt
    // alone; anything else builds the table anew, record by record, and puts
    // it in place of the old one (whose files stay as backups unless
    // noBackup). Values and records that cannot be kept are reported through
    // the data-lost callback, which may stop the run: a stopped run leaves
    // the table as it was, and so does a failing one. LastAutoIncValue -1, no
    // stop-word list and empty character sets keep the table's own. Needs a
    // closed, exclusive, writable cursor.
    void AlterTable(TTableDesign& design, bool noBackup, bool remoteProgress, bool remoteDataLost);
    // Whether a field's stored form or checks differ; the name and the
    // description do not count.
    static bool FieldDefinitionChanged(const TFieldDefinition& current, const TFieldDefinition& next);
    // Whether an index's keys differ: their layout, fields, order or the
    // definitions of their fields (the open table's against Fields). 9985
    // for a key field that is none of Fields.
    bool IndexDefinitionChanged(const TIndexDescriptor& current, const TIndexDescriptor& next,
                                std::span<const TFieldDefinition> fields) const;
    // Writes the header values of the open table; it must stay encrypted or not as it is.
    void SetHeaderInfo(const TTableOptions& options);

    // ---- Header information and upgrade (data_header_info.cpp, table_upgrade.cpp) --------------
    // The table's data header, open or closed, and the password (cut to
    // maxLength) under which it can be read. A table of an older format shows
    // its header in the current layout with its own version byte. 12036 for
    // a header of another format or engine signature, 10498 for an encrypted
    // table whose password the session does not have and its callback does
    // not give.
    void GetDataHeader(TDataHeader& header, rtl::ShortString& password, int32_t maxLength);
    // Copies of the open table's file headers; nothing while closed, and the
    // BLOB header only with BLOB fields.
    void GetIndexHeader(TIndexFileHeader& header) const;
    void GetBlobHeader(TBlobHeader& header) const;
    // Converts a table of an older format into the current one: its records,
    // definitions and BLOBs are written into new files, whose indexes a
    // repair builds; then the new files take the table's names together
    // while the old files take the upgrade names. Until the new table is
    // whole and in place the old files keep their names. A
    // table already of the current format, or of a newer one, is only
    // reported in the log. Needs a closed, exclusive, writable cursor; the
    // flags matter only to a remote table.
    void UpgradeTable(bool remoteSteppedProgress, bool remoteLog);

    // ---- Table definitions and creation ------------------------------------------------------
    // Checks, creates the files and keeps the full-text parameters; open
    // afterwards with openAfter, else closed again. Needs a closed cursor
    // with a table name, marked exclusive and not read-only.
    void CreateTable(TTableDesign& design, bool openAfter);
    // The whole check of a definition; the first error found is raised.
    void CheckTableDefinition(TTableDesign& design, bool allowComputed) const;
    void CheckFieldDefinitions(bool assignOffsets, std::span<TFieldDefinition> fields,
                               bool allowComputed) const;
    // Needs the fields checked (storage sizes set).
    void CheckIndexDefinitions(int32_t indexPageSize, std::span<const TFieldDefinition> fields,
                               uint8_t indexCount, TIndexSlots& indexes) const;
    // The page size CREATE TABLE takes when none is given: 4096, 8192 or 16384.
    int32_t GetDefaultIndexPageSize(std::span<TFieldDefinition> fields, uint8_t indexCount,
                                    TIndexSlots& indexes) const;
    // The field a key field number names: nullptr for RecordID and
    // RecordHash; any number naming no field raises 10023 (ZELTRA_INVALIDIDXDESC).
    const TFieldDefinition* FindKeyField(std::span<const TFieldDefinition> fields, int16_t fieldNo,
                                         std::string_view indexName) const;

    // ---- First steps of table operations -----------------------------------------------------
    void CommitPendingTransaction() override;
    void CheckExclusive() override;
    void CheckWritable() override;
    void CheckClosed() const;
    // The engine error naming the cursor's table (its display name) and
    // database, and the field and index given apart; the storage form names
    // one context as both.
    [[noreturn]] void RaiseTableError(uint16_t code, std::string_view fieldName = {},
                                      std::string_view indexName = {}) const;

    // ---- Finds, ranges and filters of a remote cursor (remote_finding.cpp) ---------------------
    // The storage cursor's searches, asked of the server on a remote cursor;
    // keys are built here from records unless given built.
    bool FindKey(bool keyIsBuilt, const uint8_t* source, int32_t fieldCount, bool nearest,
                 uint16_t partialLength, std::span<uint8_t> dest) override;
    // At most 128 fields on a remote cursor (9482 beyond).
    bool Locate(std::span<const int16_t> fields, const uint8_t* values, bool caseInsensitive,
                uint16_t partialLength, std::span<uint8_t> dest) override;
    void SetRange(bool keysBuilt, const uint8_t* start, int32_t startFieldCount, const uint8_t* end,
                  int32_t endFieldCount) override;
    void ResetRange() override;

private:
    bool RemoteFindKey(bool keyIsBuilt, const uint8_t* source, int32_t fieldCount, bool nearest,
                       uint16_t partialLength, std::span<uint8_t> dest);
    bool RemoteLocate(std::span<const int16_t> fields, const uint8_t* values, bool caseInsensitive,
                      uint16_t partialLength, std::span<uint8_t> dest);
    void RemoteSetRange(bool keysBuilt, const uint8_t* start, int32_t startFieldCount, const uint8_t* end,
                        int32_t endFieldCount);
    void RemoteResetRange();
    // Key-length bytes of the active index: Source itself when built, else
    // the key of the record Source; zeros for nullptr.
    std::vector<uint8_t> RequestKey(bool keyIsBuilt, const uint8_t* source);
    // The reply's found flag, position and, when wanted, the record into Dest.
    bool ReadFoundReply(TMessageReader& reply, std::span<uint8_t> dest);
    // Sends the new filter's tree or callback options and registers it with the server's handle.
    TFilter& AddRemoteFilter(std::unique_ptr<TFilter> filter, const TFilterOptions& options);
    // Activation (750), deactivation (760) or drop (740) of one filter, or all for nullptr.
    void ChangeRemoteFilter(uint16_t code, TFilter* filter);

public:
    // ---- Filters on the cursor -------------------------------------------------------------
    // Adds an inactive filter; 9482 beyond 64 filters, 10051 for text that is
    // not one whole Boolean expression over the table's fields.
    TFilter& AddFilter(std::string_view expression, const TFilterOptions& options = {});
    // A tree the caller prepared, used as it is. An owned tree is the
    // filter's from the call on: it goes with the filter, or at once when
    // none can be made, so the caller gives it up before the call.
    TFilter& AddFilter(TExpToken& tree, bool ownsTree, const TFilterOptions& options = {});
    TFilter& AddFilter(TFilterCallback callback, const TFilterOptions& options = {});
    // The prepared tree of a filter text.
    ExpressionHolder PrepareFilterExpression(std::string_view text, const TFilterOptions& options);
    ExpressionHolder ParseFilterExpression(std::string_view text);
    void VerifyFilterExpression(TExpToken& tree);
    // A root comparison with its column on the right is turned round, so that
    // the index of the column can answer it.
    static void NormalizeFilterComparison(TExpToken& tree);
    // Fills a column token from the stored field of that name; False when there is none.
    bool ResolveFilterColumn(TExpToken& column) const;

    // Activate, deactivate and drop one filter, or every filter when nullptr;
    // 10050 for a filter that is not the cursor's. The cursor starts its order again.
    void ActivateFilter(TFilter* filter);
    void DeactivateFilter(TFilter* filter);
    void DropFilter(TFilter* filter);
    // Folds the outer values of a join or sub-query filter again and, when it
    // is active, evaluates it anew unless neither a value nor a filter before
    // it changed (or those let nothing through); the cursor stands before its
    // first record under it. 10050 for a filter that is not the cursor's.
    void RefreshJoinFilter(TFilter& filter, const TEvaluation& outerValues);
    // Frees every filter without evaluating anything (the cursor closes).
    void FreeAllFilters();
    // Seconds the last activation spent evaluating; 0 when the clock did not advance.
    double FilterEvaluationTime() const { return filterEvaluationTime_; }

    // ---- The filter key list ----------------------------------------------------------------
    // The active-index keys of the visible records in key order, kept only
    // while those records are at most the engine's threshold percentage of
    // the record slots (and neither a range nor physical order is in use).
    void BuildFilterKeyList();
    // Every re-evaluation of the filters (open, refresh, range and index
    // changes) builds the key list again.
    void UpdateRangeAndFilters() override;
    std::span<const TKeyBuffer> FilterKeyList() const { return filterKeyList_; }
    uint8_t FilterKeyListIndex() const { return filterKeyListIndex_; }
    // The place of Key in the list, or where it would stand.
    std::size_t FindInFilterKeyList(const uint8_t* key, bool& found) const;
    // What the edit path calls after this cursor wrote a record (OldRecord
    // empty for an append) or deleted one: the filters, the visible records
    // and the key list follow without a new evaluation.
    void RetestRecordFilters(int32_t recordNo, std::span<const uint8_t> newRecord,
                             std::span<const uint8_t> oldRecord);
    void RemoveRecordFromFilters(int32_t recordNo, std::span<const uint8_t> record);

    // ---- Table facts (table_facts.cpp) ----------------------------------------------------------
    // Of the open table; a closed cursor reads them from its table's data
    // header, or, for index pages and BLOB blocks, from its table opened for
    // the moment.
    int32_t GetPhysicalRecordCount();
    int32_t GetIndexPageCount();
    // 0 for a table without BLOB fields.
    int32_t GetBlobBlockCount();
    rtl::ShortString GetDescription();
    // The time of the last header write, days since 30 December 1899.
    double GetLastUpdated();
    bool IsEncrypted();
    // The password the table was opened with; empty for a table that is not encrypted.
    rtl::ShortString GetPassword();

    // ---- Services to the storage layer --------------------------------------------------------
    bool ReadLockTable() override;
    int32_t GetRecordReadAhead(int32_t maxCount, TReadDirection direction) override;
    void GetRecordsAhead(int32_t maxCount, std::vector<int32_t>& recordNos) override;
    int32_t NextReachedRecord(int32_t recordNo, int32_t last) override;
    TReachedRun NextReachedRun(int32_t recordNo, int32_t last) override;
    TDataFile& TableDataFile() override;
    TBlobFile& TableBlobFile() override;
    std::span<const TFieldDefinition> CursorFieldDefs() override { return fieldDefs_; }
    const TFieldDefinition* GetTableFieldDef(int16_t fieldNo) const override;
    const uint64_t& TableFieldDefsStampSource() const override;
    void GetTableFieldValue(int16_t fieldNo, const uint8_t* record, bool& isNull,
                            uint8_t* dest) const override;
    void CalculateFields(uint8_t* record) override;
    void CopyIndexFileTo() override;
    void RestoreIndexBackup(bool skipRestore) override;
    void DiscardBuffers(bool rereadHeaders, bool rereadIndexDescs) override;
    // A record whose index keys are gone: its full-text keys, its BLOB values
    // and its slot go, and the record count drops by one.
    void PurgeRecord(int32_t recordNo, std::span<const uint8_t> record) override;
    int32_t GetProgressPercentStep() const override;

    // ==== Record editing (record_editing.cpp, record_checks.cpp, record_identity.cpp) ====
    // Inserts keep the RecordID already in the record (copies, restructures, streams, SQL).
    bool KeepRecordIDs = false;
    // Inserts, updates and deletes call neither the trigger nor the record-error hook.
    bool NoTriggers = false;

    struct TAppendOptions {
        // Afterwards the range counts and the position follow the new record.
        bool Reposition = true;
        bool SetHash = true;
        bool SkipUniqueCheck = false;
        // Auto-increment fields are taken as they are, NULL or not.
        bool KeepAutoInc = false;
        // The link word of the caller's image is kept instead of cleared.
        bool KeepLink = false;
    };
    struct TModifyOptions {
        // Under pessimistic locking the record lock goes with the post.
        bool ReleaseLock = true;
        bool SkipUniqueCheck = false;
        bool Reposition = true;
    };
    struct TFlushOptions {
        bool Force = false;
        bool DropBuffers = false;
        bool BlobChanged = false;
        bool IndexChanged = true;
        bool DataChanged = true;
    };

    // The current record into Buffer (RecordSize bytes): 0, or 8709 / 8705 /
    // 8706 on a crack with the buffer zero-filled. ForUpdate begins an edit:
    // the record as it is now becomes OldRecord and, under pessimistic
    // locking, is locked; 8708 when it is no longer the one Buffer holds.
    uint16_t GetCurrentRecord(uint8_t* buffer, bool forUpdate);
    // A new record in Buffer holding the current record's values but its
    // auto-increment ones; BLOB values are copied into values of its own.
    // 8709 without a current record.
    uint16_t CloneCurrentRecord(uint8_t* buffer);
    // Buffer zero-filled and every default stored.
    void InitRecord(uint8_t* buffer);
    // Buffer's link word receives the new record's slot.
    void AppendRecord(uint8_t* buffer, const TAppendOptions& options);
    // After GetCurrentRecord with ForUpdate.
    void ModifyRecord(uint8_t* buffer, const TModifyOptions& options);
    // Buffer holds the caller's copy of the current record.
    void DeleteRecord(uint8_t* buffer, bool reposition);
    void CancelRecord();
    // Field values packed one after the other in the cursor's field order: a
    // BLOB field as 9 bytes (null flag, 32-bit length, a word of the
    // caller's that is not read), any other as its null flag and value.
    // The BLOB values themselves follow in Blobs, in field order.
    struct TFieldValuesBlock {
        std::span<const uint8_t> Values;
        std::vector<std::span<const uint8_t>> Blobs;
    };
    // Appends Record with the values set; never raises for the record: on
    // success its status is 0, Bookmark the new position and Count 1; on
    // failure its status is 2, its link the engine error code, Count 0.
    void AddRecordBlock(int32_t& count, const TFieldValuesBlock& values, uint8_t* bookmark, uint8_t* record);
    // The record at Bookmark changed to the values; Record holds the caller's
    // copy of it. A bookmark that finds nothing gives status 1 and 8708 in
    // the link; other failures are raised.
    void UpdateRecordBlock(int32_t& count, const TFieldValuesBlock& values, uint8_t* bookmark,
                           uint8_t* record);
    // Deletes the record at each of Count bookmarks (KeyLength bytes each;
    // Records holds the caller's copies, RecordSize bytes each); each record
    // gets status 1, one whose bookmark finds nothing 8708 in its link.
    void DeleteRecordBlock(int32_t count, int32_t& deleted, const uint8_t* bookmarks, uint8_t* records);
    void FlushBuffers(const TFlushOptions& options);
    void FlushOSBuffers();
    // 9732 for a required field without a value, 9730 / 9731 for a value
    // outside its bounds; the first failure in table order is raised.
    void CheckValidity(const uint8_t* record);
    // Whether Value (the field's stored bytes; null as nullptr) lies on the
    // wrong side of a bound: below the minimum or above the maximum.
    bool CheckFieldBound(const TFieldDefinition& def, bool minimum, const uint8_t* value) const;
    // ==== Field values, locks and table information, navigation ==========================
    // ---- Field values (field_values.cpp) ---------------------------------------------------------
    // By the cursor's list (position, or field number while restructuring);
    // 9985 for no such field. Dest may be null; it receives the value bytes
    // (a BLOB field's reference only), zeros for NULL.
    void GetFieldValue(int16_t fieldNo, const uint8_t* record, bool& isNull, uint8_t* dest);
    // Source null writes NULL. Pseudo fields are never written, computed
    // fields only with Force; strings are cut to their declared length,
    // trimmed unless fixed, case-converted, and NULL when empty.
    void SetFieldValue(int16_t fieldNo, uint8_t* record, bool blobFlag, bool force, const uint8_t* source);
    void SetTableFieldValue(int16_t fieldNo, uint8_t* record, bool blobFlag, const uint8_t* source);
    // The same through the definition GetTableFieldDef gave for the field.
    void SetTableFieldValue(const TFieldDefinition& def, uint8_t* record, bool blobFlag,
                            const uint8_t* source);
    // The token's table field (FieldNo) of a record image as an expression
    // value: a string up to its end, a BLOB read whole (a memo ending in a
    // zero byte; a NULL memo the empty text), anything else as stored.
    void ReadFieldForExpression(const uint8_t* record, TExpToken& token);
    const TFieldDefinition& GetFieldDef(int16_t fieldNo) const;
    const TFieldDefinition& GetFieldDefAt(int16_t index) const;
    const TFieldDefinition* GetTableFieldDefAt(int16_t index) const;
    const TFieldDefinition& FindFieldDef(std::string_view name) const;
    bool FieldExists(std::string_view name) const;
    // The table's field behind a cursor field; nullptr for one without origin.
    const TFieldDefinition* FindTableFieldDef(std::string_view name) const;
    const TFieldDefinition* FindStoredFieldDef(std::string_view name) const;
    int16_t GetStoredFieldNumber(std::string_view name) const;
    const TIndexDescriptor& GetIndexDesc(uint8_t indexNo) const;
    void SetFieldDefInfo(int16_t fieldNo, const TFieldDefinition& def);
    // The typed expression a computed field of the list (1-based) is
    // evaluated from; the cursor owns it until the list changes or it closes.
    void SetComputedExpression(int16_t fieldNo, ExpressionHolder tree);
    // The expression of a computed field of the list (1-based); nullptr for any other field.
    const TExpToken* ComputedExpression(int16_t fieldNo) const;

    // ---- Locks and table information (cursor_locks.cpp) ----------------------------------------------
    // Record 0 is the current record. 10258 when held through this table or
    // after the retries; the cursor refreshes when the lock saw a change.
    void LockRecord(int32_t recordNo);
    void UnlockRecord(int32_t recordNo);
    void LockTable();
    void UnlockTable();
    void WriteLockTable();
    void WriteUnlockTable();
    bool LockSemaphore(int32_t slot);
    bool UnlockSemaphore(int32_t slot);
    // The bytes of the table's files; 0 while closed.
    int64_t GetTableSize();
    int32_t GetIndexPageDataSize() const;
    // Header values of the open table.
    uint16_t GetRecordSize() const;
    uint16_t GetFieldCount() const;
    uint16_t GetBlobFieldCount() const;
    uint32_t GetLastAutoIncValue() const;
    uint32_t GetBlobBlockSize() const;
    uint32_t GetIndexPageSize() const;
    uint16_t GetUserMajorVersion() const;
    uint16_t GetUserMinorVersion() const;
    // The format version's text ("4.00").
    rtl::ShortString GetTableVersion() const;

    // ---- Navigation and bookmarks (navigation.cpp) ------------------------------------------------------
    void SetToBegin();
    void SetToEnd();
    bool SetToRecordNumber(int32_t recNo);
    // Buffer may be null (move only): 0, ZELTRA_EOF or ZELTRA_BOF, the
    // buffer zero-filled at either end.
    uint16_t GetNextRecord(uint8_t* buffer);
    uint16_t GetPriorRecord(uint8_t* buffer);
    // How many records a step reached at an index entry and took without
    // comparing them with the entry's key (consistentUnderRollbacks_).
    int64_t KeyChecksSpared() const { return keyChecksSpared_; }
    // KeyLength bytes in index order, the record number in physical order.
    std::vector<uint8_t> GetBookmark() const;
    // The same into Dest's first KeyLength bytes, for readers that keep their own room.
    void GetBookmark(uint8_t* dest) const;
    int CompareBookmarks(const uint8_t* bookmark1, const uint8_t* bookmark2) const;
    bool SetToBookmark(const uint8_t* bookmark, bool keepCrack, bool noChangeCheck);
    // 8710 when the source's record has no key of this cursor's index.
    void SetToCursor(const TDataCursor& source);
    // Record blocks: Count records of RecordSize bytes and their bookmarks
    // (bookmark size each), in logical order; Count becomes the number read.
    uint16_t ReadFirstRecordBlock(int32_t& count, uint8_t* records, uint8_t* bookmarks);
    uint16_t ReadNextRecordBlock(int32_t& count, uint8_t* records, uint8_t* bookmarks);
    uint16_t ReadPriorRecordBlock(int32_t& count, uint8_t* records, uint8_t* bookmarks);
    uint16_t ReadLastRecordBlock(int32_t& count, uint8_t* records, uint8_t* bookmarks);
    // The block that begins with logical record RecNo.
    uint16_t ReadAbsoluteRecordBlock(int32_t recNo, int32_t& count, uint8_t* records, uint8_t* bookmarks);
    // The block that begins Offset records after the bookmark's; Count 0 and
    // ZELTRA_EOF when the bookmark is gone. RestoreBookmark goes back to it.
    uint16_t ReadBookmarkRecordBlock(int32_t offset, const uint8_t* bookmark, uint8_t* records,
                                     uint8_t* bookmarks, int32_t& count, bool restoreBookmark);
    // Each slot again by its bookmark; a record gone gets status 1 and 8708 in its link.
    void RefreshRecordBlock(int32_t count, uint8_t* records, uint8_t* bookmarks);
    std::vector<uint8_t> ClearBookmark() const { return std::vector<uint8_t>(GetKeyLength(), 0); }

    // ---- A server cursor following its client (position_sync.cpp) ------------------------------------
    // True while the position is the client's; a read that ran ahead of the
    // client (several records in one reply) clears it.
    bool PositionInSync = true;
    // Before a positioned request: while out of step, takes the client's
    // cracks and, when its bookmark (KeyLength bytes) differs, goes to it;
    // in step afterwards. A cursor in step is left as it is.
    void FollowClientPosition(const uint8_t* bookmark, bool bof, bool eof);

    // ---- The client of a server cursor (remote_cursor.cpp) -------------------------------------------
    // The server's engine version times 10000, for version gates.
    int64_t GetServerVersion() const;
    // The code of this cursor's last request that invalidates the record cache.
    uint16_t GetCachedRequestCode() const { return cachedRequestCode_; }

    // ---- The result cursor of a remote statement (remote_cursor.cpp) ----------------------------
    // Opens the cursor a statement's reply describes (made with
    // noServerCursor): its server handle, table name and mode bytes, the
    // table's properties when the reply carries them, its state and index.
    void OpenServedResult(TMessageReader& reply);
    // The state an execute's reply gives; the record cache starts anew.
    void TakeServedState(TMessageReader& reply);

    // ==== Import, export and streams (table_import.cpp, table_export.cpp, table_stream_*.cpp) ====
    // Appends a record for every line of the file that holds a value or a
    // delimiter; returns the number appended. Errors of the text raise 11309
    // naming the line and column; records appended before an error stay. The
    // cursor is resynchronised afterwards, also after an error.
    int32_t ImportTable(const TTextFileOptions& options);
    // Writes the records the cursor shows, in its order, replacing the file;
    // returns the number of record lines written. 11310 for no columns or a
    // value that has no text.
    int32_t ExportTable(const TTextFileOptions& options);
    // The cursor's records as a table stream: its visible records in its
    // order, or with ChangedRecords every record slot whose status is not 0,
    // in physical order.
    std::vector<uint8_t> SaveToStream(TStreamMode mode, bool remoteProgress);
    // Reads a table stream into the table; its columns are found by name.
    // 11312 for a malformed stream; records loaded before it stay.
    void LoadFromStream(std::span<const uint8_t> data, TStreamMode mode, bool remoteProgress,
                        bool remoteRecordError);
    // Empties Linked (an open, exclusive, writable cursor of a table with
    // the same fields) and fills it with an exact copy of this cursor's
    // records and its last auto-increment value (table_linked_copy.cpp).
    void CopyToLinkedCursor(TDataCursor& linked);
    void SetRecordErrorCallback(TRecordErrorCallback callback) { recordErrorCallback_ = std::move(callback); }
    const TRecordErrorCallback& RecordErrorCallback() const { return recordErrorCallback_; }

private:
    struct TChangeCounters {
        uint32_t Data = 0, Index = 0, Blob = 0, Rollbacks = 0;
        friend bool operator==(const TChangeCounters&, const TChangeCounters&) = default;
    };
    TChangeCounters CurrentCounters() const;
    // What a record image depends on: any write of the data file moves its
    // count; a rollback, which may put the count back, moves its own.
    struct TRecordReadStamp {
        uint32_t Data = 0, Rollbacks = 0;
        friend bool operator==(const TRecordReadStamp&, const TRecordReadStamp&) = default;
    };
    TRecordReadStamp RecordReadStamp() const;
    // The local open after the table was taken.
    void OpenLocal();
    // Read-only state, locale and record size from the table, at every open.
    void TakeTableFacts();
    // An index file made anew at open gets the default primary index, built
    // from the records, and the default full-text index.
    void RebuildMissingIndexFile();
    // The descriptors of an index file made anew: the default primary and full-text ones.
    void SetDefaultIndexDescs();
    // A repair, not a verification: it may write the table's files.
    bool RepairWrites() const { return Repairing && !verifyingOnly_; }
    // Runs a step of an open cursor; whatever it raises closes the cursor first.
    void RunOrClose(const std::function<void()>& step);
    // Copies the table's definitions and marks what they hold.
    void CopyFieldDefs();
    void FreeFieldDefs();
    // The origin members of one copy: table.field, its number and database.
    void FillFieldOrigin(TFieldDefinition& def) const;
    void NoteFieldFeatures(const TFieldDefinition& def);
    // Computed fields take places after the stored record.
    void PlaceComputedFields();
    // ---- Remote form (remote_cursor.cpp) ----
    void OpenRemote();
    // The tail of an open reply, after the table was taken: properties when
    // they follow, state and index.
    void ReadOpenReply(TMessageReader& reply);
    // Close and free of the server's cursor: best effort, a server gone is no failure.
    void CloseServerCursor();
    void FreeServerCursor();
    // One request of this cursor: its server handle, then Params; Reply
    // reads the answer while the request lock is held.
    void ExchangeRequest(uint16_t code, const std::function<void(TMessageWriter&)>& params,
                         const std::function<void(TMessageReader&)>& reply = nullptr);
    // The same without the handle (the cursor's creation names its database).
    void Exchange(uint16_t code, const std::function<void(TMessageWriter&)>& params,
                  const std::function<void(TMessageReader&)>& reply);
    void ServeCallback(uint16_t kind, TMessageReader& fields);
    // The client's position: the bookmark, BOF and EOF.
    void WritePosition(TMessageWriter& request) const;
    void ReadPositionReply(TMessageReader& reply);
    // A request whose reply is the position alone.
    void RequestPosition(uint16_t code, const std::function<void(TMessageWriter&)>& params = nullptr);
    // Next and prior through the record cache: a request only when it is used up or stale.
    uint16_t ReadCachedRecord(uint16_t code, uint8_t* buffer);
    bool NeedsBlockRequest(uint16_t code) const;
    uint16_t RequestRecordBlock(uint16_t code, const std::function<void(TMessageWriter&)>& params,
                                int32_t& count, uint8_t* records, uint8_t* bookmarks);
    void RequestRefreshRecordBlock(int32_t count, uint8_t* records, uint8_t* bookmarks);
    bool RequestBookmark(const uint8_t* bookmark, bool keepCrack, bool noChangeCheck);
    void RequestSetToCursor(const TDataCursor& source);
    void RequestIndexSwitch(uint8_t indexNo, const ShortString& name) override;
    void RequestTextIndexParams(TTextIndexParams& params) override;
    uint16_t cachedRequestCode_ = 0;
    // The last next or prior reply, served one record at a time.
    std::vector<uint8_t> block_;
    TMessageReader blockReader_;
    // The common tail of every reaction to a change.
    void RefreshCursor();
    // Refreshing: the current record found again (ResyncAfterChange).
    // Builds the full-text parameters of a new table from the options.
    void TakeTextIndexParams(const TTableOptions& options);
    // Drops what the open took from the table; the table's use is given back by the caller.
    void ReleaseOpenState();
    TTableOpenOptions OpenOptions() const;

    // Filters on the cursor.
    // The cursor's own filter, found in its list; 10050 otherwise.
    void CheckOwnFilter(const TFilter* filter);
    // Visible records and key list again from the filters' bitmaps.
    void CombineFiltersAndKeyList();
    // As CombineFiltersAndKeyList, the cursor then at the start of its order again.
    void FilterBitmapsChanged();
    // Before the first record of the order, which the next step reads.
    void StandBeforeFirstRecord();
    void RemoveFromFilterKeyList(std::span<const uint8_t> record);
    // Navigation steps through the key list while it was built for the active index.
    bool FilterKeyListInUse() const;
    enum class TKeyListMove : uint8_t { First, Last, Step };
    // Moves to the list's first or last key, or Count entries on from the
    // current key; False when the list is not in use, so the index serves.
    bool MoveInFilterKeyList(TKeyListMove move, int32_t count);
    std::vector<TKeyBuffer> filterKeyList_;
    // The unique indexes' keys of the record a write checks last, by index slot.
    std::vector<TKeyBuffer> checkedKeys_;
    // The way each of those checks went down its index, for the key's insertion.
    std::vector<TCheckedDescent> checkedDescents_;
    uint8_t filterKeyListIndex_ = kPhysicalOrder;
    double filterEvaluationTime_ = 0;
    // Runs Read on the open table, or on the table opened for the moment while the cursor is closed.
    template <typename Read>
    auto ReadTableFacts(Read&& read);
    // Runs FromTable on the open table, or FromHeader on the data header and
    // its password while the cursor is closed.
    template <typename FromTable, typename FromHeader>
    auto ReadHeaderFacts(FromTable&& fromTable, FromHeader&& fromHeader);

    TDataDirectory& database_;
    TDataTable* table_ = nullptr;
    void* callbackThread_ = nullptr;
    rtl::ShortString tableName_;
    rtl::ShortString displayName_;
    bool active_ = false;
    bool readOnlyFiles_ = false;
    // Set while a repair only verifies: its open leaves a half-made index
    // file as it is, which a repair's makes anew, and the record count as
    // the data file holds it when it makes a lost index file anew.
    bool verifyingOnly_ = false;
    TChangeCounters savedCounters_;
    // The data file's change count and the table's rollbacks under which
    // GetNextRecord last read the record it returned: while they stay, the
    // image in the buffer is that record's.
    std::optional<TRecordReadStamp> recordReadUnder_;
    // Set while the cursor holds alone a table it made or emptied itself,
    // and every write to the table since has completed: each write leaves
    // every index entry leading to a record of the entry's key, and nobody
    // else writes. Holds the table's rollback count then, for a rollback
    // ends it, as do a failed write and a change of the whole table (past
    // CheckExclusive).
    std::optional<uint32_t> consistentUnderRollbacks_;
    int64_t keyChecksSpared_ = 0;
    int32_t readLockHolds_ = 0;
    std::vector<TFieldDefinition> fieldDefs_;
    uint16_t recordSize_ = 0;
    uint32_t localeID_ = 0;
    const uint8_t* sortTable_ = nullptr;
    bool hasValidityChecks_ = false;
    bool hasDefaults_ = false;
    bool hasComputedFields_ = false;
    bool hasAutoInc_ = false;
    std::unique_ptr<TRecord> oldRecord_;
    std::unique_ptr<TRecord> newRecord_;
    std::unique_ptr<TRecord> hashRecord_;
    // Where the hashed fields of fieldDefs_ end (EndOfAdjoiningHashedFields),
    // while the list stays as it was when CalcRecordHash worked it out.
    std::optional<std::size_t> hashedFieldsEnd_;
    uint32_t hashLayoutsFound_ = 0;
    // Every change of fieldDefs_ goes with one: a layout kept from the list before goes.
    void FieldListChanged() { hashedFieldsEnd_.reset(); }

    // ==== Record editing =========================================================================
    enum class TIdentity : uint8_t { RecordID, AutoInc };
    // One attempt at a write, repeated while the record-error hook asks for it.
    template <typename Attempt>
    void RunWriteAttempts(uint8_t errorKind, const uint8_t* buffer, int32_t recordNo, Attempt&& attempt);
    void FireTrigger(uint8_t kind, const uint8_t* oldRecord, const uint8_t* record, int32_t recordNo);
    // The write lock outside a transaction; inside one, the change check.
    // With ReadCurrent, the current record read again as well.
    void BeginWrite(bool readCurrent = true);
    void EndWrite();
    // The record lock of an edit, with the current record read again after it.
    void LockCurrentRecord(int32_t recordNo);
    // Outside a transaction, a write that failed after it changed the caches
    // drops them, so the files stay as the last completed write left them.
    void DropUnwrittenChanges();
    // After a failed write: the unwritten changes dropped (kept for the next
    // flush when they were on their way to disk), with ReadCurrent the
    // current record read again, and the locks given back.
    void EndFailedWrite(bool cachesChanged, bool flushing, int32_t lockedSlot, bool readCurrent = false);
    // Flushes a write's caches, a second time when the first fails; raises
    // the first error only when both fail.
    void FlushWrittenRecord(const TFlushOptions& options);
    // 9729 when one of the unique indexes holds the record's key already;
    // with Before, only indexes whose key differs from Before's. Without
    // Before, the keys it built stay in checkedKeys_, and the ways down to
    // them in checkedDescents_, for the record's write.
    void CheckUniqueKeys(const uint8_t* record, const uint8_t* before);
    // The record's keys in every index; with Before, replaced where they
    // differ. With checked (a new record that CheckUniqueKeys has just
    // checked, unchanged since), a unique index takes the key the check built.
    // Place, when the write repositions by it, tells where the active index's
    // key went (none when it was not written or a split moved it); nullptr
    // spares counting the keys before it on the way down.
    bool WriteIndexKeys(const uint8_t* record, const uint8_t* before, int32_t recordNo, TKeyPlace* place,
                        bool checked = false);
    void DeleteIndexKeys(const uint8_t* record);
    // Range counts and filters follow the written or deleted record, and the
    // position: on the written record, or on from the deleted one. Before is
    // the image a change replaced or the deleted image; empty after an append.
    // Place, where the write put the record's key in the active index, spares
    // the search for it.
    void RepositionAfterWrite(int32_t recordNo, bool deleted, std::span<const uint8_t> before = {},
                              const TKeyPlace& place = {});
    void StoreDefault(const TFieldDefinition& def, uint8_t* record);
    // A default or bound text as the field's stored value; False when the type takes no such text.
    bool TextToFieldValue(const TFieldDefinition& def, const rtl::ShortString& text,
                          std::span<uint8_t> value) const;
    void AssignAutoIncValues(uint8_t* record);
    void NoteAutoIncValues(const uint8_t* record);
    void AssignRecordID(uint8_t* record);
    // The table's last RecordID rises to the record's.
    void NoteRecordID(const uint8_t* record);
    // The next counter value after Last that no live record holds in the field.
    uint32_t NextFreeIdentity(TIdentity kind, uint32_t last, const uint8_t* record);
    bool IdentityInUse(TIdentity kind, uint32_t value, const uint8_t* record);
    // Whether the record on disk is still the one Copy was read from: not
    // deleted, the same checksum, and the same BLOB values.
    bool CopyIsCurrent(const uint8_t* copy) const;
    // A copy of a record image with its slot in the link word, as the full-text entries take it.
    std::vector<uint8_t> ImageAtSlot(const uint8_t* record, int32_t recordNo) const;
    void SetBlockValues(const TFieldValuesBlock& values, std::span<uint8_t> record);
    // The record a block names is gone: its image says so.
    void MarkBlockRecordMissing(uint8_t* record) const;
    std::vector<int16_t> NullAutoIncFields(const uint8_t* record) const;
    // Where the search for a free identity goes on after a wrap: the last one found, by kind.
    std::array<uint32_t, 2> identityHints_{};
    // The record an edit locked under pessimistic locking; 0 for none.
    int32_t editRecordNo_ = 0;

    // ---- Records, locks and BLOBs through the server (remote_records.cpp, remote_blobs.cpp) ----
    uint16_t RemoteGetCurrentRecord(uint8_t* buffer, bool forUpdate);
    // The clone's BLOB values come after the record and become the clone's own (OpenClonedBlobs).
    uint16_t RemoteCloneCurrentRecord(uint8_t* buffer);
    void RemoteAppendRecord(uint8_t* buffer, const TAppendOptions& options);
    void RemoteModifyRecord(uint8_t* buffer, const TModifyOptions& options);
    void RemoteDeleteRecord(uint8_t* buffer, bool reposition);
    void RemoteCancelRecord();
    void RemoteFlushBuffers(const TFlushOptions& options);
    // 1340 or 1350; an add whose values cannot be packed fails as the local one does, in the record.
    void RemoteWriteRecordBlock(uint16_t code, int32_t& count, const TFieldValuesBlock& values,
                                uint8_t* bookmark, uint8_t* record);
    void RemoteDeleteRecordBlock(int32_t count, int32_t& deleted, const uint8_t* bookmarks, uint8_t* records);
    // The lock of an edit that the server let go with a post or a cancel leaves the client's table too.
    void ForgetEditLock();
    void RemoteUnlockRecord(int32_t recordNo);
    void RemoteLockTable();
    void RemoteUnlockTable();
    bool RemoteSemaphore(uint16_t code, int32_t slot);
    int64_t RemoteTableSize();
    // The changed values that go with a post, and the client's copies let go after it.
    void WriteBlobList(TMessageWriter& request);
    // A value as a reply carries it: its size, then, unless empty, a parameter of exactly that size.
    static std::vector<uint8_t> ReadServedBlobValue(TMessageReader& reply);
    void FreeBlobsAfterPost(uint8_t* buffer);
    void RequestOpenBlob(int16_t fieldNo, std::span<uint8_t> record, const TBlobOpenOptions& options,
                         TBlobBuffer& buffer) override;
    void RequestFreeBlob(int16_t fieldNo, std::span<const uint8_t> record, bool useTableDef) override;
    void RequestFreeAllBlobs(TBlobsToFree which) override;

    // ==== Field values, locks and table information, navigation ==========================
    // Trees of the computed fields, by list position.
    std::vector<ExpressionHolder> computedExpressions_;
    bool calculating_ = false;
    void WriteFieldValue(const TFieldDefinition& def, uint8_t* record, bool blobFlag, const uint8_t* source);
    friend struct TComputedFieldReader;
    // Runs a read operation: the change check first, the read unlock last.
    template <typename Operation>
    auto RunRead(bool changeCheck, Operation&& operation);
    void RefreshAfterLock(bool headersChanged);
    // Logs what the table found and set right (a stopped commit put back)
    // since a cursor last told it.
    void LogTableFindings();
    bool LocksSkipped() const { return Exclusive || readOnlyFiles_; }
    // Each move answers whether it read the record it reached (a move in
    // physical order reads it by its slot), so that the record is read once.
    bool FirstPosition();
    bool LastPosition();
    bool Skip(int32_t count);
    bool ReadSlot(int32_t recordNo, bool readAhead);
    // Moves on from a record that no longer qualifies (deleted, or its key
    // gone), turning back at the end; none leaves both cracks set. Bounded,
    // and in physical order too.
    // ReadAhead: a read may take in the records that follow, for a walk that goes on from here.
    void SettleOnQualifyingRecord(bool forward, bool readAhead = true);
    bool CurrentRecordQualifies() const;
    // Whether the record just read at an entry taken since Since is the
    // entry's without a look at its key (consistentUnderRollbacks_).
    bool EntryLeadsToRecordRead(const TRecordReadStamp& since) const;
    // Takes the current record from its cached unit, as a read would copy
    // it on a hit; false when the unit is not cached.
    bool TakeCachedRecord();
    // The buffer still holds the current record as stored: read under the
    // table's present counters, and its unit cached, so a read again (which
    // could lock and see another process's write) would find the same bytes.
    bool HoldsCurrentRecord() const;
    // Reads the current record, unless the move that reached it did (Read), and verifies it.
    void ReadAndVerify(bool forward, bool readAhead = true, bool read = false);
    // SetToBegin; ReadAhead: only where a walk from the beginning follows.
    void PositionAtBegin(bool readAhead);
    // After a change: the current record found again by its key, or the
    // cursor left on the key after it, the next step forward counting as
    // made; in physical order the slot number stays the position.
    void ResyncAfterChange();
    uint16_t ReadRecordsForward(int32_t& count, uint8_t* records, uint8_t* bookmarks);
    uint16_t ReadRecordsBackward(int32_t& count, uint8_t* records, uint8_t* bookmarks);
    void CopyCurrentInto(uint8_t* record, uint8_t* bookmark) const;
    // The current record went and the cursor stands on the key after it.
    bool betweenKeys_ = false;
    // The way the operation under way walks the active index: records ahead
    // of the current one are read with it only during a walk.
    TReadDirection walkDirection_ = TReadDirection::None;
    // The slot a move in physical order is reading, while it reads it: the
    // records read with it are those that follow it, not those that follow
    // the position the move left.
    int32_t slotBeingRead_ = 0;

    // ---- Remote table maintenance, transfer and index management (remote_maintenance.cpp) ----
    // Each is the whole remote form of its operation, after the checks the
    // client makes itself; the server's callbacks reach this cursor's own.
    // A request naming the table: the handle, the table name, then Params.
    void ExchangeNamed(uint16_t code, const std::function<void(TMessageWriter&)>& params,
                       const std::function<void(TMessageReader&)>& reply = nullptr);
    void RemoteCreateTable(const TTableDesign& design, bool openAfter);
    void RemoteAlterTable(const TTableDesign& design, bool noBackup, bool remoteProgress,
                          bool remoteDataLost);
    void RemoteOptimizeTable(const rtl::ShortString& indexName, bool noBackup, bool remoteProgress);
    void RemoteCopyTable(const rtl::ShortString& targetDatabase, const rtl::ShortString& targetTable,
                         bool copyIndexes, bool remoteProgress);
    bool RemoteRepairTable(bool verifyOnly, bool fixBlobStamps, bool remoteSteppedProgress, bool remoteLog,
                           bool forceIndexRebuild);
    void RemoteUpgradeTable(bool remoteSteppedProgress, bool remoteLog);
    // The data header of the closed cursor's table.
    void RequestDataHeader(TDataHeader& header, rtl::ShortString& password, int32_t maxLength);
    void RemoteTransferText(uint16_t code, const TTextFileOptions& options);
    std::vector<uint8_t> RemoteSaveToStream(TStreamMode mode, bool remoteProgress);
    void RemoteLoadFromStream(std::span<const uint8_t> data, TStreamMode mode, bool remoteProgress,
                              bool remoteRecordError);
    void RequestIndexAdd(const TIndexDescriptor& desc, bool primary,
                         const std::function<void()>& mirror) override;
    void RequestIndexDelete(const ShortString* name, const std::function<void()>& mirror) override;

    // ==== Import, export and streams ==============================================================
    TRecordErrorCallback recordErrorCallback_;
};

}  // namespace zeltra
