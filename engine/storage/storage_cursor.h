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
// Full-text index. Its parameters (stop words, space and include characters)
// are read from their chain of pages once per cursor; every page of the chain
// is outside input, read only within its payload and met at most once. Word
// keys of a field's text are added, replaced, deleted and checked under slot
// 31's key layout, which the operations take for their own duration and give
// back: the active index, its position and its range are as they were.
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
//
// Visible records. The range (two inclusive keys of the active index) and
// the active filters' bitmaps are ANDed into one combined bitmap, through
// which every step passes. The combined bitmap may still hold a record that
// another session changed since; a find or locate settles on a record only
// after testing it once more (VerifyCurrentRecord), and drops one that fails.
// An operation that works in another index than the active one takes its
// key layout for that step only (TKeyLayoutScope), never its position.
#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/expr/expression_evaluator.h"
#include "engine/foundation/core/safe_object.h"
#include "engine/foundation/files/buffered_file_services.h"
#include "engine/foundation/text/char_classes.h"
#include "engine/foundation/text/locale_string_list.h"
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
class TFilter;
// A record count kept in 64 bits, as the 32-bit estimate of a node holds it (never negative).
int32_t SaturatedEstimate(int64_t count);
// A callback filter's test: True keeps the record.
using TFilterCallback = std::function<bool(std::span<const uint8_t> record, int32_t recordNo)>;
class TDataFile;
template <typename Byte>
class TBlobFieldBytes;
using TBlobFieldImage = TBlobFieldBytes<uint8_t>;

// Receives one line of text; the data value is the owner's.
using TLogMessageCallback = TSessionCallback<void(const std::string& text)>;
// A percentage of a long operation done.
using TProgressCallback = TSessionCallback<void(int32_t percent)>;
// The step of a long operation under way, and the percentage of it done.
using TSteppedProgressCallback = TSessionCallback<void(const std::string& step, int32_t percent)>;
// What a maintenance operation is about to lose, and why.
enum class TDataLoss : int32_t {
    Error = 0,
    KeyViolation = 1,
    ValidityCheckFail = 2,
    FieldDeletion = 3,
    FieldConversion = 4,
};
// Told what is about to be lost: StopAsking keeps it from being asked again,
// GoOn False stops the operation (both start as they were passed).
using TDataLostCallback =
    TSessionCallback<void(TDataLoss kind, const std::string& text, bool& stopAsking, bool& goOn)>;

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

// The parameters of the full-text index as a cursor holds them.
struct TTextIndexParams {
    TLocaleStringList StopWords;
    TCharSet SpaceChars{};
    TCharSet IncludeChars{};
    bool Loaded = false;
    // Set by SetTextIndexParams; WriteTextIndexParams writes only then.
    bool Changed = false;
};

// The field and record a text's word keys belong to.
struct TWordKeyOwner {
    int16_t FieldNo = 0;
    ShortString FieldName;
    int32_t RecordNo = 0;
    uint32_t RecordID = 0;
};

// The pages an insertion or deletion went through: for each level (1 the
// root) the parent's page number and the entry chosen in that level's page.
struct TTreePath {
    int32_t Level = 0;
    std::array<int32_t, kMaxTreeLevels + 1> ParentPage{};
    std::array<int32_t, kMaxTreeLevels + 1> Entry{};
};

class TStorageCursor : public TSafeObject, public IBufferedFileCursor, public TExpressionContext {
public:
    static constexpr std::size_t kMaxOpenBlobs = 128;
    static constexpr std::size_t kMaxFilters = 64;

    TStorageCursor();
    ~TStorageCursor() override;

