#pragma once
// The dataset over an engine cursor: the platform's dataset machinery
// (fields, bookmarks, Edit/Post/Cancel/Delete, filters, Locate) on engine
// tables and query results. It does not know where its cursor comes from:
// the table and the query component supply it through CreateCursor.
//
// Record buffer, one per window buffer, zero-filled when made:
//   [record image: RecordSize][calculated fields: CalcFieldsSize]
//   [record number: 4][bookmark flag: 1][3 unused][bookmark: BookmarkSize]
// The record image is the engine record exactly as the cursor reads and
// writes it, so field values cross between cursor and fields in the
// dataset's native forms without conversion. Offsets live in memory only
// and are 32-bit, so a record near the engine's largest with calculated
// fields still opens.
//
// Key buffer (six of them: lookup key, range start and end, current range
// start and end, and a save copy): an 8-byte header (a modified byte; the
// field count at byte 4) followed by a record image.
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/components/field_type_map.h"
#include "engine/components/table_operation_events.h"
#include "platform/dataset/core/dataset.h"

namespace zeltra {

class TDataCursor;
class TFilter;

class TZELTRABaseDataSet : public dataset::TDataSet {
public:
    using TDataSet::TDataSet;

    TDataCursor* Cursor() const { return cursor_; }
    // The buffer field reads and writes use in the present state; null when
    // there is none.
    virtual uint8_t* GetActiveRecordBuffer() = 0;

protected:
    // One platform field definition from an engine one; a type the platform
    // has none for is left out, and an auto-increment field is never required.
    virtual void AddEngineFieldDef(const TMappedFieldDef& def, int32_t fieldNo);
    // A field's value (its own width) as the cursor reads it: the stored
    // width, in Scratch; null for no value.
    static const uint8_t* StoredValue(std::vector<uint8_t>& scratch, const dataset::TField& field,
                                      const void* buffer);

    TDataCursor* cursor_ = nullptr;
};

// The events of whole-table operations are the table's and the query's alike.
class TZELTRADataSet : public TZELTRABaseDataSet, public TTableOperationEvents {
public:
    enum TKeyIndex : int32_t {
        kiLookup = 0,
        kiRangeStart,
        kiRangeEnd,
        kiCurRangeStart,
        kiCurRangeEnd,
        kiSave,
    };
    static constexpr int32_t kKeyBufferCount = 6;
    static constexpr int32_t kKeyHeaderSize = 8;
    static constexpr int32_t kRecordInfoSize = 8;
    static constexpr int32_t kMaxIndexFields = 128;

    explicit TZELTRADataSet(dataset::TComponent* owner);
    ~TZELTRADataSet() override;

    // ---- Fields ------------------------------------------------------------------
    uint8_t* GetActiveRecordBuffer() override;
    bool GetFieldData(const dataset::TField& field, void* buffer) override;
    void SetFieldData(dataset::TField& field, const void* buffer) override;
    std::unique_ptr<dataset::TStream> CreateBlobStream(dataset::TField& field,
                                                       dataset::TBlobStreamMode mode) override;
    void SetStateFieldValue(dataset::TDataSetState state, dataset::TField& field,
                            const dataset::Variant& value) override;
    int32_t GetBlobFieldData(int32_t fieldNo, std::vector<uint8_t>& buffer) override;
    void CloseBlob(dataset::TField& field) override;
    bool GetIsIndexField(const dataset::TField& field) const override;
    // The record size of the cursor; the offsets of a record buffer's parts.
    int32_t RecordSize() const { return recordSize_; }
    int32_t RecordBufferSize() const { return bufferSize_; }

    // ---- Moving and counting -----------------------------------------------------------
    void SetRecNo(int32_t recNo) override;
    int32_t CompareBookmarks(const dataset::TBookmark& a, const dataset::TBookmark& b) const override;
    bool BookmarkValid(const dataset::TBookmark& bookmark) override;
    // The cursor's record count whatever FilterRecordCounts says; 0 without cursor.
    int32_t GetExactRecordCount();

