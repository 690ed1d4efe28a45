#pragma once
// The dataset: a window of record buffers over the records a descendant
// reads, the states that say which buffer the fields read and write, the
// moves, the edits with their events, and the data sources that tell data
// links of every change.
//
// A descendant fills buffers through GetRecord and keeps whatever it needs in
// them (its record image, the calculated-field area of CalcFieldsSize bytes,
// its bookmark); the dataset only orders them. The window holds BufferCount
// buffers plus a spare, in which a move reads the next record before it takes
// its place.
//
// A descendant that is open when it is freed closes in its own destructor:
// closing calls its overrides.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dataset/fields/dataset_base.h"
#include "platform/dataset/core/dataset_types.h"
#include "platform/dataset/fields/field_defs.h"
#include "platform/dataset/fields/fields.h"

namespace dataset {

class TDataSource;

class TDataSet : public TDataSetBase {
public:
    explicit TDataSet(TComponent* owner);
    ~TDataSet() override;

    // --- opening and states
    bool Active() const { return state_ != TDataSetState::dsInactive; }
    void SetActive(bool active);
    void Open() { SetActive(true); }
    void Close() { SetActive(false); }
    TDataSetState State() const override { return state_; }
    bool Modified() const { return modified_; }
    // "Cannot perform this operation on a closed dataset" / "... on an open dataset".
    void CheckActive() const;
    void CheckInactive() const;

    TFieldDefs& FieldDefs() { return fieldDefs_; }
    TFields& Fields() { return fields_; }
    TField* FindField(std::string_view name) const { return fields_.FindField(name); }
    TField& FieldByName(std::string_view name) const { return fields_.FieldByName(name); }
    // The fields named in Names, separated by semicolons.
    std::vector<TField*> GetFieldList(std::string_view names) const;
    void InitFieldDefs() override;
    // The field's value read, or written, in State for the time of the call.
    Variant GetStateFieldValue(TDataSetState state, const TField& field) override;
    void SetStateFieldValue(TDataSetState state, TField& field, const Variant& value) override;

    // --- moving
    void First();
    void Last();
    void Next() { MoveBy(1); }
    void Prior() { MoveBy(-1); }
    // Moves up to Distance records; answers how many it moved.
    int32_t MoveBy(int32_t distance);
    bool Bof() const { return bof_; }
    bool Eof() const { return eof_; }
    bool IsEmpty() const { return recordCount_ == 0; }
    int32_t RecNo() const { return GetRecNo(); }
    // Moves to the record of that number; a descendant that numbers its records does it.
    virtual void SetRecNo(int32_t) {}
    int32_t RecordCount() const;
    // Reads the records of the window again, from the data.
    void Refresh();
    // Reads the window again around the cursor's record: with rmExact that
    // record must exist ("Record not found"), with rmCenter it lands in the
    // middle of the window, else where the active record was.
    void Resync(TResyncMode mode);

    // --- bookmarks
    bool BookmarkAvailable();
    TBookmark GetBookmark();
    void GotoBookmark(const TBookmark& bookmark);
    virtual int32_t CompareBookmarks(const TBookmark& a, const TBookmark& b) const;
    virtual bool BookmarkValid(const TBookmark& bookmark);

    // --- editing
    void Edit();
    void Insert();
    void Append();
    virtual void Post();
    virtual void Cancel();
    void Delete();
    // Posts a modified edit or insert, cancels an unmodified one, posts a key edit.
    void CheckBrowseMode();
    // Has the data links write their controls' values into the fields.
    void UpdateRecord();
    bool CanModify() const { return GetCanModify(); }
    // The whole value of the BLOB field of that number in the current record,
    // read through CreateBlobStream; answers its size.
    virtual int32_t GetBlobFieldData(int32_t fieldNo, std::vector<uint8_t>& buffer);
    // Frees what the dataset holds of the field's BLOB in the current record.
    virtual void CloseBlob(TField&) {}
    // The field belongs to the index that orders the records.
    virtual bool GetIsIndexField(const TField&) const { return false; }

    // --- data links
    void DisableControls();
    void EnableControls();
    bool ControlsDisabled() const { return disableCount_ > 0; }
    // Tells the data sources (and through them the links) of a change.
    void DataEvent(TDataEvent event, TField* field = nullptr, int32_t distance = 0);
    // The source this dataset follows as a detail; none for the platform's.
    virtual TDataSource* GetDataSource() const { return nullptr; }
    // True when Source leads, through its datasets' masters, back to this one.
    bool IsLinkedTo(const TDataSource* source) const;
    virtual void GetDetailLinkFields(std::vector<TField*>& masterFields, std::vector<TField*>& detailFields);

