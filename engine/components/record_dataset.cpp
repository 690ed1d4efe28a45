/*
 * Presents a single record image, lying in buffers the caller owns, as a dataset of exactly one
 * row whose fields are read and written through a cursor. SetRecord supplies the cursor and the
 * two images and must come before opening, which builds the fields, the list of key fields and a
 * scratch buffer for values. Edits go straight into the current image, while the old image is only
 * read. TZELTRARecord wraps this for repeated use: it reopens or refreshes the dataset for each
 * record and ends an edit with a post or a cancel.
 */
#include "engine/components/record_dataset.h"

#include <algorithm>
#include <cstring>
#include <span>

#include "engine/components/component_messages.h"
#include "engine/cursor/data_cursor.h"
#include "platform/dataset/components/database_error.h"
#include "platform/dataset/fields/field.h"
#include "platform/dataset/values/stream.h"

namespace zeltra {

using dataset::TDataSetState;

// Closing here still reaches this class's InternalClose; from a base destructor the virtual call
// no longer would.
TZELTRARecordDataSet::~TZELTRARecordDataSet() {
    Close();
}

// Only stores the pointers: cursor and images must outlive their use here, and a dataset already
// open needs a Refresh to show the new record.
void TZELTRARecordDataSet::SetRecord(TDataCursor* cursor, int32_t recordNo, bool tableFieldNumbers,
                                     uint8_t* oldImage, uint8_t* currentImage) {
    cursor_ = cursor;
    recordNo_ = recordNo;
    tableFieldNumbers_ = tableFieldNumbers;
    old_ = oldImage;
    current_ = currentImage;
}

void TZELTRARecordDataSet::InternalInitFieldDefs() {
    ClearFieldDefs();
    if (cursor_ == nullptr) return;
    // Fields are numbered either as in the table or as in the cursor; reads and writes later
    // choose their cursor calls by the same flag.
    const int32_t count = tableFieldNumbers_ ? cursor_->GetFieldCount() : cursor_->FieldCount();
    for (int32_t n = 1; n <= count; ++n) {
        const auto fieldNo = static_cast<int16_t>(n);
        const TFieldDefinition* def =
            tableFieldNumbers_ ? cursor_->GetTableFieldDefAt(fieldNo) : &cursor_->GetFieldDefAt(fieldNo);
        // Skipped fields leave a gap in the numbers: with field 2 hidden, the definitions carry 1
        // and 3, as the cursor expects.
        if (def == nullptr || def->Hidden()) continue;
        AddEngineFieldDef(MapEngineFieldDef(*def), n);
    }
}

void TZELTRARecordDataSet::InternalOpen() {
    // Forces Update to build the definitions again, since the cursor or the numbering may have
    // changed since the last opening.
    FieldDefs().SetUpdated(false);
    FieldDefs().Update();
    indexFields_.clear();
    // Physical order has no key of its own, so the primary index supplies the key fields.
    const uint8_t index =
        cursor_->ActiveIndex() == kPhysicalOrder ? kPrimaryIndexSlot : cursor_->ActiveIndex();
    const TIndexDescriptor& desc = cursor_->GetIndexDesc(index);
    for (int32_t k = 1; k <= std::min<int32_t>(desc.KeyFieldCount(), TZELTRADataSet::kMaxIndexFields); ++k)
        indexFields_.push_back(desc.KeyFieldNo(k));
    std::size_t widest = 0;
    for (const TFieldDefinition& def : cursor_->FieldDefs())
        widest = std::max<std::size_t>(widest, def.StorageSize());
    // One buffer as wide as the widest stored field serves all fields, so each read overwrites the
    // value before it.
    valueScratch_.assign(widest, 0);
    if (DefaultFields()) CreateFields();
    BindFields(true);
    // Position 0 is before the row, 1 on it and 2 behind it.
    position_ = 0;
}

// Undoes the opening in reverse: fields are unbound before they are destroyed. Cursor and images
// stay set.
void TZELTRARecordDataSet::InternalClose() {
    BindFields(false);
    if (DefaultFields()) DestroyFields();
    indexFields_.clear();
}

int32_t TZELTRARecordDataSet::GetRecordSize() const {
    return cursor_ != nullptr ? cursor_->RecordSize() : 0;
}

// Copies nothing into the buffer, since field access goes to the images directly. After opening,
// gmNext moves 0 to 1 and answers grOK, the next one moves to 2 and answers grEOF; gmPrior from
// there is back on the row.
dataset::TGetResult TZELTRARecordDataSet::GetRecord(dataset::TRecordBuffer, dataset::TGetMode mode, bool) {
    if (cursor_ == nullptr) return dataset::TGetResult::grError;
    switch (mode) {
        case dataset::TGetMode::gmCurrent:
            if (position_ == 1) return dataset::TGetResult::grOK;
            return position_ > 1 ? dataset::TGetResult::grEOF : dataset::TGetResult::grBOF;
        case dataset::TGetMode::gmNext:
            ++position_;
            return position_ < 2 ? dataset::TGetResult::grOK : dataset::TGetResult::grEOF;
        case dataset::TGetMode::gmPrior:
            --position_;
            return position_ < 1 ? dataset::TGetResult::grBOF : dataset::TGetResult::grOK;
    }
    return dataset::TGetResult::grError;
}

// The old image is chosen only while the state is dsOldValue; otherwise reads see the edits made
// so far.
uint8_t* TZELTRARecordDataSet::GetActiveRecordBuffer() {
    return State() == TDataSetState::dsOldValue ? old_ : current_;
}

void TZELTRARecordDataSet::ReadField(int16_t fieldNo, bool& isNull, uint8_t* dest) {
    const uint8_t* record = GetActiveRecordBuffer();
    if (tableFieldNumbers_)
        cursor_->GetTableFieldValue(fieldNo, record, isNull, dest);
    else
        cursor_->GetFieldValue(fieldNo, record, isNull, dest);
}

bool TZELTRARecordDataSet::GetFieldData(const dataset::TField& field, void* buffer) {
    // False means NULL to the caller, so a field without a cursor field number reads as NULL here.
    if (GetActiveRecordBuffer() == nullptr || cursor_ == nullptr || field.FieldNo() < 1) return false;
    bool isNull = true;
    // The cursor writes the stored width, the field may want fewer bytes.
    ReadField(static_cast<int16_t>(field.FieldNo()), isNull, valueScratch_.data());
    // A null buffer asks only whether there is a value. Otherwise the smaller size limits the
    // copy: a scratch of 30 bytes and a field of 4 copy 4.
    if (buffer != nullptr && !isNull)
        std::memcpy(buffer, valueScratch_.data(),
                    std::min<std::size_t>(valueScratch_.size(), static_cast<std::size_t>(field.DataSize())));
    return !isNull;
}

void TZELTRARecordDataSet::SetFieldData(dataset::TField& field, const void* buffer) {
    const TDataSetState state = State();
    // Outside these states a write is dropped without an error and without a change event.
    if (state != TDataSetState::dsEdit && state != TDataSetState::dsInsert &&
        state != TDataSetState::dsSetKey)
        return;
    if (field.FieldNo() > 0 && cursor_ != nullptr) {
        const uint8_t* source = StoredValue(valueScratch_, field, buffer);
        const auto fieldNo = static_cast<int16_t>(field.FieldNo());
        if (tableFieldNumbers_)
            cursor_->SetTableFieldValue(fieldNo, current_, false, source);
        else
            cursor_->SetFieldValue(fieldNo, current_, false, false, source);
    }
    // Sent for fields without a cursor field number as well, though nothing was stored in the
    // image for them.
    DataEvent(dataset::TDataEvent::deFieldChange, &field);
}

void TZELTRARecordDataSet::SetStateFieldValue(TDataSetState state, dataset::TField& field,
                                              const dataset::Variant& value) {
    // Keeps the old image as it was given: assignments to old values are ignored.
    if (state == TDataSetState::dsOldValue) return;
    TZELTRABaseDataSet::SetStateFieldValue(state, field, value);
}

// The list is filled on opening and emptied on closing, so a closed dataset has no index fields.
bool TZELTRARecordDataSet::GetIsIndexField(const dataset::TField& field) const {
    return field.FieldNo() > 0 &&
           std::find(indexFields_.begin(), indexFields_.end(), field.FieldNo()) != indexFields_.end();
}

// The result is the valid length, not the buffer's size: the buffer grows when needed but never
// shrinks, so a 40-byte BLOB read into 100 bytes leaves 100 and answers 40.
int32_t TZELTRARecordDataSet::GetBlobFieldData(int32_t fieldNo, std::vector<uint8_t>& buffer) {
    uint8_t* record = GetActiveRecordBuffer();
    if (record == nullptr || cursor_ == nullptr) return 0;
    const std::span<uint8_t> image(record, cursor_->RecordSize());
    const auto field = static_cast<int16_t>(fieldNo);
    const int32_t size =
        cursor_->OpenBlob(field, image, {.Mode = TBlobMode::Read, .UseTableDef = tableFieldNumbers_});
    try {
        if (buffer.size() < static_cast<std::size_t>(size)) buffer.resize(static_cast<std::size_t>(size));
        cursor_->GetBlob(field, image, tableFieldNumbers_, 0,
                         {buffer.data(), static_cast<std::size_t>(size)});
    } catch (...) {
        // The BLOB opened above has to be released on failure too, before the error goes on to the
        // caller.
        cursor_->FreeBlob(field, image, tableFieldNumbers_);
        throw;
    }
    cursor_->FreeBlob(field, image, tableFieldNumbers_);
    return size;
}

std::unique_ptr<dataset::TStream> TZELTRARecordDataSet::CreateBlobStream(dataset::TField& field,
                                                                         dataset::TBlobStreamMode) {
    std::vector<uint8_t> bytes;
    const int32_t size = GetBlobFieldData(field.FieldNo(), bytes);
    auto stream = std::make_unique<dataset::TMemoryStream>();
    stream->Write(bytes.data(), size);
    // Writing left the position at the end; readers start at the first byte.
    stream->Seek(0, dataset::TSeekOrigin::soBeginning);
    return stream;
}

TZELTRARecord::TZELTRARecord() = default;

void TZELTRARecord::Open(TDataCursor* cursor, int32_t recordNo, bool tableFieldNumbers, uint8_t* oldImage,
                         uint8_t* currentImage) {
    // A cursor made where a freed one was may show another table.
    if (dataSet_.Active() && (dataSet_.Cursor() != cursor || table_ != cursor->Table())) dataSet_.Close();
    // Remembered here because the next call compares tables when the earlier cursor may already be
    // gone.
    table_ = cursor->Table();
    dataSet_.SetRecord(cursor, recordNo, tableFieldNumbers, oldImage, currentImage);
    if (dataSet_.Active())
        dataSet_.Refresh();
    else
        dataSet_.Open();
}

// Does nothing unless an edit is under way; an edit that changed nothing is cancelled rather than
// posted.
void TZELTRARecord::Finish() {
    if (!IsEditing()) return;
    if (dataSet_.Modified())
        dataSet_.Post();
    else
        dataSet_.Cancel();
}

}  // namespace zeltra
