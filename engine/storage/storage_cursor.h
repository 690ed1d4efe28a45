#pragma once
// The cursor as the storage layer sees it. A cursor's state that the storage
// operations work on (its position, index, key, range, filters and open BLOB
// buffers, and the callbacks through which it reports) lives here, so that
// storage code never includes a cursor header. The cursor proper (TDataCursor)
// derives from this class and answers the virtual functions below: the few
// services the storage layer needs from above.
//
// So far it holds the log callback through which verification and repair
// report, the table read lock and read-ahead counts the buffered files ask for
// (IBufferedFileCursor), and the cursor's open BLOB values with their
// operations.
//
// BLOB values. A record image refers to an open value by the negative handle
// of its TBlobBuffer, which is looked up in this cursor's table of open
// buffers (at most 128); a handle of no listed buffer is refused. Modified
// values reach the BLOB file only when a record is posted, in this order
// (the chains depend on it):
//   append: CopyBlobReferences from the slot's image into the record image,
//           the image into the slot, keys and full-text entries, then
//           WritePostedBlobs(Append): a new value reuses the chain the slot's
//           former occupant left;
//   modify: keys and full-text entries, WritePostedBlobs(Modify), then
//           FreeRecordBlobs on the edited image;
//   delete: DeleteRecordBlobs (every value cut to 0), full-text entries
//           removed, WritePostedBlobs(Delete): the chains stay with the slot.
// Every written value gets a new stamp in the record and in its first block;
// a reader whose record image carries another stamp than the block re-reads
// the record.
//
// Index operations work on the active index of the cursor and reach its
// pages through the table's index file (index_page_pin.h). Invariants:
// - every page fetched is held by a TPagePin and released on every path out,
//   errors included;
// - a search that finds the cache changed by another session starts again
//   from the root, at most kMaxDescentRestarts times, then raises 10225;
// - tree changes run with the table write-locked and fetch their pages
//   without the change check: nothing another session does can come between;
// - after each insertion and deletion every internal entry's key equals the
//   first key below it and its key count the number of leaf keys below it,
//   and the pages of each level are linked both ways in key order.
#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/foundation/core/safe_object.h"
#include "engine/foundation/files/buffered_file_services.h"
#include "engine/foundation/values/field_types.h"
#include "engine/foundation/values/records_bitmap.h"
#include "engine/storage/blob_buffer.h"
#include "engine/storage/cursor_table.h"
#include "engine/storage/index_descriptor.h"
#include "engine/storage/index_page_pin.h"
#include "engine/storage/session_callback.h"

namespace zeltra {

class TBlobFile;
class TBlock;
class TDataFile;
template <typename Byte>
class TBlobFieldBytes;
using TBlobFieldImage = TBlobFieldBytes<uint8_t>;

// Receives one line of text; the data value is the owner's.
using TLogMessageCallback = TSessionCallback<void(const std::string& text)>;

struct TBlobOpenOptions {
    TBlobMode Mode = TBlobMode::Read;
    // The table's field numbers and definitions rather than the cursor's list.
    bool UseTableDef = true;
    // Opened by the engine itself for one operation.
    bool Temporary = false;
};

enum class TBlobsToFree : uint8_t { TemporaryOnly, All };
enum class TBlobPost : uint8_t { Append, Modify, Delete };

// The active index number of a cursor in physical order.
inline constexpr uint8_t kPhysicalOrder = 255;
inline constexpr int32_t kMaxTreeLevels = 64;
// A search that keeps finding its pages changed gives up after this many
// restarts rather than loop for ever against a writer that never pauses or
// a chain of pages that never settles.
inline constexpr int32_t kMaxDescentRestarts = 100;

using TKeyBuffer = std::array<uint8_t, kMaxKeyLength>;

// One key field of the active index.
struct TKeyField {
    int16_t FieldNo = 0;
    uint8_t FieldType = 0;
    uint16_t KeySize = 0;  // without the null flag
    bool Descending = false;
    const TFieldDefinition* Def = nullptr;
};

// The active index's key layout, taken from its descriptor.
struct TIndexKeyLayout {
    uint8_t IndexNo = kPhysicalOrder;
    ShortString Name;
    uint16_t KeyLength = 0;
    int32_t FieldCount = 0;
    std::array<TKeyField, kMaxIndexKeyFields> Fields{};
    bool CaseInsensitive = false;
    bool Unique = false;
    bool Descending = false;
    uint8_t Compression = 0;
    bool NoKeyStatistics = false;
};

// The pages an insertion or deletion went through: for each level (1 the
// root) the parent's page number and the entry chosen in that level's page.
struct TTreePath {
    int32_t Level = 0;
    std::array<int32_t, kMaxTreeLevels + 1> ParentPage{};
    std::array<int32_t, kMaxTreeLevels + 1> Entry{};
};

class TStorageCursor : public TSafeObject, public IBufferedFileCursor {
public:
    static constexpr std::size_t kMaxOpenBlobs = 128;