    // --- filters and searches, which a descendant carries out
    bool Filtered() const { return filtered_; }
    virtual void SetFiltered(bool value) { filtered_ = value; }
    const std::string& Filter() const { return filterText_; }
    virtual void SetFilterText(const std::string& value) { filterText_ = value; }
    TFilterOptions FilterOptions() const { return filterOptions_; }
    virtual void SetFilterOptions(TFilterOptions value) { filterOptions_ = value; }
    const TFilterRecordEvent& OnFilterRecord() const { return onFilterRecord_; }
    virtual void SetOnFilterRecord(const TFilterRecordEvent& handler) { onFilterRecord_ = handler; }
    bool FindFirst() { return FindRecord(true, true); }
    bool FindNext() { return FindRecord(false, true); }
    bool FindPrior() { return FindRecord(false, false); }
    bool FindLast() { return FindRecord(true, false); }
    bool Found() const { return found_; }
    void SetFound(bool found) { found_ = found; }
    virtual bool Locate(const std::string& keyFields, const Variant& keyValues, TLocateOptions options);
    virtual Variant Lookup(const std::string& keyFields, const Variant& keyValues,
                           const std::string& resultFields);
    int32_t BlockReadSize() const { return blockReadSize_; }
    virtual void SetBlockReadSize(int32_t value) { blockReadSize_ = value; }

    bool AutoCalcFields() const { return autoCalcFields_; }
    void SetAutoCalcFields(bool value) { autoCalcFields_ = value; }
    // Bytes of the calculated-field area: one flag byte and DataSize bytes per field.
    int32_t CalcFieldsSize() const { return calcFieldsSize_; }
    int32_t BufferCount() const { return bufferCount_; }

    TDataSetNotifyEvent BeforeOpen, AfterOpen, BeforeClose, AfterClose;
    TDataSetNotifyEvent BeforeInsert, AfterInsert, BeforeEdit, AfterEdit;
    TDataSetNotifyEvent BeforePost, AfterPost, BeforeCancel, AfterCancel;
    TDataSetNotifyEvent BeforeDelete, AfterDelete, BeforeScroll, AfterScroll;
    TDataSetNotifyEvent BeforeRefresh, AfterRefresh, OnCalcFields, OnNewRecord;
    TDataSetErrorEvent OnEditError, OnPostError, OnDeleteError;

    void Notification(TComponent* component, TOperation operation) override;

protected:
    // --- what a descendant provides
    virtual void OpenCursor();
    virtual void CloseCursor();
    virtual void InternalOpen() = 0;
    virtual void InternalClose() = 0;
    virtual bool IsCursorOpen() const = 0;
    // Fills FieldDefs anew from the data (clearing what they held).
    virtual void InternalInitFieldDefs() {}
    virtual void InternalHandleException();
    virtual TRecordBuffer AllocRecordBuffer() = 0;
    virtual void FreeRecordBuffer(TRecordBuffer& buffer) = 0;
    virtual TGetResult GetRecord(TRecordBuffer buffer, TGetMode mode, bool doCheck) = 0;
    virtual int32_t GetRecordSize() const { return 0; }
    virtual int32_t GetRecordCount() const { return -1; }
    virtual int32_t GetRecNo() const { return -1; }
    virtual bool IsSequenced() const { return false; }
    virtual void InternalInitRecord(TRecordBuffer) {}
    // A new record: InternalInitRecord, the calculated area cleared, flagged inserted.
    virtual void InitRecord(TRecordBuffer buffer);
    virtual void ClearCalcFields(TRecordBuffer) {}
    virtual TBookmarkFlag GetBookmarkFlag(TRecordBuffer) const { return TBookmarkFlag::bfCurrent; }
    virtual void SetBookmarkFlag(TRecordBuffer, TBookmarkFlag) {}
    virtual void GetBookmarkData(TRecordBuffer, void*) const {}
    virtual void SetBookmarkData(TRecordBuffer, const void*) {}
    virtual void InternalGotoBookmark(const void* bookmark) = 0;
    virtual void InternalSetToRecord(TRecordBuffer buffer) = 0;
    virtual void InternalFirst() = 0;
    virtual void InternalLast() = 0;
    virtual void InternalEdit() {}
    virtual void InternalCancel() {}
    // The required-field check; a descendant stores the record after it.
    virtual void InternalPost();
    virtual void InternalAddRecord(TRecordBuffer buffer, bool append) = 0;
    virtual void InternalDelete() = 0;
    virtual void InternalRefresh() {}
    virtual bool GetCanModify() const { return true; }
    virtual bool FindRecord(bool restart, bool goForward);

    virtual void DoBeforeOpen() { Fire(BeforeOpen); }
    virtual void DoAfterOpen() { Fire(AfterOpen); }
    virtual void DoBeforeClose() { Fire(BeforeClose); }
    virtual void DoAfterClose() { Fire(AfterClose); }
    virtual void DoBeforeInsert() { Fire(BeforeInsert); }
    virtual void DoAfterInsert() { Fire(AfterInsert); }
    virtual void DoBeforeEdit() { Fire(BeforeEdit); }
    virtual void DoAfterEdit() { Fire(AfterEdit); }
    virtual void DoBeforePost() { Fire(BeforePost); }
    virtual void DoAfterPost() { Fire(AfterPost); }
    virtual void DoBeforeCancel() { Fire(BeforeCancel); }
    virtual void DoAfterCancel() { Fire(AfterCancel); }
    virtual void DoBeforeDelete() { Fire(BeforeDelete); }
    virtual void DoAfterDelete() { Fire(AfterDelete); }
    virtual void DoBeforeScroll() { Fire(BeforeScroll); }
    virtual void DoAfterScroll() { Fire(AfterScroll); }
    virtual void DoBeforeRefresh() { Fire(BeforeRefresh); }
    virtual void DoAfterRefresh() { Fire(AfterRefresh); }
    virtual void DoOnCalcFields() { Fire(OnCalcFields); }
    virtual void DoOnNewRecord() { Fire(OnNewRecord); }