    // ---- Editing -----------------------------------------------------------------
    void Post() override;
    void Cancel() override;
    // After an insert, post or delete: the table's buffers written (when it
    // is open exclusively and no transaction runs) and its files flushed.
    void FlushBuffers();
    bool CopyOnAppend = false;
    // The record as read when the edit began, the record being deleted, or
    // the source of a copied new record.
    const std::vector<uint8_t>& OldRecordBuffer() const { return oldRecord_; }

    // Each field of the table takes its definition's description as its
    // display label, at open and when this is switched on.
    bool AutoDisplayLabels() const { return autoDisplayLabels_; }
    void SetAutoDisplayLabels(bool value);

    // Records a remote cursor fetches per request; reaches an open cursor at once.
    int32_t RecordBlockSize() const { return recordBlockSize_; }
    void SetRecordBlockSize(int32_t value);
    void SetBlockReadSize(int32_t value) override;

    // ---- Filters and searches -------------------------------------------------------
    void SetFiltered(bool value) override;
    void SetFilterText(const std::string& value) override;
    void SetFilterOptions(dataset::TFilterOptions value) override;
    void SetOnFilterRecord(const dataset::TFilterRecordEvent& handler) override;
    bool Locate(const std::string& keyFields, const dataset::Variant& keyValues,
                dataset::TLocateOptions options) override;
    dataset::Variant Lookup(const std::string& keyFields, const dataset::Variant& keyValues,
                            const std::string& resultFields) override;

    // ---- Key buffers and ranges ----------------------------------------------------------
    void BeginKeyEdit(TKeyIndex index, bool clear);
    void EndKeyEdit(bool commit);
    // Value i goes to index field i.
    void FillKeyBuffer(TKeyIndex index, const std::vector<dataset::Variant>& keyValues);
    int32_t IndexFieldCount() const { return static_cast<int32_t>(indexFields_.size()); }
    dataset::TField& IndexFieldAt(int32_t position) const;
    void AssignIndexField(int32_t position, const dataset::TField& source);
    uint8_t* KeyBufferAt(TKeyIndex index) { return keyBuffers_[index].data(); }
    // True when the range changed.
    bool ApplyKeyRange();
    bool CancelKeyRange();
    void FillRangeFromMaster(const std::vector<dataset::TField*>& masterFields);
    void SwitchToIndex(const std::string& indexName);

protected:
    // ---- What a descendant provides ---------------------------------------------------
    // The cursor to open; none raises "Error creating table handle".
    virtual std::unique_ptr<TDataCursor> CreateCursor() = 0;
    // The cursor the dataset opens on: by default one of CreateCursor's,
    // owned by the dataset; a descendant may lend one it keeps itself.
    virtual TDataCursor* OpenDataCursor();
    // The table reads its index settings here.
    virtual void AfterCursorOpen() {}
    virtual void ClearFieldDefs() { FieldDefs().Clear(); }
    // With AutoDisplayLabels: each stored field's description, when it has
    // one, becomes its display label.
    virtual void ApplyDisplayLabels();
    // Each stored field's origin: its table and name, as the cursor gives them.
    virtual void ApplyFieldOrigins();
    // The definitions of the cursor's fields that are not hidden.
    void FillFieldDefs(const TDataCursor& cursor);

    // ---- The platform's operations ---------------------------------------------------------
    void OpenCursor() override;
    void CloseCursor() override;
    void InternalOpen() override;
    void InternalClose() override;
    bool IsCursorOpen() const override { return cursor_ != nullptr; }
    void InternalInitFieldDefs() override;
    void DoBeforeClose() override;
    dataset::TRecordBuffer AllocRecordBuffer() override;
    void FreeRecordBuffer(dataset::TRecordBuffer& buffer) override;
    dataset::TGetResult GetRecord(dataset::TRecordBuffer buffer, dataset::TGetMode mode,
                                  bool doCheck) override;
    int32_t GetRecordSize() const override { return recordSize_; }
    int32_t GetRecordCount() const override;
    int32_t GetRecNo() const override;
    bool IsSequenced() const override;
    void InternalInitRecord(dataset::TRecordBuffer buffer) override;
    void InitRecord(dataset::TRecordBuffer buffer) override;
    void ClearCalcFields(dataset::TRecordBuffer buffer) override;
    dataset::TBookmarkFlag GetBookmarkFlag(dataset::TRecordBuffer buffer) const override;
    void SetBookmarkFlag(dataset::TRecordBuffer buffer, dataset::TBookmarkFlag flag) override;
    void GetBookmarkData(dataset::TRecordBuffer buffer, void* data) const override;
    void SetBookmarkData(dataset::TRecordBuffer buffer, const void* data) override;
    void InternalGotoBookmark(const void* bookmark) override;
    void InternalSetToRecord(dataset::TRecordBuffer buffer) override;
    void InternalFirst() override;
    void InternalLast() override;
    void InternalEdit() override;
    void InternalCancel() override;
    void InternalPost() override;
    void InternalAddRecord(dataset::TRecordBuffer buffer, bool append) override;
    void InternalDelete() override;
    void InternalRefresh() override;
    bool GetCanModify() const override { return canModify_; }
    bool FindRecord(bool restart, bool goForward) override;
    void DoBeforeDelete() override;
    void DoOnNewRecord() override;
    bool GetCurrentRecord(dataset::TRecordBuffer buffer) override;
    // While the window fills, a remote cursor fetches at least as many
    // records per request as the window holds.
    int32_t GetNextRecords() override;
    int32_t GetPriorRecords() override;