    TStorageCursor();
    ~TStorageCursor() override;

    void SetLogMessageCallback(TLogMessageCallback callback) { logMessage_ = std::move(callback); }
    // Passes one finding of a verification or repair to the owner; nothing
    // when no callback is installed.
    void DoLogMessage(const std::string& text) const {
        if (logMessage_) logMessage_(text);
    }

    // ---- Services from above -----------------------------------------------------
    // A field definition by table field number (-1 RecordID, -2 RecordHash); nullptr when none.
    virtual const TFieldDefinition* GetTableFieldDef(int16_t fieldNo) const = 0;
    // Copies a field's stored value out of a record image.
    virtual void GetTableFieldValue(int16_t fieldNo, const uint8_t* record, bool& isNull,
                                    uint8_t* dest) const = 0;
    virtual void CalculateFields(uint8_t* record) = 0;

    // ---- Services of the cursor proper ---------------------------------------------
    // The files of the cursor's table.
    virtual TDataFile& TableDataFile() = 0;
    virtual TBlobFile& TableBlobFile() = 0;
    // The cursor's own field list: the table's fields and its calculated ones.
    virtual std::span<const TFieldDefinition> CursorFieldDefs() = 0;
    // Before a read: takes the table's read lock and re-reads what another
    // session changed; ReadUnlockTable releases it.
    virtual void CheckForChangeDetection() = 0;
    virtual void ReadUnlockTable() = 0;
    // Whether the table field is in the full-text index.
    virtual bool IsTextIndexedField(int16_t fieldNo) = 0;

    // ---- BLOB values of a record image -----------------------------------------------
    // "Field" is a 1-based field number of the table or, without UseTableDef,
    // of the cursor's list; anything but a BLOB field raises 10753.

    // Opens the field's value and returns its size. A field that already
    // holds a handle of this cursor gains a use (a temporary buffer opened
    // again for writing by the caller stops being temporary instead); a handle
    // of no listed buffer raises 9998, a 129th open value 9494, a damaged
    // chain 8963, a record deleted or replaced meanwhile 8708.
    int32_t OpenBlob(int16_t fieldNo, std::span<uint8_t> record, const TBlobOpenOptions& options);
    // Gives up one use; at the last the field gets its first block back.
    void FreeBlob(int16_t fieldNo, std::span<uint8_t> record, bool useTableDef);
    void FreeAllBlobs(TBlobsToFree which);
    // Copies at most Dest's size from Offset and returns the bytes copied: 0
    // at or past the end. A negative Offset raises 9998.
    int32_t GetBlob(int16_t fieldNo, std::span<uint8_t> record, bool useTableDef, int32_t offset,
                    std::span<uint8_t> dest);
    // Writes Source at Offset, growing the value with zero bytes as needed.
    // Values opened only for reading are left as they are.
    void PutBlob(int16_t fieldNo, std::span<uint8_t> record, bool useTableDef, int32_t offset,
                 std::span<const uint8_t> source);
    // Cuts or extends the value to Length bytes (not for values opened only for reading).
    void TruncateBlob(int16_t fieldNo, std::span<uint8_t> record, bool useTableDef, int32_t length);
    int32_t GetBlobSize(int16_t fieldNo, std::span<uint8_t> record, bool useTableDef);

    // The listed buffer whose handle Reference is, and its place in the list; 10030 for any other value.
    TBlobBuffer& CheckBlobHandle(int32_t reference, std::size_t& index);
    bool FindBlobBuffer(int32_t handle, std::size_t& index) const;
    std::size_t OpenBlobCount() const { return blobBuffers_.size(); }

    // Reads the value's chain into the buffer. False when it must be read
    // again: the cache was stale, or the first block carries another stamp
    // (another session rewrote the value; the table's read lock is then taken).
    bool LoadBlobData(TBlobBuffer& buffer);
    // Writes the value into its chain: blocks of the chain in turn, then new
    // ones; blocks after the last one used stay in the chain.
    void WriteBlobData(TBlobBuffer& buffer);
    // An empty value keeps its blocks: the first block says size 0.
    void WriteEmptyBlob(TBlobBuffer& buffer);