    // Reads the record under the cursor into the active buffer again.
    virtual bool GetCurrentRecord(TRecordBuffer) { return false; }
    // Fill the window after, or before, the records it holds; answer how many came.
    virtual int32_t GetNextRecords();
    virtual int32_t GetPriorRecords();

    // --- services for descendants
    TRecordBuffer ActiveBuffer() const { return buffers_.empty() ? nullptr : buffers_[activeIndex()]; }
    TRecordBuffer CalcBuffer() const { return calcBuffer_; }
    // The spare buffer, free for a descendant's own reads (a locate, a lookup).
    TRecordBuffer TempBuffer() const { return buffers_.empty() ? nullptr : buffers_[bufferCount_]; }
    int32_t ActiveRecord() const { return activeRecord_; }
    int32_t WindowRecordCount() const { return recordCount_; }
    int32_t BookmarkSize() const { return bookmarkSize_; }
    void SetBookmarkSize(int32_t size) { bookmarkSize_ = size; }
    // The state while a descendant reads or writes through another buffer
    // (a calculation, a filter test); RestoreState puts the old one back.
    TDataSetState SetTempState(TDataSetState state);
    void RestoreState(TDataSetState state);
    void SetState(TDataSetState state);
    void SetModified(bool modified) { modified_ = modified; }
    // The cursor no longer stands on the record of any buffer.
    void CursorPosChanged() { currentRecord_ = -1; }
    // Puts the cursor on the active record.
    void UpdateCursorPos();
    // True when the dataset had no fields of its own when it opened: the
    // descendant then makes them from the definitions (CreateFields) and
    // frees them on close (DestroyFields).
    bool DefaultFields() const { return defaultFields_; }
    // Fields from the definitions, and their binding: data fields find their
    // definitions, computed fields get their places in the calculated area.
    void CreateFields();
    void DestroyFields();
    void BindFields(bool binding);
    // Runs the calculation of the computed fields of Buffer.
    void GetCalcFields(TRecordBuffer buffer);
    // Frees (Size 0) or makes the window's buffers; a descendant whose buffer
    // size changes while open rebuilds it with BufferCount + 1 and Resync.
    void SetBufListSize(int32_t size);
    void SetBufferCount(int32_t count);
    void ClearBuffers();
    void FreeFieldBuffers();
    // "Cannot modify a read-only dataset".
    void CheckCanModify() const;

private:
    friend class TDataSource;
    friend class TDataLink;

    std::size_t activeIndex() const { return static_cast<std::size_t>(activeRecord_); }
    void Fire(const TDataSetNotifyEvent& event) {
        if (event) event(*this);
    }
    void OpenBuffers();
    void SetCurrentRecord(int32_t index);
    bool GetNextRecord();
    bool GetPriorRecord();
    void BeginInsertAppend();
    void EndInsertAppend();
    // Runs Operation until it succeeds, asking ErrorEvent what to do after each failure.
    void CheckOperation(void (TDataSet::*operation)(), const TDataSetErrorEvent& errorEvent);
    void CheckRequiredFields();
    void UpdateBufferCount();
    void AddDataSource(TDataSource* source);
    void RemoveDataSource(TDataSource* source);

    TDataSetState state_ = TDataSetState::dsInactive;
    bool modified_ = false;
    TFieldDefs fieldDefs_;
    TFields fields_;
    bool defaultFields_ = false;
    int32_t calcFieldsSize_ = 0;
    bool autoCalcFields_ = true;

    std::vector<TRecordBuffer> buffers_;  // BufferCount window buffers and the spare
    TRecordBuffer calcBuffer_ = nullptr;
    int32_t bufferCount_ = 0;
    int32_t wantedBufferCount_ = 1;
    int32_t recordCount_ = 0;
    int32_t activeRecord_ = 0;
    int32_t currentRecord_ = -1;
    bool bof_ = true;
    bool eof_ = true;
    int32_t bookmarkSize_ = 0;

    int32_t disableCount_ = 0;
    TDataSetState disableState_ = TDataSetState::dsInactive;
    bool changedWhileDisabled_ = false;
    int32_t tempStateDepth_ = 0;
    std::vector<TDataSource*> dataSources_;

    bool filtered_ = false;
    std::string filterText_;
    TFilterOptions filterOptions_;
    TFilterRecordEvent onFilterRecord_;
    bool found_ = false;
    int32_t blockReadSize_ = 0;
};

}  // namespace dataset