    void SetLogMessageCallback(TLogMessageCallback callback) { logMessage_ = std::move(callback); }
    void SetProgressCallback(TProgressCallback callback) { progressCallback_ = std::move(callback); }
    void SetDataLostCallback(TDataLostCallback callback) { dataLostCallback_ = std::move(callback); }
    const TProgressCallback& ProgressCallback() const { return progressCallback_; }
    const TLogMessageCallback& LogMessageCallback() const { return logMessage_; }
    void SetSteppedProgressCallback(TSteppedProgressCallback callback) {
        steppedProgressCallback_ = std::move(callback);
    }
    void DoSteppedProgress(const std::string& step, int32_t percent) const {
        if (steppedProgressCallback_) steppedProgressCallback_(step, percent);
    }
    // Tells the owner what is lost, whether or not it asked to be asked
    // again; its answer is returned (yes when no callback is installed).
    bool ReportDataLoss(TDataLoss kind, const std::string& text, bool& stopAsking) const {
        bool goOn = true;
        if (dataLostCallback_) dataLostCallback_(kind, text, stopAsking, goOn);
        return goOn;
    }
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
    // Whether the table field is in the full-text index: one of the field
    // numbers of slot 31. Cursors without a table answer for themselves.
    virtual bool IsTextIndexedField(int16_t fieldNo);
    // Index changes: the pending transaction committed first; 10253 unless
    // the table is used exclusively, 11013 when the cursor is read-only.
    virtual void CommitPendingTransaction() = 0;
    virtual void CheckExclusive() = 0;
    virtual void CheckWritable() = 0;
    // The index file copied beside the table (its buffers written first);
    // the copy put back over it unless SkipRestore, and deleted.
    virtual void CopyIndexFileTo() = 0;
    virtual void RestoreIndexBackup(bool skipRestore) = 0;
    // Drops every cached buffer of the table's files, re-reading headers and descriptors.
    virtual void DiscardBuffers(bool rereadHeaders, bool rereadIndexDescs) = 0;
    // Removes a record whose index keys are gone already: its full-text keys,
    // its BLOB values, its slot, and one from the record count.
    virtual void PurgeRecord(int32_t recordNo, std::span<const uint8_t> record) = 0;
    // The percentage step between progress reports.
    virtual int32_t GetProgressPercentStep() const = 0;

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
    // Forgets the table with its key layout, position, range, record buffer
    // and full-text parameters; the open BLOB values must be freed, and the
    // parameters written, first.
    void DetachTable();
    // Makes IndexNo (0-31, or 255 for physical order) active and takes its key layout.
    void LoadIndexInfo(uint8_t indexNo);
    // The key layout of an index, read from its descriptor.
    TIndexKeyLayout KeyLayoutOf(uint8_t indexNo) const;
    void SetActiveLayout(TIndexKeyLayout layout) {
        activeLayout_ = std::move(layout);
        layout_ = &activeLayout_;
    }
    // Makes another index's key layout active for one step, without touching
    // the position or the range; the layout before it comes back at the end.
    class TKeyLayoutScope {
    public:
        TKeyLayoutScope(TStorageCursor& cursor, uint8_t indexNo);
        ~TKeyLayoutScope();
        TKeyLayoutScope(const TKeyLayoutScope&) = delete;
        TKeyLayoutScope& operator=(const TKeyLayoutScope&) = delete;

    private:
        TStorageCursor& cursor_;
        const TIndexKeyLayout* saved_;
        TIndexKeyLayout scoped_;
    };
    const TIndexKeyLayout& KeyLayout() const { return *layout_; }
    uint8_t ActiveIndex() const { return layout_->IndexNo; }
    int32_t GetKeyLength() const { return layout_->IndexNo == kPhysicalOrder ? 4 : layout_->KeyLength; }
    int32_t GetLocaleID() const { return table_->GetLocaleID(); }
    bool IsUniqueIndex(int32_t indexNo) const;

    // ---- Keys -----------------------------------------------------------------------
    int CompareKeys(const uint8_t* key1, const uint8_t* key2, int32_t length) const;
    void BuildKey(const uint8_t* record, uint8_t* key) const;
    bool CurrentRecordMatchesKey(const uint8_t* key, int32_t length) const;
    static int CompareIntegers(int32_t a, int32_t b) { return (a > b) - (a < b); }

