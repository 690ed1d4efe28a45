#pragma once
// The record a trigger or record-error handler receives: a dataset that
// shows exactly one record image, the one the engine is about to insert,
// update or delete, so that a handler reads its fields and, in a
// before-trigger, changes them with ordinary field access. The dataset holds
// no copy: every platform buffer is the caller's record image, so a field
// written in edit state lands straight in the record the engine writes, and
// Post and Cancel write nothing anywhere.
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/components/zeltra_dataset.h"

namespace zeltra {

class TZELTRARecordDataSet : public TZELTRABaseDataSet {
public:
    using TZELTRABaseDataSet::TZELTRABaseDataSet;
    ~TZELTRARecordDataSet() override;

    // The images belong to the caller; Old may equal Current.
    void SetRecord(TDataCursor* cursor, int32_t recordNo, bool tableFieldNumbers, uint8_t* oldImage,
                   uint8_t* currentImage);

    uint8_t* GetActiveRecordBuffer() override;
    bool GetFieldData(const dataset::TField& field, void* buffer) override;
    void SetFieldData(dataset::TField& field, const void* buffer) override;
    // A read-only copy of the BLOB's bytes.
    std::unique_ptr<dataset::TStream> CreateBlobStream(dataset::TField& field,
                                                       dataset::TBlobStreamMode mode) override;
    int32_t GetBlobFieldData(int32_t fieldNo, std::vector<uint8_t>& buffer) override;
    // Old values are never changed.
    void SetStateFieldValue(dataset::TDataSetState state, dataset::TField& field,
                            const dataset::Variant& value) override;
    bool GetIsIndexField(const dataset::TField& field) const override;

protected:
    virtual void ClearFieldDefs() { FieldDefs().Clear(); }

    void InternalOpen() override;
    void InternalClose() override;
    bool IsCursorOpen() const override { return cursor_ != nullptr; }
    void InternalInitFieldDefs() override;
    dataset::TRecordBuffer AllocRecordBuffer() override { return current_; }
    void FreeRecordBuffer(dataset::TRecordBuffer& buffer) override { buffer = nullptr; }
    dataset::TGetResult GetRecord(dataset::TRecordBuffer buffer, dataset::TGetMode mode,
                                  bool doCheck) override;
    int32_t GetRecordSize() const override;
    int32_t GetRecordCount() const override { return 1; }
    int32_t GetRecNo() const override { return recordNo_; }
    bool GetCanModify() const override { return true; }
    void InternalGotoBookmark(const void*) override {}
    void InternalSetToRecord(dataset::TRecordBuffer) override {}
    // Before and after the one record, so that First and Last find it.
    void InternalFirst() override { position_ = 0; }
    void InternalLast() override { position_ = 2; }
    void InternalPost() override {}
    void InternalAddRecord(dataset::TRecordBuffer, bool) override {}
    void InternalDelete() override {}

private:
    // The field's bytes in the cursor: by table field number or list position.
    void ReadField(int16_t fieldNo, bool& isNull, uint8_t* dest);

    bool tableFieldNumbers_ = false;
    // 0 before the record, 1 on it, 2 after it.
    int32_t position_ = 0;
    int32_t recordNo_ = 0;
    uint8_t* current_ = nullptr;
    uint8_t* old_ = nullptr;
    std::vector<int32_t> indexFields_;
    // The bytes of the widest stored value.
    std::vector<uint8_t> valueScratch_;
};

// What the engine's trigger and error events receive as the current record.
class TZELTRARecord {
public:
    TZELTRARecord();

    TZELTRARecordDataSet& DataSet() { return dataSet_; }
    // Shows the images: the dataset refreshed when open on the same cursor
    // and table, else opened afresh, so its fields are always the table's.
    void Open(TDataCursor* cursor, int32_t recordNo, bool tableFieldNumbers, uint8_t* oldImage,
              uint8_t* currentImage);
    void Edit() { dataSet_.Edit(); }
    // Post when modified, else Cancel; nothing outside edit state.
    void Finish();
    bool IsEditing() const { return dataSet_.State() == dataset::TDataSetState::dsEdit; }

private:
    TZELTRARecordDataSet dataSet_{nullptr};
    const void* table_ = nullptr;
};

}  // namespace zeltra
