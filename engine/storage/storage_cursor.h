#pragma once
// The cursor as the storage layer sees it. A cursor's state that the storage
// operations work on (its position, index, key, range, filters and open BLOB
// buffers, and the callbacks through which it reports) lives here, so that
// storage code never includes a cursor header. The cursor proper (TDataCursor)
// derives from this class and answers the virtual functions below: the few
// services the storage layer needs from above.
//
// Each concept of the cursor declares its operations, with the invariants
// they keep, in a file of its folder that the class body includes:
//   blobs/cursor_blobs.inc                the open BLOB values and the BLOB steps of a post
//   btree/cursor_btree.inc                the active index: key layout, keys, pages, searches,
//                                         steps, tree changes, the position
//   btree/cursor_index_management.inc     adding, building, deleting and clearing indexes
//   filters/cursor_visible_records.inc    range, filters, finding and locating
//   fulltext/cursor_fulltext.inc          full-text parameters, word keys, a record's entries
// This file holds what they share: the callbacks through which the cursor
// reports, the services it asks of the cursor proper, the table it works
// on, and the state the concepts work on, declared in one place so that
// the order in which it is built and destroyed stays as it is.
#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/expr/evaluate/expression_evaluator.h"
#include "engine/foundation/core/safe_object.h"
#include "engine/foundation/files/buffered_file_services.h"
#include "engine/foundation/text/char_classes.h"
#include "engine/foundation/text/locale_string_list.h"
#include "engine/foundation/values/field_types.h"
#include "engine/foundation/values/records_bitmap.h"
#include "engine/storage/blobs/blob_buffer.h"
#include "engine/storage/blobs/blob_options.h"
#include "engine/storage/btree/key_layout.h"
#include "engine/storage/btree/tree_path.h"
#include "engine/storage/cursor_table.h"
#include "engine/storage/files/index_descriptor.h"
#include "engine/storage/files/index_page_pin.h"
#include "engine/storage/filters/filter_callback.h"
#include "engine/storage/filters/filter_inputs.h"
#include "engine/storage/fulltext/text_index_params.h"
#include "engine/storage/tables/session_callback.h"

namespace zeltra {

class TBlobFile;
class TBlock;
class TFilter;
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

// The position of a remote cursor as its server reports it.
struct TServedPosition {
    int32_t RecordNumber = 0;  // in the active order and range
    int32_t RecordNo = 0;      // the current record's slot; 0 for none
    int32_t RecordCount = 0;   // visible through the cursor
    std::vector<uint8_t> Bookmark;
};

class TStorageCursor : public TSafeObject, public IBufferedFileCursor, public TExpressionContext {
public:
    TStorageCursor();
    ~TStorageCursor() override;

    void SetLogMessageCallback(TLogMessageCallback callback) { logMessage_ = std::move(callback); }
    void SetProgressCallback(TProgressCallback callback) { progressCallback_ = std::move(callback); }
    void SetDataLostCallback(TDataLostCallback callback) { dataLostCallback_ = std::move(callback); }
    const TProgressCallback& ProgressCallback() const { return progressCallback_; }
    const TDataLostCallback& DataLostCallback() const { return dataLostCallback_; }
    const TLogMessageCallback& LogMessageCallback() const { return logMessage_; }
    void SetSteppedProgressCallback(TSteppedProgressCallback callback) {
        steppedProgressCallback_ = std::move(callback);
    }
    const TSteppedProgressCallback& SteppedProgressCallback() const { return steppedProgressCallback_; }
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
    // The change stamp of the definitions GetTableFieldDef answers from: a
    // new one whenever any of them may have changed; 0 when none is kept.
    uint64_t TableFieldDefsStamp() const { return *fieldDefsStamp_; }
    // Where that stamp lives for the attached table, asked once per
    // attachment (the stamp is read on every key a write builds).
    virtual const uint64_t& TableFieldDefsStampSource() const { return kNoStamp; }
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
    // Index changes: the pending transaction committed first; 11014 unless
    // the cursor is open, 10253 unless the table is used exclusively, 11013
    // when the cursor is read-only.
    virtual void CommitPendingTransaction() = 0;
    virtual void CheckOpen() const = 0;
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
    // A remote cursor's index switch and full-text parameters are the
    // server's: asked of it once the position is served (SetServedPosition).
    virtual void RequestIndexSwitch(uint8_t indexNo, const ShortString& name) = 0;
    virtual void RequestTextIndexParams(TTextIndexParams& params) = 0;
    // A remote cursor's index changes are the server's too: one request
    // each, whose reply positions the cursor once Mirror has made the
    // client's copy of the descriptors what the server's now are. A delete
    // without a name deletes every index.
    virtual void RequestIndexAdd(const TIndexDescriptor& desc, bool primary,
                                 const std::function<void()>& mirror) = 0;
    virtual void RequestIndexDelete(const ShortString* name, const std::function<void()>& mirror) = 0;
    // A remote cursor's BLOB values are copies of the server's: the open
    // asks the server, which fills Buffer and names its own copy
    // (ServerHandle); the last free of a value, where Record holds the
    // server's handle in the field, and the freeing of them all tell it.
    virtual void RequestOpenBlob(int16_t fieldNo, std::span<uint8_t> record, const TBlobOpenOptions& options,
                                 TBlobBuffer& buffer) = 0;
    virtual void RequestFreeBlob(int16_t fieldNo, std::span<const uint8_t> record, bool useTableDef) = 0;
    virtual void RequestFreeAllBlobs(TBlobsToFree which) = 0;