    // ---- Key ranges ---------------------------------------------------------------------
    // Fills the key from byte From to its end with the lowest (High: highest)
    // value in index order, field by field.
    void PadKey(uint8_t* key, int32_t from, bool high) const;
    void PadKeyLow(uint8_t* key, int32_t from) const { PadKey(key, from, false); }
    void PadKeyHigh(uint8_t* key, int32_t from) const { PadKey(key, from, true); }
    // The bytes a key given for its first FieldCount fields, and PartialLength
    // characters of the next string field, is compared over.
    int32_t ComparedKeyLength(int32_t fieldCount, int32_t partialLength) const;
    // The compared length when a key given so is searched as a prefix; 0 when
    // it is searched whole.
    int32_t PartialKeyLength(int32_t fieldCount, int32_t partialLength) const;
    // The key of one value of the first key field; NULL gives the zero key.
    void BuildValueKey(const TFieldDefinition& def, const uint8_t* value, bool isNull, uint8_t* key) const;
    // The key of an expression constant for the first key field; True when it is NULL.
    bool BuildConstantKey(const TExpToken* constant, uint8_t* key) const;
    // Turns one comparison of the first key field with the value whose key is
    // in LowKey into inclusive bounds of the keys satisfying it. Unless
    // KeepNulls, a range below or above a non-NULL value of a non-string field
    // leaves out the NULL keys. True when the comparison is strict: the keys
    // equal to the value lie inside the bounds and are for the caller to remove.
    bool BuildRangeKeys(uint8_t op, uint8_t fieldType, bool keepNulls, bool constantIsNull, uint8_t* highKey,
                        uint8_t* lowKey, int32_t partialLength, int32_t keySize) const;

    // ---- Finding, locating and ranges ----------------------------------------------------
    // Source is a key (KeyIsBuilt) or a record; nullptr gives False. A key
    // for FieldCount fields (0: all) and PartialLength characters of the next
    // string field is searched as a prefix. Dest receives the current record,
    // found or not.
    bool FindKey(bool keyIsBuilt, const uint8_t* source, int32_t fieldCount, bool nearest,
                 uint16_t partialLength, std::span<uint8_t> dest);
    // Whether the key of Record is in the active index (a non-unique one
    // compared without the RecordID suffix); the record found goes to Dest.
    bool FindRecordByKey(const uint8_t* record, std::span<uint8_t> dest);
    // Seeks Record's key, or for FieldCount fields of several its padded
    // prefix, nearest; True when a key was found (a prefix: the current key is
    // not above it). The cursor stands on a record unless the index is empty.
    bool FindNearestByRecord(const uint8_t* record, int32_t fieldCount);
    // Start and End are keys (KeysBuilt) or records, for their first
    // FieldCount fields; nullptr leaves that end open.
    void SetRange(bool keysBuilt, const uint8_t* start, int32_t startFieldCount, const uint8_t* end,
                  int32_t endFieldCount);
    void ResetRange();
    void ResyncPosition();
    // Settles on a visible record: the current one when it passes the range
    // and the filters, else the next one (Forward, Either) or the prior one
    // (Backward), else the nearest the other way, which then also sets EOF
    // (BOF). Records met that no longer pass leave the visible records.
    static constexpr int32_t kSettleEither = 0;
    static constexpr int32_t kSettleForward = 1;
    static constexpr int32_t kSettleBackward = 2;
    void VerifyCurrentRecord(int32_t direction);
    // The first record whose Fields hold the values of the record image
    // Values; nullptr gives False. Nothing found leaves the cursor where it was.
    bool Locate(std::span<const int16_t> fields, const uint8_t* values, bool caseInsensitive,
                uint16_t partialLength, std::span<uint8_t> dest);
    bool FindIndexForFields(std::span<const int16_t> fields, bool caseInsensitive, bool checkOrder,
                            uint8_t& indexNo) const;
    bool IndexMatchesFields(const TIndexDescriptor& wanted, const TIndexDescriptor& index, bool checkOrder,
                            bool allowPrefix) const;
    bool LocateByIndex(uint8_t indexNo, const uint8_t* values, std::span<uint8_t> dest,
                       uint16_t partialLength, bool nearest, int32_t fieldCount);
    bool LocateByScan(std::span<const int16_t> fields, std::span<uint8_t> dest, uint16_t partialLength,
                      bool caseInsensitive, const uint8_t* values);
    // The equality of each field with its value in Values, joined by AND, as a typed tree.
    ExpressionHolder BuildLocateTree(std::span<const int16_t> fields, const uint8_t* values,
                                     bool caseInsensitive, uint16_t partialLength) const;