    // Filters on when Filtered or a find is under way.
    void ActivateFilters();
    void DeactivateFilters();
    void SetFindMode(bool value);
    // Resync on the record found; a record gone meanwhile is no find.
    bool ResyncOnFound();

private:
    using TKeyBuffer = std::vector<uint8_t>;

    int32_t RecordInfoOffset() const { return recordSize_ + CalcFieldsSize(); }
    int32_t BookmarkOffset() const { return RecordInfoOffset() + kRecordInfoSize; }
    void ComputeBufferOffsets();
    void GetIndexInfo();
    void AllocKeyBuffers();
    void ClearKeyBuffer(TKeyBuffer& buffer) const;
    // The cursor's field of a dataset field number.
    static int16_t CursorFieldNo(const dataset::TField& field);
    // The engine field number behind a dataset field number; 0 for none.
    int32_t EngineFieldNumber(int32_t fieldNo) const;
    [[noreturn]] void RaiseCursorError(uint16_t code) const;
    // Fill runs with the cursor's record block size at least BufferCount.
    template <typename Fill>
    int32_t WithWindowSizedBlocks(Fill&& fill);
    // The engine definitions of the open dataset's stored fields, one by one.
    template <typename Apply>
    void ForEachStoredField(Apply&& apply);

    TFilter* CreateExpressionFilter(const std::string& text, dataset::TFilterOptions options);
    TFilter* CreateCallbackFilter();
    bool FilterRecordCallback(uint8_t* record);
    // Runs Work with the fields reading and writing Record, as while a filter
    // tests it, and gives the dataset its state and buffer back however Work ends.
    template <typename Work>
    void WithFieldsOn(uint8_t* record, Work&& work);
    void ReplaceFilter(TFilter*& handle, TFilter* filter);
    // The dataset's own checks of Locate and Lookup, then the cursor's search
    // into the temporary buffer.
    bool LocateRecord(const std::string& keyFields, const dataset::Variant& keyValues,
                      dataset::TLocateOptions options);

    std::unique_ptr<TDataCursor> ownedCursor_;
    int32_t recordSize_ = 0;
    int32_t bufferSize_ = 0;
    bool canModify_ = false;
    // Engine field numbers of the active index's fields, in key order.
    std::vector<int32_t> indexFields_;
    // Engine field numbers by dataset field number (index 0 unused).
    std::vector<int32_t> engineFieldNumbers_;
    // The bytes of the widest stored value, for reads and writes that cross sizes.
    std::vector<uint8_t> valueScratch_;
    std::array<TKeyBuffer, kKeyBufferCount> keyBuffers_;
    std::array<TKeyBuffer, kKeyBufferCount> keySaveBuffers_;
    TKeyBuffer* currentKeyBuffer_ = nullptr;
    std::vector<uint8_t> oldRecord_;
    uint8_t* filterBuffer_ = nullptr;
    TFilter* expressionFilter_ = nullptr;
    TFilter* callbackFilter_ = nullptr;
    bool findMode_ = false;
    int32_t recordBlockSize_ = 1;
    bool autoDisplayLabels_ = false;
};

}  // namespace zeltra
