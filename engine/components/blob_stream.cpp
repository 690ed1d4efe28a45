/*
 * Presents a BLOB field as a stream by turning its calls into cursor calls on the active record
 * buffer. The constructor checks that writing is allowed and opens the value if no earlier stream
 * has left it open. Without a record or a cursor the stream stays unopened, and reading, writing
 * and sizing do nothing. Changes set modified_, from which the destructor decides whether to mark
 * the field and send the field-change event.
 */
#include "engine/components/blob_stream.h"

#include <vector>

#include "engine/components/component_messages.h"
#include "engine/components/zeltra_dataset.h"
#include "engine/cursor/data_cursor.h"
#include "platform/dataset/components/database_error.h"
#include "platform/dataset/fields/field.h"

namespace zeltra {

using dataset::TDataSetState;

namespace {

// In these states a stream opens and frees the value for itself even if the field is marked
// modified.
bool ReadsOldValues(TDataSetState state) {
    return state == TDataSetState::dsFilter || state == TDataSetState::dsOldValue;
}

bool Editing(TDataSetState state) {
    return state == TDataSetState::dsEdit || state == TDataSetState::dsInsert ||
           state == TDataSetState::dsSetKey;
}

}  // namespace

TZELTRABlobStream::TZELTRABlobStream(dataset::TField& field, TZELTRADataSet& dataSet,
                                     dataset::TBlobStreamMode mode)
    : field_(field), dataSet_(dataSet), fieldNo_(static_cast<int16_t>(field.FieldNo())) {
    record_ = dataSet_.GetActiveRecordBuffer();
    if (record_ == nullptr || dataSet_.Cursor() == nullptr) return;
    const bool writing = mode != dataset::TBlobStreamMode::bmRead;
    if (writing) {
        if (field_.ReadOnly())
            dataset::DatabaseErrorFmt(messages::kFieldReadOnly, {field_.DisplayName()}, &dataSet_);
        if (!Editing(dataSet_.State())) dataset::DatabaseError(messages::kNotEditing, &dataSet_);
    }
    // A modified field still has its value open from an earlier stream of the same edit; this
    // stream joins that value and sees the changes made so far.
    if (UsesOwnOpen())
        dataSet_.Cursor()->OpenBlob(
            fieldNo_, Image(),
            {.Mode = writing ? TBlobMode::ReadWrite : TBlobMode::Read, .UseTableDef = false});
    opened_ = true;
    // The position is still 0 here, so the whole old value goes. Other writing modes keep it.
    if (mode == dataset::TBlobStreamMode::bmWrite) Truncate();
}

TZELTRABlobStream::~TZELTRABlobStream() {
    if (opened_) {
        // Has to come before UsesOwnOpen is asked: once the field is marked, an edited value is no
        // longer freed here but stays open with the record buffer.
        if (modified_) field_.SetModified(true);
        try {
            if (UsesOwnOpen()) dataSet_.Cursor()->FreeBlob(fieldNo_, Image(), false);
            if (modified_) dataSet_.DataEvent(dataset::TDataEvent::deFieldChange, &field_);
        } catch (...) {
            // An exception leaving a destructor would end the program, so it goes to the
            // application's handler instead.
            dataset::HandleApplicationException();
        }
    }
}

std::span<uint8_t> TZELTRABlobStream::Image() const {
    return {record_, static_cast<std::size_t>(dataSet_.RecordSize())};
}

bool TZELTRABlobStream::UsesOwnOpen() const {
    return ReadsOldValues(dataSet_.State()) || !field_.Modified();
}

int32_t TZELTRABlobStream::Read(void* buffer, int32_t count) {
    if (!opened_ || count <= 0) return 0;
    const int32_t read =
        dataSet_.Cursor()->GetBlob(fieldNo_, Image(), false, position_,
                                   {static_cast<uint8_t*>(buffer), static_cast<std::size_t>(count)});
    // Moves by what the cursor delivered, which near the end of the value can be less than count.
    position_ += read;
    return read;
}

int32_t TZELTRABlobStream::Write(const void* buffer, int32_t count) {
    if (!opened_ || count <= 0) return 0;
    dataSet_.Cursor()->PutBlob(fieldNo_, Image(), false, position_,
                               {static_cast<const uint8_t*>(buffer), static_cast<std::size_t>(count)});
    position_ += count;
    modified_ = true;
    return count;
}

int64_t TZELTRABlobStream::Seek(int64_t offset, dataset::TSeekOrigin origin) {
    switch (origin) {
        case dataset::TSeekOrigin::soBeginning:
            position_ = offset;
            break;
        case dataset::TSeekOrigin::soCurrent:
            position_ += offset;
            break;
        case dataset::TSeekOrigin::soEnd:
            // With a value of 100 bytes, an offset of -10 gives position 90. On an unopened stream
            // the size counts as 0.
            position_ = GetBlobSize() + offset;
            break;
    }
    return position_;
}

// Leaves the position alone, even if it now lies beyond the end. An unchanged size returns before
// modified_ is set, so it causes no field-change event.
void TZELTRABlobStream::SetSize(int64_t newSize) {
    if (!opened_) return;
    const int64_t size = GetBlobSize();
    if (newSize == size) return;
    // The cursor cuts or extends the value with zero bytes alike.
    dataSet_.Cursor()->TruncateBlob(fieldNo_, Image(), false, newSize);
    modified_ = true;
}

void TZELTRABlobStream::Truncate() {
    if (!opened_) return;
    dataSet_.Cursor()->TruncateBlob(fieldNo_, Image(), false, position_);
    modified_ = true;
}

int32_t TZELTRABlobStream::GetBlobSize() {
    if (!opened_) return 0;
    return dataSet_.Cursor()->GetBlobSize(fieldNo_, Image(), false);
}

}  // namespace zeltra