    // ---- Index management -----------------------------------------------------------------
    // Adds the index and builds it from the records. A unique index meeting
    // a duplicate key raises 9729 unless PurgeDuplicates; then the records
    // with duplicate keys are removed once the build is done, the data-lost
    // callback deciding whether to go on. A build that fails or is stopped
    // leaves the index file as it was.
    void AddPrimaryIndex(const TIndexDescriptor& desc, bool purgeDuplicates);
    void AddSecondaryIndex(const TIndexDescriptor& desc, bool purgeDuplicates);
    // Name compared trimmed and case-insensitively; the primary index's is empty. 10022 when none has it.
    void DeleteIndex(const ShortString& name);
    // Leaves the default primary index, rebuilt from the records.
    void DeleteAllIndexes();
    void ClearIndex(int32_t indexNo, bool rebuildPrimary, bool removeDesc);
    void FreeIndexPages(int32_t pageNo);
    // The number of record slots.
    int32_t RebuildPrimaryIndex();
    // Makes the index active without moving the position.
    void SelectIndex(uint8_t indexNo);
    // Makes the index active, clears the range and finds the current record in the new order.
    void SwitchIndex(uint8_t indexNo);
    // Name compared case-insensitively as it stands; 10022 when no index has it.
    void SetIndexName(const ShortString& name);
    // Raises Code (when not 0) with Context as the field and index name.
    void RaiseTableError(uint16_t code, const ShortString& context) const;