    // ---- Record-level BLOB operations -------------------------------------------------
    // Opens every BLOB field of the cursor's list as a read-only copy.
    void OpenAllBlobs(std::span<uint8_t> record);
    // Frees the fields' values that are unmodified or temporary.
    void ReleaseRecordBlobs(std::span<uint8_t> record);
    // Gives up one use of every open value the record refers to.
    void FreeRecordBlobs(std::span<uint8_t> record, bool useTableDef);
    // Opens every BLOB field of the table for writing and cuts it to 0.
    void DeleteRecordBlobs(std::span<uint8_t> record);
    // References and stamps of every BLOB field from Source into Dest.
    void CopyBlobReferences(std::span<const uint8_t> source, std::span<uint8_t> dest, bool useTableDef);
    // With TakeFromRecord, a value without a chain takes the record's block as
    // its first one; otherwise each value's first block goes into its field.
    void StoreBlobReferences(std::span<uint8_t> record, bool takeFromRecord);
    // A new stamp for every modified value, in the buffer and in the record.
    void StampModifiedBlobs(std::span<uint8_t> record);
    // Writes every modified value; they must belong to one record (8963).
    // True when one was written.
    bool WriteModifiedBlobs();
    // The BLOB steps of a post after its keys and full-text entries: the
    // values are stamped and written, their first blocks stored in the
    // record, and the temporary buffers freed.
    void WritePostedBlobs(TBlobPost post, std::span<uint8_t> record);

    // ---- BLOB blocks for the cursor ----------------------------------------------------
    int32_t GetBlobReadAhead(int32_t maxCount) override;
    // The blocks still needed for Size bytes when Done are placed; 1 when the value fits.
    int32_t CalcBlobBlockCount(int64_t size, int64_t done);
    int32_t GetBlobBlockDataSize();
    int32_t GetBlobBlockCount();

    // ---- Table, active index and key layout ---------------------------------------
    // The open table the cursor works on; the record buffer is sized to RecordSize.
    void AttachTable(ICursorTable& table, int32_t recordSize);
    // Forgets the table with its key layout, position, range and record
    // buffer; the open BLOB values must be freed first.
    void DetachTable();
    // Makes IndexNo (0-31, or 255 for physical order) active and takes its key layout.
    void LoadIndexInfo(uint8_t indexNo);
    const TIndexKeyLayout& KeyLayout() const { return layout_; }
    uint8_t ActiveIndex() const { return layout_.IndexNo; }
    int32_t GetKeyLength() const { return layout_.IndexNo == kPhysicalOrder ? 4 : layout_.KeyLength; }
    int32_t GetLocaleID() const { return table_->GetLocaleID(); }
    bool IsUniqueIndex(int32_t indexNo) const;

    // ---- Keys -----------------------------------------------------------------------
    int CompareKeys(const uint8_t* key1, const uint8_t* key2, int32_t length) const;
    void BuildKey(const uint8_t* record, uint8_t* key) const;
    bool CurrentRecordMatchesKey(const uint8_t* key, int32_t length) const;
    static int CompareIntegers(int32_t a, int32_t b) { return (a > b) - (a < b); }

    // ---- Page allocation and roots ----------------------------------------------------
    int32_t GetNextFreeIndexPage() const;
    void SetIndexFreePageHead(int32_t pageNo);
    void NewIndexPage(TPagePin& page);
    void NewTextIndexPage(TPagePin& page);
    void FreeIndexPage(TPage& page);
    int32_t GetIndexRoot() const;
    void SetIndexRoot(int32_t pageNo);
    int32_t GetTextParamsRoot() const;
    void SetTextParamsRoot(int32_t pageNo);
    // The pinned root; False without a page for an empty index, or with Retry
    // when the cache went stale. A root that is no root raises 8965.
    bool GetRootPage(TPagePin& page, bool& retry);
    bool GetTextParamsPage(TPagePin& page);
    // A pinned page of the active index (of slot 31); False when stale.
    bool GetIndexPage(int32_t pageNo, TPagePin& page);
    bool GetTextIndexPage(int32_t pageNo, TPagePin& page);