    // ---- Table, active index and key layout ---------------------------------------
    // The open table the cursor works on; the record buffer is sized to RecordSize.
    void AttachTable(ICursorTable& table, int32_t recordSize);
    // Forgets the table with its key layout, position, range, record buffer
    // and full-text parameters; the open BLOB values must be freed, and the
    // parameters written, first.
    void DetachTable();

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
    TIndexFile& Index() const { return table_->IndexFile(); }
    [[noreturn]] void RaiseError(uint16_t code) const;
    [[noreturn]] void RaiseIndexCorrupt() const;

    TLogMessageCallback logMessage_;
    TProgressCallback progressCallback_;
    TSteppedProgressCallback steppedProgressCallback_;
    TDataLostCallback dataLostCallback_;
    // Open BLOB values.
    std::vector<std::unique_ptr<TBlobBuffer>> blobBuffers_;
    int32_t blobReadAhead_ = 1;
    // The table, the active index's key layout and the position in it.
    ICursorTable* table_ = nullptr;
    TIndexKeyLayout activeLayout_;  // the active index's
    // The layout keys are built and compared by: the active index's, or a
    // TKeyLayoutScope's while one lasts (pointed to, not copied: an insertion
    // opens a scope per index it checks or updates).
    const TIndexKeyLayout* layout_ = &activeLayout_;
    // The layouts read so far, by index slot. A scope borrows its layout:
    // one read again while any scope is open keeps the layout it replaces
    // in retiredLayouts_ until none is.
    mutable std::array<std::unique_ptr<const TKeptKeyLayout>, kIndexSlotCount> keptLayouts_;
    mutable std::vector<std::unique_ptr<const TKeptKeyLayout>> retiredLayouts_;
    int32_t openLayoutScopes_ = 0;
    // What each kept layout was last checked against: while both stamps
    // stay, nothing it was read from changed and the check is not repeated.
    mutable std::array<TKeyLayoutStamps, kIndexSlotCount> keptStamps_{};
    // The attached table's stamps where they live (in its index and data
    // files, which stay put while it is attached), kNoStamp when none.
    static constexpr uint64_t kNoStamp = 0;
    const uint64_t* descriptorsStamp_ = &kNoStamp;
    const uint64_t* fieldDefsStamp_ = &kNoStamp;
    TTreePath path_;
    // Position: the current leaf's page number and the version of its cached
    // buffer then (a buffer at that version still holds the leaf as the
    // position found it), the current entry's key and record number, the
    // entry, the key number. Nothing else of the leaf is copied: a page is
    // far larger than what a position reads of it.
    int32_t currentLeafNo_ = 0;
    uint64_t currentLeafVersion_ = 0;
    TKeyBuffer currentKey_{};
    int32_t currentPointer_ = 0;
    // BuildKey's room for one field value, kept so that a key allocates nothing once warm.
    mutable std::vector<uint8_t> keyFieldValue_;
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
    // What FindIndexForField was last asked, with what its answer depended
    // on, and that answer: a join asks again for every outer row.
    struct TFieldIndexQuestion {
        int16_t FieldNo = 0;
        bool CaseInsensitive = false;
        bool AnyCase = false;
        int32_t SecondaryIndexCount = 0;
        TKeyLayoutStamps Stamps;

        friend bool operator==(const TFieldIndexQuestion&, const TFieldIndexQuestion&) = default;
    };
    mutable TFieldIndexQuestion lastFieldIndexQuestion_;
    mutable uint8_t lastFieldIndex_ = kPhysicalOrder;
    bool filtersActive_ = false;
    TRecordsBitmap filterBitmap_;
    int32_t filteredCount_ = 0;
    std::vector<std::unique_ptr<TFilter>> filters_;
    bool filteredRecordsOnlyCounted_ = false;
    // Full-text parameters.
    TTextIndexParams textParams_;
    std::optional<TServedPosition> served_;
    std::vector<uint8_t> recordBuffer_;
    std::vector<uint8_t> keyScratch_;

    // The operations of each concept, with the invariants they keep.
#include "engine/storage/blobs/cursor_blobs.inc"
#include "engine/storage/btree/cursor_btree.inc"
#include "engine/storage/btree/cursor_index_management.inc"
#include "engine/storage/filters/cursor_visible_records.inc"
#include "engine/storage/fulltext/cursor_fulltext.inc"
};

}  // namespace zeltra