    // ---- Filters ------------------------------------------------------------------------
    // The index with the shortest key whose first field is FieldNo and,
    // unless AnyCase, whose case option is CaseInsensitive; 255 when none.
    uint8_t FindIndexForField(int16_t fieldNo, bool caseInsensitive, bool anyCase) const;
    bool SelectIndexForField(int16_t fieldNo, bool caseInsensitive, bool anyCase);
    // The column a comparison compares: the operand itself, or with
    // CaseInsensitive the column inside UPPER or LOWER; nullptr otherwise.
    static const TExpToken* ComparedColumn(const TExpToken* operand, bool caseInsensitive);
    // A prefix comparison of a string in a locale's order: its key range
    // holds every key equal at the locale's first levels (case and accents
    // aside), more than the comparison accepts.
    static bool IsLocalePrefixComparison(int32_t locale, const TExpToken& node);
    // Marks every node 0 (tested record by record), 1 (partly) or 2 (wholly
    // answered from indexes) and returns the root's level.
    uint8_t GetOptimizeLevel(TExpToken& tree);
    // Level of an AND of two levels, and of an OR.
    static uint8_t CombineOptimizeLevels(uint8_t first, uint8_t second);
    static uint8_t CombineOrOptimizeLevels(uint8_t first, uint8_t second);
    // Over a tree whose levels are set: the records each node is expected to
    // select and the bytes answering it reads. Under an AND, a side whose
    // index costs more than testing the other side's records one by one is
    // demoted to level 0.
    void EstimateFilterCosts(TExpToken& tree);
    // Moves the best condition of every AND chain as far up and to the left
    // as the chain allows (by costs with EstimateCosts, else by levels);
    // True when the tree changed.
    static bool ReorderAndConditions(TExpToken& tree, bool estimateCosts);
    // Sets the parent links and depths below an AND and returns its best condition.
    static TExpToken& FlattenAndChain(TExpToken& node, TExpToken& parent, bool estimateCosts);
    static TExpToken& BetterCondition(TExpToken& first, TExpToken& second, bool estimateCosts);
    // The keys of the active index that one comparison of its first field
    // with Constant selects (PartialLength: a prefix of that many characters).
    int32_t EstimateConditionCount(uint8_t op, const TExpToken* constant, int32_t partialLength);
    // Every record whose field FieldNo holds all words of Search (a word
    // ending in "*" as a prefix), from the full-text index. False, nothing
    // scanned, when the search has no word that is not a stop word.
    bool ScanTextWords(int16_t fieldNo, std::string_view search, TRecordsBitmap& bitmap);
    // The keys of the full-text index one search word covers (a word ending in "*" as a prefix).
    void TextWordRange(int16_t fieldNo, std::string_view word, uint8_t* low, uint8_t* high) const;
    // The fewest records any word of Search that is not a stop word is
    // expected in, counted from the full-text index; 0 when every word is a
    // stop word or the index keeps no key statistics.
    int32_t EstimateTextSearchCount(int16_t fieldNo, const ShortString& fieldName, std::string_view search);
    // A comparison of TEXTSEARCH(text IN column) with a value.
    static bool IsTextSearchComparison(const TExpToken& node);
    TEvaluation FilterEvaluation(const uint8_t* record);
    static void FetchColumnValue(TExpressionContext* context, const uint8_t* record, TExpToken& column);
    // Tests the set records (every record slot unless Options is
    // kFilterCandidates) against the tree or the callback; deleted and
    // failing records are cleared.
    void FilterBitmapRecords(TRecordsBitmap& bitmap, TExpToken* tree, const TFilterCallback& callback,
                             uint8_t options);
    void RemoveDeletedFromBitmap(TRecordsBitmap& bitmap);
    bool TestRecordForFilter(std::span<const uint8_t> record, int32_t recordNo,
                             const TFilterCallback& callback, TExpToken* tree, TRecordsBitmap& bitmap);
    // The image of a record slot; False when the record is deleted. A
    // reader, when given, fetches on the cursor's behalf and decides how far
    // the read reaches ahead.
    bool ReadRecordImage(int32_t recordNo, std::vector<uint8_t>& image,
                         IBufferedFileCursor* reader = nullptr);
    int32_t GetRecordSlotCount() const { return table_->GetRecordSlotCount(); }

    // The cursor's filters (at most 64; 9482 beyond).
    TFilter& AddFilter(std::unique_ptr<TFilter> filter);
    void ActivateFilter(TFilter& filter);
    void DropFilter(TFilter& filter);
    // Frees the filter, evaluating nothing.
    void RemoveFilter(TFilter& filter);
    // One active filter again, from the records the active filters before it let through when it asks so.
    void EvaluateFilter(TFilter& filter);
    void EvaluateFilters();
    void CombineFilterBitmaps();
    void UpdateFilteredFlag();
    // Some filter is active, or the cursor is in physical order: the visible records are a bitmap.
    bool Filtered() const;
    // The visible records and range positions again from the bitmaps the active filters hold.
    void CombineRangeAndFilters();
    // The filters evaluated and combined again with the range; the cursor proper adds what it keeps of them.
    virtual void UpdateRangeAndFilters();
    // Frees every filter, evaluating nothing.
    void FreeFilterList();
    bool RecordPassesFilters(int32_t recordNo, std::span<const uint8_t> record);
    // Keep the range positions and the filters current after a record was
    // written or deleted.
    void UpdateAfterRecordChange(int32_t recordNo, std::span<const uint8_t> newRecord);
    void UpdateAfterRecordDelete(int32_t recordNo);
    std::size_t FilterCount() const { return filters_.size(); }
    std::span<const std::unique_ptr<TFilter>> Filters() const { return filters_; }
    // Some active filter is a callback, whose answers may change while no file does.
    bool HasActiveCallbackFilter() const;