    // ---- Page searches (entries from 1) -------------------------------------------------
    bool SearchPage(const TPage& page, const uint8_t* key, int32_t length, int32_t& entry) const;
    bool SearchPageCounting(const TPage& page, const uint8_t* key, bool nearest, int32_t& entry,
                            int32_t& keyNumber) const;
    bool SearchPageFiltered(const TPage& page, const uint8_t* key, bool nearest, int32_t& entry,
                            int32_t& keyNumber, const uint8_t* rangeEndKey) const;
    void FirstPageEntry(const TPage& page, int32_t& entry, int32_t& keyNumber) const;
    void LastPageEntry(const TPage& page, int32_t& entry, int32_t& keyNumber) const;
    void FirstPageEntryFrom(const TPage& page, int32_t& keyNumber, const uint8_t* key, int32_t& entry) const;
    void LastPageEntryUpTo(const TPage& page, int32_t& keyNumber, const uint8_t* key, int32_t& entry) const;
    void LowerBoundInPage(const TPage& page, int32_t& entry, const uint8_t* key) const;
    void UpperBoundInPage(const TPage& page, int32_t& entry, const uint8_t* key) const;
    void CountToLowerBound(const TPage& page, int32_t& keyNumber, const uint8_t* key, int32_t& entry) const;
    void CountToUpperBound(const TPage& page, int32_t& keyNumber, const uint8_t* key, int32_t& entry) const;
    bool SearchPageByPosition(const TPage& page, int32_t recNo, int32_t& entry, int32_t& keyNumber) const;

    // ---- Descents from the root -----------------------------------------------------------
    bool SeekKey(const uint8_t* key, bool nearest, bool keepCrack);
    bool SeekFirstKey(const uint8_t* key, bool& retry);
    bool KeyExists(const uint8_t* key);
    bool FindKeyExact(const uint8_t* key);
    bool KeyExistsExact(const uint8_t* key) { return FindKeyExact(key); }
    bool FindKeyOfRecord(const uint8_t* key, int32_t recordNo);

    // ---- Steps along the leaf level ----------------------------------------------------------
    bool NextKey(TPagePin& page, int32_t& keyNumber, bool& moved, bool& retry, int32_t& entry);
    bool PriorKey(TPagePin& page, int32_t& keyNumber, bool& moved, bool& retry, int32_t& entry);
    bool NextKeyInRange(TPagePin& page, int32_t& keyNumber, bool& moved, bool& retry, int32_t& entry);
    bool PriorKeyInRange(TPagePin& page, int32_t& keyNumber, bool& moved, bool& retry, int32_t& entry);
    bool NextFilteredKey(TPagePin& page, int32_t& keyNumber, bool& moved, bool& retry, int32_t& entry);
    bool PriorFilteredKey(TPagePin& page, int32_t& keyNumber, bool& moved, bool& retry, int32_t& entry);
    bool NextFilteredKeyInRange(TPagePin& page, int32_t& keyNumber, bool& moved, bool& retry, int32_t& entry);
    bool PriorFilteredKeyInRange(TPagePin& page, int32_t& keyNumber, bool& moved, bool& retry,
                                 int32_t& entry);
    bool GotoNextLeafPage(TPagePin& page, bool& retry, int32_t& entry);
    bool GotoPriorLeafPage(TPagePin& page, bool& retry, int32_t& entry);
    bool CollectRangeRecords(TPagePin& page, TRecordsBitmap& bitmap, bool& retry, int32_t& entry,
                             const uint8_t* highKey);
    int32_t CountConsecutiveRecords(const TPage& page, int32_t max, int32_t entry, bool forward) const;
    // Every record whose key lies between the two keys, both included.
    void ScanKeyRange(const uint8_t* lowKey, const uint8_t* highKey, TRecordsBitmap& bitmap);

    // ---- B-tree maintenance ------------------------------------------------------------------
    void InsertKey(const uint8_t* key, int32_t recordNo) { InsertKeyIntoTree(key, recordNo); }
    void InsertKeyIntoTree(const uint8_t* key, int32_t recordNo);
    [[noreturn]] void RaiseKeyViolation() const;
    void DeleteKey(const uint8_t* key);
    void ReplaceKey(const uint8_t* oldKey, const uint8_t* newKey, int32_t recordNo);
    const TTreePath& Path() const { return path_; }

