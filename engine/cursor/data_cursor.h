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
// Only local databases exist so far: a cursor of a remote database is
// refused at construction (11280).
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

#include "engine/cursor/table_design.h"
#include "engine/expr/expression_tree.h"
#include "engine/storage/data_directory.h"
#include "engine/storage/database_members.h"
#include "engine/storage/storage_cursor.h"
#include "platform/rtl/short_string.h"

namespace zeltra {

class TDataDirectory;
class TDataSession;
class TDataTable;
class TRecord;

// How a filter added to a cursor is built and evaluated.
struct TFilterOptions {
    // Starts from the records the filters before it let through.
    bool AfterOtherFilters = false;
    bool EstimateCosts = false;
    // String equality ignores case.
    bool CaseInsensitive = false;
    // A trailing "*" of a string constant is part of the value.
    bool NoPartialCompare = false;
};

class TDataCursor : public TStorageCursor, public IDatabaseCursor {
public:
    // Registers the cursor with its database. NoServerCursor matters only to
    // remote databases, which raise 11280 until the client side exists.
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

    // ---- Filters on the cursor -------------------------------------------------------------
    // Adds an inactive filter; 9482 beyond 64 filters, 10051 for text that is
    // not one whole Boolean expression over the table's fields.
    TFilter& AddFilter(std::string_view expression, const TFilterOptions& options = {});
    // A tree the caller prepared, used as it is.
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

    // ---- Services to the storage layer --------------------------------------------------------
    bool ReadLockTable() override;
    int32_t GetRecordReadAhead(int32_t maxCount, TReadDirection direction) override;
    TDataFile& TableDataFile() override;
    TBlobFile& TableBlobFile() override;
    std::span<const TFieldDefinition> CursorFieldDefs() override { return fieldDefs_; }
    const TFieldDefinition* GetTableFieldDef(int16_t fieldNo) const override;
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

private:
    struct TChangeCounters {
        uint32_t Data = 0, Index = 0, Blob = 0;
        friend bool operator==(const TChangeCounters&, const TChangeCounters&) = default;
    };
    TChangeCounters CurrentCounters() const;
    // The local open after the table was taken.
    void OpenLocal();
    // An index file made anew at open gets the default primary index, built
    // from the records, and the default full-text index.
    void RebuildMissingIndexFile();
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
    // The common tail of every reaction to a change.
    void RefreshCursor();
    // Before the first record, as an open leaves the cursor.
    void SetToBegin();
    // Builds the full-text parameters of a new table from the options.
    void TakeTextIndexParams(const TTableOptions& options);
    // Drops what the open took from the table; the table's use is given back by the caller.
    void ReleaseOpenState();
    TTableOpenOptions OpenOptions() const;

    // Filters on the cursor.
    // The cursor's own filter, found in its list; 10050 otherwise.
    void CheckOwnFilter(const TFilter* filter);
    // After a change of the active filters: visible records, key list, the start of the order.
    void FiltersChanged();
    void RemoveFromFilterKeyList(std::span<const uint8_t> record);
    std::vector<TKeyBuffer> filterKeyList_;
    uint8_t filterKeyListIndex_ = kPhysicalOrder;

    TDataDirectory& database_;
    TDataTable* table_ = nullptr;
    void* callbackThread_ = nullptr;
    rtl::ShortString tableName_;
    rtl::ShortString displayName_;
    bool active_ = false;
    bool readOnlyFiles_ = false;
    TChangeCounters savedCounters_;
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
};

}  // namespace zeltra