    // What the evaluator asks of a filter's owner beyond its record.
    std::optional<int32_t> LastAutoIncValue(const TExpToken& node) override;
    int64_t SubQueryRecordCount(TExpToken& node) override;
    std::optional<rtl::ShortString> ColumnTableName(const TExpToken& column) override;
    // TEXTSEARCH and TEXTOCCURS of a filter, from the record's text.
    std::optional<bool> TextSearch(const TExpToken& column, std::string_view columnText,
                                   std::string_view searchText) override;
    std::optional<int32_t> TextOccurs(const TExpToken& column, std::string_view columnText,
                                      std::string_view searchText) override;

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

    // ---- Full-text parameters -------------------------------------------------------
    // Reads the parameters once per cursor: the stored ones, or the engine's
    // defaults when the index has none. A damaged chain raises 8965; what was
    // read before stays, and the next use reads again.
    void LoadTextIndexParams();
    void ReadTextIndexParamPages();
    const TLocaleStringList& GetTextIndexStopWords();
    TCharSet GetTextIndexSpaceChars();
    TCharSet GetTextIndexIncludeChars();
    // Replaces the parameters (no list: none) until WriteTextIndexParams stores them.
    void SetTextIndexParams(const TLocaleStringList* stopWords, const TCharSet& spaceChars,
                            const TCharSet& includeChars);
    // Writes the parameters into their pages when they were set; called with the table write-locked.
    void WriteTextIndexParams();
    // For an index file about to be emptied: the parameters stay in memory
    // and are written again by WriteTextIndexParams. A chain that cannot be
    // read is not kept; the emptied file then gets the engine's defaults.
    void KeepTextIndexParams();

    // ---- Full-text words and word keys ------------------------------------------------
    // The words of Text, split with the table's parameters; the field name
    // reaches the engine's word filter.
    void SplitTextIntoWords(const ShortString& fieldName, bool searchMode, bool countMode,
                            TLocaleStringList& words, std::string_view text);
    // Keys for every word of Text that is not a stop word.
    void AddWordKeys(const TWordKeyOwner& owner, std::string_view text);
    // Words in both texts keep their keys; the old text's other words lose
    // theirs (8965 when one is missing) and the new text's others get one.
    // True when a key was deleted or inserted.
    bool ReplaceWordKeys(const TWordKeyOwner& owner, uint32_t oldRecordID, std::string_view oldText,
                         std::string_view newText);
    // The keys of every word of Text that has one, stop words included.
    void DeleteWordKeys(const TWordKeyOwner& owner, std::string_view text);
    // Whether every word of Text that is not a stop word has its key, pointing at the record.
    bool CheckWordKeys(const TWordKeyOwner& owner, std::string_view text);

    // ---- Text search ----------------------------------------------------------------------
    // Whether every word of SearchText occurs in the field's text: a word
    // ending in "*" as the start of a word, a stop word not at all.
    bool TextSearch(const ShortString& fieldName, std::string_view fieldText, std::string_view searchText);
    // How often the words of SearchText occur in the field's text, summed.
    int32_t TextOccurs(const ShortString& fieldName, std::string_view fieldText, std::string_view searchText);