    // ---- Position -------------------------------------------------------------------------------
    bool Bof() const { return bof_; }
    bool Eof() const { return eof_; }
    // Leaves the position between records: before the first or after the last.
    void SetCrack(bool bof, bool eof) {
        bof_ = bof;
        eof_ = eof;
    }
    void ClearPosition();
    int32_t CurrentKeyNumber() const { return keyNumber_; }
    int32_t CurrentEntry() const { return currentEntry_; }
    // The copy of the leaf that holds the current key.
    const TPage& CurrentLeaf() const { return *currentLeaf_; }
    // The current entry's key; nullptr without a current record.
    const uint8_t* GetCurrentKey() const;
    int32_t GetCurrentRecordNo() const;
    void GotoFirstIndexPosition();
    void GotoLastIndexPosition();
    // Moves Count keys forward (or back when negative) inside the range and filters.
    void SkipIndexKeys(int32_t count);

    // ---- Range, record numbers and records ---------------------------------------------------
    void SetRangeStartKey(const uint8_t* key);
    void SetRangeEndKey(const uint8_t* key);
    void SetRangeActive() { rangeActive_ = true; }
    void ClearRange();
    bool RangeActive() const { return rangeActive_; }
    int32_t RangeStartPosition() const { return rangeStart_; }
    int32_t RangeEndPosition() const { return rangeEnd_; }
    void UpdateRangePositions();
    int32_t GetRecordCount() const;
    int32_t GetRecordNumber() const;
    void MoveToRecordNumber(int32_t recNo);
    void RefreshCurrentRecord(bool readAhead);
    void ReadRecordByNumber(int32_t recordNo);
    std::span<const uint8_t> RecordBuffer() const { return recordBuffer_; }
    bool VerifyIndexPage(int32_t pageNo, const uint8_t* firstKey, int32_t expectedCount);

    // ---- Filters -------------------------------------------------------------------------------------
    // The combined records bitmap of the active filters and the count it holds.
    void SetFilterBitmap(const TRecordsBitmap& bitmap);
    void ClearFilters();
    bool FiltersActive() const { return filtersActive_; }

    // ---- Thin accessors -------------------------------------------------------------------------------
    bool InTransaction() const { return table_->InTransaction(); }
    int32_t GetTableRecordCount() const { return table_->GetActiveRecordCount(); }
    void SetTableRecordCount(int32_t count) { table_->SetActiveRecordCount(count); }
    void IncTableRecordCount() { SetTableRecordCount(GetTableRecordCount() + 1); }
    void DecTableRecordCount() { SetTableRecordCount(std::max(GetTableRecordCount() - 1, 0)); }
    // Store into the table's descriptor; the key layout follows when that index is active.
    void SetIndexDesc(int32_t slot, const TIndexDescriptor& desc);
    void SetIndexNameAndFields(int32_t slot, const TIndexDescriptor& desc);
    bool IndexNameExists(std::string_view name) const;

private:
    const TFieldDefinition& ResolveBlobField(int16_t fieldNo, std::span<const uint8_t> record,
                                             bool useTableDef);
    // The open value a field refers to, and the field.
    struct TOpenedBlob;
    TOpenedBlob OpenedBuffer(int16_t fieldNo, std::span<uint8_t> record, bool useTableDef);
    int32_t OpenBlobBuffer(const TFieldDefinition& def, std::span<uint8_t> record,
                           const TBlobOpenOptions& options);
    // Takes the current record's reference and stamp after its value was rewritten.
    void RereadBlobReference(TBlobBuffer& buffer, std::span<uint8_t> record);
    // One use fewer; at the last the field gets the first block back and the buffer goes.
    void ReleaseBlobUse(TBlobFieldImage& field, std::size_t index);
    void FreeBlobAt(std::size_t index);
    // The buffer's field in the record image; 10753 when the image is too short for it.
    TBlobFieldImage FieldOf(const TBlobBuffer& buffer, std::span<uint8_t> record);
    // The listed buffers a post writes: all but the read-only copies of a whole record.
    std::vector<TBlobBuffer*> PostedBlobs(bool modifiedOnly) const;
    // The stored BLOB fields of the table or the cursor's list.
    std::vector<int16_t> BlobFieldNumbers(bool useTableDef);
    // A pinned block of the value's chain; False when the cache was stale.
    bool GetBlobBlock(int32_t blockNo, int32_t readAhead, TBlock*& block);
    [[noreturn]] void RaiseBlobError(uint16_t code);

    TLogMessageCallback logMessage_;
    std::vector<std::unique_ptr<TBlobBuffer>> blobBuffers_;
    int32_t blobReadAhead_ = 1;