    // ---- Full-text entries of a record ------------------------------------------------------
    // String fields from the record image, memo fields from the cursor's
    // modified open values (their saved copies for the old text).
    void AddTextIndexEntries(std::span<const uint8_t> record);
    // The result of the last replacement made.
    bool UpdateTextIndexEntries(std::span<const uint8_t> newRecord, std::span<const uint8_t> oldRecord);
    void DeleteTextIndexEntries(std::span<const uint8_t> record);
    // Memo values are opened from the record for the call.
    void RebuildTextIndexEntries(std::span<uint8_t> record);
    bool VerifyTextIndexEntries(std::span<uint8_t> record);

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
    // The keys of the active index from LowKey to HighKey, counted from the
    // key counts of the index pages without visiting the keys.
    int32_t CountKeyRange(const uint8_t* lowKey, const uint8_t* highKey);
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
    void SetFilterBitmapRecord(int32_t recordNo, bool visible);
    void ClearFilters();
    bool FiltersActive() const { return filtersActive_; }
    // The records that pass range and filters (in physical order: the slots in use).
    const TRecordsBitmap& FilterBitmap() const { return filterBitmap_; }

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
    TProgressCallback progressCallback_;
    TSteppedProgressCallback steppedProgressCallback_;
    TDataLostCallback dataLostCallback_;
    std::vector<std::unique_ptr<TBlobBuffer>> blobBuffers_;
    int32_t blobReadAhead_ = 1;

    TIndexFile& Index() const { return table_->IndexFile(); }
    struct TSavedPosition {
        TKeyBuffer Key{};
        bool HasKey = false;
        bool Bof = true;
        bool Eof = true;
    };
    TSavedPosition SavePosition() const;
    void RestorePosition(const TSavedPosition& saved);
    // Seeks a key given for FieldCount fields and PartialLength characters,
    // reads the record reached and says whether it holds the key.
    bool SeekAndSettle(uint8_t* key, int32_t fieldCount, bool nearest, int32_t partialLength);
    void CopyRecordTo(std::span<uint8_t> dest) const;
    bool SettleOn(bool forward);
    void BuildRangeKey(bool keysBuilt, const uint8_t* source, int32_t fieldCount, bool high,
                       uint8_t* key) const;
    static void CombineConditions(TExpToken*& root, TExpToken* condition);
    void AddIndex(const TIndexDescriptor& desc, bool primary, bool purgeDuplicates);
    // Inserts every live record's key into the index in Slot; the records
    // whose keys it already holds go to Duplicates. False when stopped.
    bool BuildIndex(uint8_t slot, bool purgeDuplicates, std::vector<int32_t>& duplicates);
    bool ConfirmDuplicateRemoval(bool& stopAsking);
    void PurgeDuplicateRecord(int32_t recordNo, uint8_t builtSlot);
    void AbandonIndexBuild(uint8_t previous);
    void FinishIndexChange(uint8_t active);
    void FreeIndexSubtree(int32_t pageNo, int32_t depth);
    // The keys a comparison's range holds, the keys equal to the value taken out of a strict one.
    int32_t CountComparison(uint8_t op, const uint8_t* valueKey, bool keepNulls, bool valueIsNull,
                            int32_t partialLength);
    // Bytes of the active index read for so many keys.
    int64_t IndexReadCost(int64_t estimate) const;
    void EstimateAndCosts(TExpToken& node);
    bool ValueServes(const TFieldDefinition& def, const TExpToken* value, bool allowNull) const;
    // The words of a search the full-text index answers: every word but the
    // stop words. False when the index cannot answer the search alike: no
    // word is left, or a prefix is also the start of a stop word (stop words
    // have no keys, but a prefix matches them in a record's text).
    bool TextIndexSearchWords(const ShortString& fieldName, std::string_view search,
                              std::vector<std::string>& words);
    bool ColumnServed(const TExpToken* operand, bool caseInsensitive, const TFieldDefinition*& def) const;
    // Evaluates an active filter; Passed holds the records the active filters before it let through.
    void EvaluateFilterAfter(TFilter& filter, const TRecordsBitmap& passed);
    // Reads each set record; deleted ones are cleared, the others visited (RecordNo, Image).
    template <typename Visit>
    void ReadSetRecords(TRecordsBitmap& bitmap, Visit&& visit);
    [[noreturn]] void RaiseError(uint16_t code) const;
    [[noreturn]] void RaiseIndexCorrupt() const;
    // Runs Step until it ends without asking for a retry; Step(bool& retry).
    template <typename Attempt>
    auto Restarting(Attempt&& step);
    // 8965 unless the page number names a page of the index file.
    void CheckPageNumber(int32_t pageNo) const;
    // Fetches without the change check: the table is write-locked.
    void GetPageForWrite(int32_t pageNo, TPagePin& page);
    void GetPageForWrite(int32_t slot, int32_t pageNo, TPagePin& page);
    // Without the page-number check: only for a page being appended.
    void FetchPageForWrite(int32_t slot, int32_t pageNo, TPagePin& page);
    void CheckRootPage(const TPage& page) const;
    void TakePage(int32_t slot, TPagePin& page);
    // Whether a page the free-page chain names is really free.
    bool IsFreePage(const TPage& page) const;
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
    // Positions on the nearest key to Key, which is no longer in the index,
    // and takes the step toward it off Steps; false when no key lies that way.
    bool SettleWhereKeyWas(const uint8_t* key, bool forward, int32_t& steps);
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
    // The logical positions of the first key not below Low and the last not above High; 0 for none.
    void KeyRangePositions(const uint8_t* lowKey, const uint8_t* highKey, int32_t& start, int32_t& end);
    bool KeyRangePositionsOnce(const uint8_t* lowKey, const uint8_t* highKey, int32_t& start, int32_t& end,
                               bool& retry);
    // Slot 31's layout for the life of the scope.
    class TTextIndexScope;
    class TParamPageChain;
    bool IsStopWord(std::string_view word) const;
    // The words of a field's text after the engine's text filter.
    void FieldTextWords(const ShortString& fieldName, std::string_view text, bool countMode,
                        TLocaleStringList& words);
    // Hands Visit(key) the key of every word that is not a stop word, built
    // for the field and RecordID; stops early when Visit answers False, and
    // then answers False itself.
    template <typename Visit>
    bool ForEachWordKey(int16_t fieldNo, const TLocaleStringList& words, uint32_t recordID, Visit&& visit);
    // One text-indexed field of slot 31.
    struct TTextField;
    // Runs Visit(field) for every text-indexed field in slot order, under
    // slot 31's layout; False from Visit ends the walk with False.
    template <typename Visit>
    bool ForEachTextField(Visit&& visit);
    // A string field's text in a record image; none when it is NULL.
    std::optional<std::string> StringFieldText(const TKeyField& field, std::span<const uint8_t> record) const;
    // The modified open values of a field.
    std::vector<const TBlobBuffer*> ModifiedBlobsOf(int16_t fieldNo) const;
    // Opens a memo of the record for one operation, runs Use(text) on a
    // value that is not NULL, and frees it again, also on failure.
    template <typename Use>
    bool WithMemoText(int16_t fieldNo, std::span<uint8_t> record, Use&& use);
    int32_t VerifySubtree(int32_t pageNo, const uint8_t* firstKey, int32_t expectedCount, int32_t depth);

    ICursorTable* table_ = nullptr;
    TIndexKeyLayout activeLayout_;  // the active index's
    // The layout keys are built and compared by: the active index's, or a
    // TKeyLayoutScope's while one lasts (pointed to, not copied: an insertion
    // opens a scope per index it checks or updates).
    const TIndexKeyLayout* layout_ = &activeLayout_;
    TTreePath path_;
    // Position: a copy of the current leaf, the entry in it, the key number.
    std::unique_ptr<TPage> currentLeaf_;
    // BuildKey's room for one field value, kept so that a key allocates nothing once warm.
    mutable std::vector<uint8_t> keyFieldValue_;
    std::vector<uint8_t> columnValue_;  // a filter's column value as fetched
    uint64_t currentLeafVersion_ = 0;   // the version of the leaf it copies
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
    std::vector<std::unique_ptr<TFilter>> filters_;
    TTextIndexParams textParams_;
    std::vector<uint8_t> recordBuffer_;
    std::vector<uint8_t> keyScratch_;
};

}  // namespace zeltra