    TIndexFile& Index() const { return table_->IndexFile(); }
    [[noreturn]] void RaiseError(uint16_t code) const;
    [[noreturn]] void RaiseIndexCorrupt() const;
    // Runs Step until it ends without asking for a retry; Step(bool& retry).
    template <typename Attempt>
    auto Restarting(Attempt&& step);
    // Fetches without the change check: the table is write-locked.
    void GetPageForWrite(int32_t pageNo, TPagePin& page);
    void CheckRootPage(const TPage& page) const;
    void TakePage(int32_t slot, TPagePin& page);
    bool FetchPage(int32_t slot, int32_t pageNo, TPagePin& page);
    // Descends to the leaf, choosing at each page with Choose(page, entry,
    // keyNumber) -> found. False when empty (no page) or stale (Retry).
    template <typename Choose>
    bool Descend(TPagePin& page, int32_t& entry, int32_t& keyNumber, bool& retry, bool& found,
                 Choose&& choose);
    const uint8_t* EntryKey(const TPage& page, int32_t entry) const { return page.GetEntryKey(entry); }
    // The one binary search of a page: the entry equal to the key over
    // Length bytes (Equal set), else the number of entries below it. Raises
    // 8965 for a page without entries.
    int32_t BinarySearchPage(const TPage& page, const uint8_t* key, int32_t length, bool& equal) const;
    bool PassesFilters(const TPage& page, int32_t entry) const;
    void SetPosition(const TPage& leaf, int32_t entry, int32_t keyNumber);
    // The step forms share one walk: InRange stops past the range's end (or
    // before its start), Filtered passes records outside the filters.
    bool Step(TPagePin& page, int32_t& keyNumber, bool& moved, bool& retry, int32_t& entry, bool forward,
              bool inRange, bool filtered);
    bool StepOnce(TPagePin& page, int32_t& keyNumber, bool& moved, bool& retry, int32_t& entry, bool forward);
    bool FindKey(const uint8_t* key, int32_t length, bool position);
    // SeekKey after a descent that did not find the key: the nearest position.
    bool SettleNearest(TPagePin& page, int32_t entry, int32_t keyNumber, const uint8_t* key, bool& retry);
    void GotoIndexEnd(bool last);
    // Tree changes.
    int32_t FindInsertPosition(const TPage& page, const uint8_t* key) const;
    int32_t FindDeletePosition(const TPage& page, const uint8_t* key) const;
    void FetchRootForWrite(TPagePin& page);
    void InsertKeyIntoPage(TPagePin& page, const uint8_t* key, int32_t keyCount, int32_t pointer);
    void SplitPage(TPage& page, TPage& newPage);
    // Entry 1 of a page changed to Key: the separators above it follow.
    void UpdateParentKey(const uint8_t* key);
    void DeleteKeyFromTree(const uint8_t* key);
    void DeleteKeyFromPage(TPagePin& page);
    void RemoveEmptyPage(TPagePin& page);
    void RebalanceInternalPage(TPagePin& page);
    void CollapseRoot(TPagePin& root);
    void BalanceWithPriorPage(TPage& page, TPage& prior);
    void BalanceWithNextPage(TPage& page, TPage& next);
    void MergeIntoPriorPage(TPage& page, TPage& prior);
    void MergeIntoNextPage(TPage& page, TPage& next);
    void RelinkNeighbour(int32_t pageNo, bool setPrior, int32_t link);
    bool UpdateRangePositionsOnce(bool& retry);
    int32_t VerifySubtree(int32_t pageNo, const uint8_t* firstKey, int32_t expectedCount, int32_t depth);

    ICursorTable* table_ = nullptr;
    TIndexKeyLayout layout_;
    TTreePath path_;
    // Position: a copy of the current leaf, the entry in it, the key number.
    std::unique_ptr<TPage> currentLeaf_;
    int32_t currentEntry_ = 0;
    int32_t keyNumber_ = 0;
    int32_t recordNo_ = 0;
    bool bof_ = true;
    bool eof_ = true;
    // Range.
    TKeyBuffer rangeStartKey_{};
    TKeyBuffer rangeEndKey_{};
    bool rangeActive_ = false;
    int32_t rangeStart_ = 0;
    int32_t rangeEnd_ = 0;
    // Filters.
    bool filtersActive_ = false;
    TRecordsBitmap filterBitmap_;
    int32_t filteredCount_ = 0;
    std::vector<uint8_t> recordBuffer_;
    std::vector<uint8_t> keyScratch_;
};

}  // namespace zeltra