/*
 * Connects the generic dataset's record buffers to an engine cursor. OpenCursor obtains the cursor
 * and InternalOpen sizes the buffers from it; GetRecord then fills them, the field methods read
 * and write whichever buffer the dataset state selects, and InternalPost hands the active one back
 * to the cursor. A buffer starts with the engine's record image, followed by the calculated
 * fields, and ends with the bookmark. oldRecord_ holds the image from before a change, while
 * valueScratch_ is shared by field reads and writes, so its content lasts only until the next one.
 */
#include "engine/components/zeltra_dataset.h"

#include <algorithm>
#include <cstring>

#include "engine/components/at_scope_end.h"
#include "engine/components/blob_stream.h"
#include "engine/components/component_messages.h"
#include "engine/components/engine_component.h"
#include "engine/cursor/data_cursor.h"
#include "engine/foundation/core/data_engine.h"
#include "engine/foundation/core/engine_error.h"
#include "engine/foundation/core/error_codes.h"
#include "platform/dataset/components/database_error.h"
#include "platform/dataset/fields/field.h"
#include "platform/dataset/values/stream.h"
#include "platform/rtl/endian.h"

namespace zeltra {

using dataset::TDataSetState;
using dataset::TRecordBuffer;

// ---- TZELTRABaseDataSet ----------------------------------------------------------

void TZELTRABaseDataSet::AddEngineFieldDef(const TMappedFieldDef& def, int32_t fieldNo) {
    // A type with no dataset counterpart gets no definition. Later fields keep their numbers,
    // because the number is passed in and not counted here.
    if (def.DataType == dataset::ftUnknown) return;
    // An auto-increment field is not marked required even if the engine's definition is, so
    // leaving it empty does not count as a missing value.
    dataset::TFieldDef* added =
        FieldDefs().Add(def.Name, def.DataType, def.Size, def.Required && def.DataType != dataset::ftAutoInc);
    added->SetFieldNo(fieldNo);
}

// ---- Life ----------------------------------------------------------------------

TZELTRADataSet::TZELTRADataSet(dataset::TComponent* owner)
    : TZELTRABaseDataSet(owner), TTableOperationEvents(static_cast<dataset::TDataSet&>(*this)) {}

// The dataset is closed here and not left to the base destructor, because by then virtual calls
// would no longer reach this class's overrides and its members would be gone.
TZELTRADataSet::~TZELTRADataSet() {
    Destroying();
    Close();
}

void TZELTRADataSet::RaiseCursorError(uint16_t code) const {
    cursor_->RaiseTableError(code);
}

// ---- Opening and closing --------------------------------------------------------

TDataCursor* TZELTRADataSet::OpenDataCursor() {
    ownedCursor_ = CreateCursor();
    return ownedCursor_.get();
}

void TZELTRADataSet::OpenCursor() {
    cursor_ = OpenDataCursor();
    if (cursor_ == nullptr) dataset::DatabaseError(messages::kErrorCreatingCursor, this);
    try {
        TDataSet::OpenCursor();
    } catch (...) {
        // A failed open must leave no pointer to the cursor about to be destroyed, since many
        // methods take a non-null cursor_ to mean that it is usable.
        cursor_ = nullptr;
        ownedCursor_.reset();
        throw;
    }
}

void TZELTRADataSet::CloseCursor() {
    // The base class closes first, while cursor_ still points to a live cursor.
    TDataSet::CloseCursor();
    // Only a cursor held in ownedCursor_ is closed and destroyed; any other is merely let go. An
    // owned cursor may be inactive if opening it failed.
    if (ownedCursor_) {
        if (ownedCursor_->Active()) ownedCursor_->CloseCursor(true);
        ownedCursor_.reset();
    }
    cursor_ = nullptr;
}

void TZELTRADataSet::InternalOpen() {
    // The steps below depend on their order: the record size and bookmark size come from the open
    // cursor, the buffer size from those, and oldRecord_ and the key buffers from the sizes.
    if (!cursor_->Active()) cursor_->OpenCursor();
    recordSize_ = cursor_->RecordSize();
    SetBookmarkSize(cursor_->GetKeyLength());
    canModify_ = !cursor_->ReadOnly && !cursor_->ReadOnlyFiles();
    // Clearing the mark makes Update read the definitions again from this cursor; otherwise those
    // of an earlier opening could be kept.
    FieldDefs().SetUpdated(false);
    FieldDefs().Update();
    GetIndexInfo();
    if (DefaultFields()) CreateFields();
    BindFields(true);
    ApplyDisplayLabels();
    ApplyFieldOrigins();
    ComputeBufferOffsets();
    std::size_t widest = 0;
    // The scratch bytes must hold the widest stored value, because GetFieldData lets the cursor
    // write a field's full stored width into them. Hidden fields are counted as well.
    for (const TFieldDefinition& def : cursor_->FieldDefs())
        widest = std::max<std::size_t>(widest, def.StorageSize());
    valueScratch_.assign(widest, 0);
    oldRecord_.assign(static_cast<std::size_t>(bufferSize_), 0);
    AllocKeyBuffers();
    cursor_->RecordBlockSize = recordBlockSize_;
    AfterCursorOpen();
    if (Filtered()) ActivateFilters();
    // Positioned last, after any filters have been activated.
    cursor_->SetToBegin();
}

void TZELTRADataSet::InternalInitFieldDefs() {
    // A closed dataset reads the definitions through a cursor of its own.
    std::unique_ptr<TDataCursor> temporary;
    TDataCursor* cursor = cursor_;
    if (cursor == nullptr) {
        temporary = CreateCursor();
        if (!temporary) dataset::DatabaseError(messages::kErrorCreatingCursor, this);
        temporary->OpenCursor();
        cursor = temporary.get();
    }
    // The temporary cursor, if one was made, lives until this returns and is then destroyed.
    // cursor_ is never set to it, so the dataset stays closed.
    FillFieldDefs(*cursor);
}

void TZELTRADataSet::FillFieldDefs(const TDataCursor& cursor) {
    ClearFieldDefs();
    // Maps a field's position in the cursor to the engine's own field number. Positions count from
    // 1, so entry 0 is unused and the table has one entry more than there are fields.
    engineFieldNumbers_.assign(static_cast<std::size_t>(cursor.FieldCount()) + 1, 0);
    for (int16_t fieldNo = 1; fieldNo <= cursor.FieldCount(); ++fieldNo) {
        const TFieldDefinition& def = cursor.GetFieldDefAt(fieldNo);
        engineFieldNumbers_[static_cast<std::size_t>(fieldNo)] = def.FieldNumber();
        // A hidden field is entered in the map but gets no definition, and its position is not
        // reused. If the second of three fields is hidden, the definitions are numbered 1 and 3.
        if (def.Hidden()) continue;
        AddEngineFieldDef(MapEngineFieldDef(def), fieldNo);
    }
}

// Calls Apply with each field that the cursor stores, paired with its engine definition.
// Calculated and lookup fields, and fields without a positive number, have no such definition and
// are passed over. On a closed dataset it does nothing, so callers need not test for that.
template <typename Apply>
void TZELTRADataSet::ForEachStoredField(Apply&& apply) {
    if (cursor_ == nullptr) return;
    for (int32_t n = 0; n < Fields().Count(); ++n) {
        dataset::TField& field = *Fields().Fields(n);
        const dataset::TFieldKind kind = field.FieldKind();
        if (kind == dataset::TFieldKind::fkCalculated || kind == dataset::TFieldKind::fkLookup ||
            field.FieldNo() <= 0)
            continue;
        apply(field, cursor_->GetFieldDefAt(CursorFieldNo(field)));
    }
}

// Turning the setting off only stops later labelling; labels already taken from descriptions stay
// as they are.
void TZELTRADataSet::SetAutoDisplayLabels(bool value) {
    if (value == autoDisplayLabels_) return;
    autoDisplayLabels_ = value;
    ApplyDisplayLabels();
}

void TZELTRADataSet::ApplyDisplayLabels() {
    if (!autoDisplayLabels_) return;
    ForEachStoredField([](dataset::TField& field, const TFieldDefinition& def) {
        if (!def.Description().empty()) field.SetDisplayLabel(def.Description().str());
    });
}

void TZELTRADataSet::ApplyFieldOrigins() {
    ForEachStoredField([](dataset::TField& field, const TFieldDefinition& def) {
        field.SetOrigin(def.QualifiedName().str());
    });
}

void TZELTRADataSet::DoBeforeClose() {
    // A pending edit, insert or key edit is given up, not posted, and this happens before the base
    // class's own handling of the close.
    const TDataSetState state = State();
    if (state == TDataSetState::dsEdit || state == TDataSetState::dsInsert ||
        state == TDataSetState::dsSetKey)
        Cancel();
    TDataSet::DoBeforeClose();
}

void TZELTRADataSet::InternalClose() {
    // The cursor drops its filters when it closes.
    expressionFilter_ = nullptr;
    callbackFilter_ = nullptr;
    // The key buffers are emptied together with the pointer into them, so GetActiveRecordBuffer
    // cannot return released memory after a close.
    for (auto& buffer : keyBuffers_) buffer.clear();
    for (auto& buffer : keySaveBuffers_) buffer.clear();
    currentKeyBuffer_ = nullptr;
    oldRecord_.clear();
    // Fields are unbound before they are destroyed, and only those that CreateFields made for this
    // opening are destroyed.
    BindFields(false);
    if (DefaultFields()) DestroyFields();
    indexFields_.clear();
}

void TZELTRADataSet::ComputeBufferOffsets() {
    // The bookmark is the last part of a buffer, so its end is the size of the whole.
    bufferSize_ = BookmarkOffset() + BookmarkSize();
}

void TZELTRADataSet::GetIndexInfo() {
    indexFields_.clear();
    // Physical order has no key, and the list stays empty. SetFieldData takes an empty list to
    // mean that a key edit is not limited to index fields.
    if (cursor_->ActiveIndex() == kPhysicalOrder) return;
    const TIndexDescriptor& desc = cursor_->GetIndexDesc(cursor_->ActiveIndex());
    // These are engine field numbers, not cursor positions, so GetIsIndexField converts a field's
    // number before it searches here.
    for (int32_t k = 1; k <= std::min<int32_t>(desc.KeyFieldCount(), kMaxIndexFields); ++k)
        indexFields_.push_back(desc.KeyFieldNo(k));
}

void TZELTRADataSet::AllocKeyBuffers() {
    for (int32_t n = 0; n < kKeyBufferCount; ++n) {
        // A key buffer is a header followed by a full record image, which lets the field methods
        // treat the image like any other record. The save buffer has the same size.
        keyBuffers_[n].assign(static_cast<std::size_t>(kKeyHeaderSize + recordSize_), 0);
        keySaveBuffers_[n].assign(keyBuffers_[n].size(), 0);
        ClearKeyBuffer(keyBuffers_[n]);
    }
}

void TZELTRADataSet::ClearKeyBuffer(TKeyBuffer& buffer) const {
    std::fill(buffer.begin(), buffer.end(), uint8_t{0});
}

int16_t TZELTRADataSet::CursorFieldNo(const dataset::TField& field) {
    return static_cast<int16_t>(field.FieldNo());
}

int32_t TZELTRADataSet::EngineFieldNumber(int32_t fieldNo) const {
    // Returns 0 for a number outside the map, which includes the non-positive numbers of fields
    // the engine does not store.
    if (fieldNo <= 0 || static_cast<std::size_t>(fieldNo) >= engineFieldNumbers_.size()) return 0;
    return engineFieldNumbers_[static_cast<std::size_t>(fieldNo)];
}

// ---- Buffers -------------------------------------------------------------------

TRecordBuffer TZELTRADataSet::AllocRecordBuffer() {
    // The trailing parentheses zero the buffer, so its calculated fields start out null.
    return new uint8_t[static_cast<std::size_t>(bufferSize_)]();
}

void TZELTRADataSet::FreeRecordBuffer(TRecordBuffer& buffer) {
    delete[] buffer;
    buffer = nullptr;
}

// Decides which record image the field and BLOB methods work on. Null means that there is no
// record at hand, and readers must check for it.
uint8_t* TZELTRADataSet::GetActiveRecordBuffer() {
    switch (State()) {
        case TDataSetState::dsSetKey:
            // Skips the header, so that callers see a plain record image.
            return currentKeyBuffer_ != nullptr ? currentKeyBuffer_->data() + kKeyHeaderSize : nullptr;
        case TDataSetState::dsCalcFields:
            return CalcBuffer();
        case TDataSetState::dsFilter:
            return filterBuffer_;
        case TDataSetState::dsOldValue:
            return oldRecord_.empty() ? nullptr : oldRecord_.data();
        case TDataSetState::dsEdit:
        case TDataSetState::dsInsert:
        case TDataSetState::dsNewValue:
            return ActiveBuffer();
        case TDataSetState::dsBrowse:
        case TDataSetState::dsBlockRead:
        case TDataSetState::dsInactive:
            // An empty dataset still has an active buffer but no record in it. Edit and insert
            // states skip this test, since the record being entered counts even when the table has
            // no rows.
            return IsEmpty() ? nullptr : ActiveBuffer();
        default:
            return nullptr;
    }
}

void TZELTRADataSet::InternalInitRecord(TRecordBuffer buffer) {
    cursor_->InitRecord(buffer);
}

void TZELTRADataSet::InitRecord(TRecordBuffer buffer) {
    TDataSet::InitRecord(buffer);
    // A fresh record has no number yet; GetRecord stores the real one when the row is read.
    rtl::StoreLE<int32_t>(buffer + RecordInfoOffset(), 0);
}

void TZELTRADataSet::ClearCalcFields(TRecordBuffer buffer) {
    // Each calculated field begins with a byte that is 0 for null, so zeroing the area makes them
    // all null.
    std::fill_n(buffer + recordSize_, CalcFieldsSize(), uint8_t{0});
}

dataset::TBookmarkFlag TZELTRADataSet::GetBookmarkFlag(TRecordBuffer buffer) const {
    // The flag is the byte after the four-byte record number.
    return static_cast<dataset::TBookmarkFlag>(buffer[RecordInfoOffset() + 4]);
}

void TZELTRADataSet::SetBookmarkFlag(TRecordBuffer buffer, dataset::TBookmarkFlag flag) {
    buffer[RecordInfoOffset() + 4] = static_cast<uint8_t>(flag);
}

void TZELTRADataSet::GetBookmarkData(TRecordBuffer buffer, void* data) const {
    std::memcpy(data, buffer + BookmarkOffset(), static_cast<std::size_t>(BookmarkSize()));
}

void TZELTRADataSet::SetBookmarkData(TRecordBuffer buffer, const void* data) {
    std::memcpy(buffer + BookmarkOffset(), data, static_cast<std::size_t>(BookmarkSize()));
}

// ---- Reading -------------------------------------------------------------------

dataset::TGetResult TZELTRADataSet::GetRecord(TRecordBuffer buffer, dataset::TGetMode mode, bool doCheck) {
    // Turns a cursor read into the base class's result codes. The bookmark flag, calculated fields
    // and bookmark are filled in only when the read succeeds.
    if (cursor_ == nullptr) return dataset::TGetResult::grError;
    uint16_t code = 0;
    // The exception is kept so that doCheck can rethrow it with its original type and details.
    // Without doCheck the failure is reported only as grError.
    std::exception_ptr failure;
    try {
        switch (mode) {
            case dataset::TGetMode::gmCurrent:
                code = cursor_->GetCurrentRecord(buffer, false);
                break;
            case dataset::TGetMode::gmNext:
                code = cursor_->GetNextRecord(buffer);
                break;
            case dataset::TGetMode::gmPrior:
                code = cursor_->GetPriorRecord(buffer);
                break;
        }
    } catch (const std::exception& e) {
        code = TDataEngine::GetErrorCode(e);
        failure = std::current_exception();
    }
    // The number is stored at either end of the table and with no current record too; after other
    // errors the buffer keeps the number it had.
    if (code == 0 || code == ZELTRA_BOF || code == ZELTRA_EOF || code == ZELTRA_NOCURRREC)
        rtl::StoreLE<int32_t>(buffer + RecordInfoOffset(), cursor_->GetRecordNumber());
    switch (code) {
        case 0: {
            SetBookmarkFlag(buffer, dataset::TBookmarkFlag::bfCurrent);
            GetCalcFields(buffer);
            cursor_->GetBookmark(buffer + BookmarkOffset());
            return dataset::TGetResult::grOK;
        }
        case ZELTRA_BOF:
            return dataset::TGetResult::grBOF;
        case ZELTRA_EOF:
            return dataset::TGetResult::grEOF;
        default:
            if (doCheck) {
                // An exception that was caught goes on unchanged; a failure returned merely as a
                // code is raised through the cursor.
                if (failure) std::rethrow_exception(failure);
                RaiseCursorError(code);
            }
            return dataset::TGetResult::grError;
    }
}

bool TZELTRADataSet::GetCurrentRecord(TRecordBuffer buffer) {
    // Only an active buffer that holds a row read from the table will do; a record still being
    // inserted or an end marker gives false.
    if (cursor_ == nullptr || IsEmpty() ||
        GetBookmarkFlag(ActiveBuffer()) != dataset::TBookmarkFlag::bfCurrent)
        return false;
    // Filling the window of buffers may have left the cursor on another row, so it is first moved
    // to the active one.
    UpdateCursorPos();
    return cursor_->GetCurrentRecord(buffer, false) == 0;
}

int32_t TZELTRADataSet::GetRecordCount() const {
    CheckActive();
    if (cursor_ == nullptr) return 0;
    // With filtered counts switched off and a filter active, the caller gets the whole table's
    // count. If there is no global engine, the cursor's own count is used. GetExactRecordCount
    // ignores the setting.
    if (GlobalEngine == nullptr || GlobalEngine->FilterRecordCounts || !cursor_->FiltersActive())
        return cursor_->GetRecordCount();
    return cursor_->GetTableRecordCount();
}

int32_t TZELTRADataSet::GetExactRecordCount() {
    CheckActive();
    return cursor_ == nullptr ? 0 : cursor_->GetRecordCount();
}

bool TZELTRADataSet::IsSequenced() const {
    if (cursor_ == nullptr) return false;
    return GlobalEngine == nullptr || !GlobalEngine->FilterRecordCounts || !cursor_->FiltersActive();
}

int32_t TZELTRADataSet::GetRecNo() const {
    CheckActive();
    // While fields are being calculated, the record concerned is in the calculation buffer and
    // need not be the active one.
    const TRecordBuffer buffer = State() == TDataSetState::dsCalcFields ? CalcBuffer() : ActiveBuffer();
    if (buffer == nullptr) return -1;
    return rtl::LoadLE<int32_t>(buffer + RecordInfoOffset());
}

void TZELTRADataSet::SetRecNo(int32_t recNo) {
    CheckBrowseMode();
    // Going to the current number is no move, so no scroll events fire.
    if (recNo == RecNo()) return;
    DoBeforeScroll();
    cursor_->SetToRecordNumber(recNo);
    // The cursor has moved but the buffers still show the old rows; Resync refills them around the
    // new position before the after-scroll event.
    Resync({dataset::TResyncModeFlag::rmCenter});
    DoAfterScroll();
}

// ---- Bookmarks -----------------------------------------------------------------

int32_t TZELTRADataSet::CompareBookmarks(const dataset::TBookmark& a, const dataset::TBookmark& b) const {
    if (a.empty() && b.empty()) return 0;
    // An empty bookmark sorts after any other, and two empty ones are equal.
    if (a.empty()) return 1;
    if (b.empty()) return -1;
    if (cursor_ == nullptr) return 0;
    const int result = cursor_->CompareBookmarks(a.data(), b.data());
    // Reduced to -1, 0 or 1, whatever magnitude the cursor returns.
    return result < 0 ? -1 : (result > 0 ? 1 : 0);
}

bool TZELTRADataSet::BookmarkValid(const dataset::TBookmark& bookmark) {
    if (cursor_ == nullptr || bookmark.empty()) return false;
    // The test below really moves the cursor, so the base class is told first that it can no
    // longer rely on the position it remembers.
    CursorPosChanged();
    return cursor_->SetToBookmark(bookmark.data(), false, false);
}

void TZELTRADataSet::InternalGotoBookmark(const void* bookmark) {
    cursor_->SetToBookmark(static_cast<const uint8_t*>(bookmark), false, false);
}

void TZELTRADataSet::InternalSetToRecord(TRecordBuffer buffer) {
    // Relies on the bookmark stored in the buffer, which must come from a successful read or from
    // SetBookmarkData.
    InternalGotoBookmark(buffer + BookmarkOffset());
}

void TZELTRADataSet::InternalFirst() {
    cursor_->SetToBegin();
}

void TZELTRADataSet::InternalLast() {
    cursor_->SetToEnd();
}

void TZELTRADataSet::InternalRefresh() {
    cursor_->Refresh();
}

// ---- Field values --------------------------------------------------------------

bool TZELTRADataSet::GetFieldData(const dataset::TField& field, void* buffer) {
    uint8_t* record = GetActiveRecordBuffer();
    if (record == nullptr) return false;
    if (field.FieldNo() > 0) {
        const int16_t fieldNo = CursorFieldNo(field);
        bool isNull = true;
        // The cursor writes the stored width: straight into a field that has
        // room for it, else through the scratch bytes.
        if (buffer != nullptr && field.DataSize() >= cursor_->GetFieldDefAt(fieldNo).StorageSize()) {
            cursor_->GetFieldValue(fieldNo, record, isNull, static_cast<uint8_t*>(buffer));
            return !isNull;
        }
        // Also used when the caller passes no buffer and wants only the null test. A value stored
        // in 20 bytes for a field with a DataSize of 8 is read whole into the scratch bytes, and
        // its first 8 are copied out.
        cursor_->GetFieldValue(fieldNo, record, isNull, valueScratch_.data());
        if (buffer != nullptr && !isNull)
            std::memcpy(
                buffer, valueScratch_.data(),
                std::min<std::size_t>(valueScratch_.size(), static_cast<std::size_t>(field.DataSize())));
        return !isNull;
    }
    switch (State()) {
        case TDataSetState::dsBrowse:
        case TDataSetState::dsEdit:
        case TDataSetState::dsInsert:
        case TDataSetState::dsCalcFields:
        case TDataSetState::dsBlockRead: {
            // Calculated values lie behind the record image, each with a leading byte that is 0
            // for null and 1 for a value.
            const uint8_t* place = record + recordSize_ + field.Offset();
            if (place[0] == 0) return false;
            if (buffer != nullptr) std::memcpy(buffer, place + 1, static_cast<std::size_t>(field.DataSize()));
            return true;
        }
        default:
            return true;
    }
}

// Prepares a value for the cursor, which is given a pointer but no length. The scratch bytes are
// cleared first, so a value shorter than the stored width is followed by zeros and not by remains
// of the previous field. A null buffer passes through as null, and the result is valid only until
// the scratch bytes are next used.
const uint8_t* TZELTRABaseDataSet::StoredValue(std::vector<uint8_t>& scratch, const dataset::TField& field,
                                               const void* buffer) {
    if (buffer == nullptr) return nullptr;
    std::fill(scratch.begin(), scratch.end(), uint8_t{0});
    std::memcpy(scratch.data(), buffer,
                std::min<std::size_t>(scratch.size(), static_cast<std::size_t>(field.DataSize())));
    return scratch.data();
}

void TZELTRADataSet::SetFieldData(dataset::TField& field, const void* buffer) {
    const TDataSetState state = State();
    switch (state) {
        case TDataSetState::dsEdit:
        case TDataSetState::dsInsert:
        case TDataSetState::dsSetKey:
        case TDataSetState::dsCalcFields:
        case TDataSetState::dsFilter:
        case TDataSetState::dsNewValue:
        case TDataSetState::dsInternalCalc:
            break;
        default:
            dataset::DatabaseError(messages::kNotEditing, this);
    }
    // A key edit accepts only fields of the active index. When the list is empty, other fields are
    // let through, except those with negative numbers.
    if (state == TDataSetState::dsSetKey &&
        (field.FieldNo() < 0 || (!indexFields_.empty() && !GetIsIndexField(field))))
        dataset::DatabaseErrorFmt(messages::kNotIndexField, {field.DisplayName()}, this);
    uint8_t* record = GetActiveRecordBuffer();
    if (field.FieldNo() < 1) {
        uint8_t* place = record + recordSize_ + field.Offset();
        place[0] = buffer != nullptr ? 1 : 0;
        if (buffer != nullptr) std::memcpy(place + 1, buffer, static_cast<std::size_t>(field.DataSize()));
    } else {
        // Code that calculates fields may set only the calculated ones; a stored field cannot be
        // changed from there.
        if (state == TDataSetState::dsCalcFields) dataset::DatabaseError(messages::kNotEditing, this);
        // The read-only setting guards the table's data, so values entered as a search key or
        // during filtering are exempt.
        if (field.ReadOnly() && state != TDataSetState::dsSetKey && state != TDataSetState::dsFilter)
            dataset::DatabaseErrorFmt(messages::kFieldReadOnly, {field.DisplayName()}, this);
        // Validation comes before the write, so a value that is refused with an exception leaves
        // the record image unchanged.
        field.Validate(buffer);
        if (field.FieldKind() != dataset::TFieldKind::fkInternalCalc) {
            cursor_->SetFieldValue(CursorFieldNo(field), record, false, false,
                                   StoredValue(valueScratch_, field, buffer));
        }
    }
    if (state == TDataSetState::dsCalcFields || state == TDataSetState::dsFilter ||
        state == TDataSetState::dsNewValue)
        return;
    DataEvent(dataset::TDataEvent::deFieldChange, &field);
    // Fields that the engine computes may depend on the one just set, so each of them is announced
    // as changed as well and whatever displays them reads the new result.
    if (field.FieldKind() == dataset::TFieldKind::fkData && cursor_->HasComputedFields()) {
        for (dataset::TField* other : Fields()) {
            if (other->FieldNo() > 0 && cursor_->GetFieldDefAt(CursorFieldNo(*other)).Calculated())
                DataEvent(dataset::TDataEvent::deFieldChange, other);
        }
    }
}

void TZELTRADataSet::SetStateFieldValue(TDataSetState state, dataset::TField& field,
                                        const dataset::Variant& value) {
    if (state == TDataSetState::dsOldValue)
        dataset::DatabaseErrorFmt(messages::kFieldReadOnly, {field.DisplayName()}, this);
    TDataSet::SetStateFieldValue(state, field, value);
}

bool TZELTRADataSet::GetIsIndexField(const dataset::TField& field) const {
    // The index lists engine field numbers, which may differ from positions: a field at position 3
    // may carry number 7, and 7 is what must be found.
    const int32_t number = EngineFieldNumber(field.FieldNo());
    return field.FieldNo() > 0 &&
           std::find(indexFields_.begin(), indexFields_.end(), number) != indexFields_.end();
}

// ---- BLOB values ---------------------------------------------------------------

std::unique_ptr<dataset::TStream> TZELTRADataSet::CreateBlobStream(dataset::TField& field,
                                                                   dataset::TBlobStreamMode mode) {
    return std::make_unique<TZELTRABlobStream>(field, *this, mode);
}

// Reads a whole BLOB of the active record and returns its length. The buffer only grows and is
// never shrunk, so after a short value in a large buffer the caller must go by the returned
// length. With no record the result is 0 and the buffer is untouched.
int32_t TZELTRADataSet::GetBlobFieldData(int32_t fieldNo, std::vector<uint8_t>& buffer) {
    uint8_t* record = GetActiveRecordBuffer();
    if (record == nullptr) return 0;
    const std::span<uint8_t> image(record, static_cast<std::size_t>(recordSize_));
    const auto field = static_cast<int16_t>(fieldNo);
    const int32_t size = cursor_->OpenBlob(field, image, {.Mode = TBlobMode::Read, .UseTableDef = false});
    try {
        if (buffer.size() < static_cast<std::size_t>(size)) buffer.resize(static_cast<std::size_t>(size));
        cursor_->GetBlob(field, image, false, 0, {buffer.data(), static_cast<std::size_t>(size)});
    } catch (...) {
        // The BLOB opened above must be freed on failure too, for instance when the buffer cannot
        // be enlarged; a failure in OpenBlob itself leaves nothing to free here.
        cursor_->FreeBlob(field, image, false);
        throw;
    }
    cursor_->FreeBlob(field, image, false);
    return size;
}

void TZELTRADataSet::CloseBlob(dataset::TField& field) {
    uint8_t* record = GetActiveRecordBuffer();
    // Tolerates a missing record or cursor, so a stream may be closed after the dataset has left
    // the record.
    if (record == nullptr || cursor_ == nullptr) return;
    cursor_->FreeBlob(CursorFieldNo(field), {record, static_cast<std::size_t>(recordSize_)}, false);
}

// ---- Editing -------------------------------------------------------------------

void TZELTRADataSet::InternalEdit() {
    uint16_t code = 0;
    try {
        code = cursor_->GetCurrentRecord(ActiveBuffer(), true);
    } catch (const EZELTRAEngineError&) {
        // A row changed or deleted meanwhile: the old values show it as the
        // cursor read it again.
        std::memcpy(oldRecord_.data(), cursor_->RecordBuffer().data(), static_cast<std::size_t>(recordSize_));
        throw;
    }
    // Copied before the code is checked, so the old values match what was read even when the next
    // line raises.
    std::memcpy(oldRecord_.data(), ActiveBuffer(), static_cast<std::size_t>(recordSize_));
    if (code != 0) RaiseCursorError(code);
}

void TZELTRADataSet::InternalCancel() {
    // Only an edit has a row taken up by the cursor to give back; a cancelled insert has just its
    // BLOB buffers to release.
    if (State() == TDataSetState::dsEdit) cursor_->CancelRecord();
    // Changed values go too: the record is given up, and a changed buffer
    // left open would be written with the next record this cursor posts.
    if (ActiveBuffer() != nullptr)
        cursor_->FreeRecordBlobs({ActiveBuffer(), static_cast<std::size_t>(recordSize_)}, false);
}

void TZELTRADataSet::InternalPost() {
    TDataSet::InternalPost();
    // Every state other than edit is posted as a new row.
    if (State() != TDataSetState::dsEdit)
        return cursor_->AppendRecord(ActiveBuffer(), {.Reposition = true, .SetHash = true});
    try {
        cursor_->ModifyRecord(ActiveBuffer(),
                              {.ReleaseLock = true, .SkipUniqueCheck = false, .Reposition = true});
    } catch (const EZELTRAEngineError& error) {
        // A lock refused its release only once the row was written: the post
        // has succeeded, and OnPostError would write the row again. The
        // application is told of the lock on its own.
        if (error.ErrorCode != ZELTRA_WRITEUNLOCK && error.ErrorCode != ZELTRA_UNLOCKFAILED) throw;
        InternalHandleException();
    }
}

void TZELTRADataSet::InternalAddRecord(TRecordBuffer buffer, bool) {
    cursor_->AppendRecord(buffer, {.Reposition = true, .SetHash = true});
}

void TZELTRADataSet::DoBeforeDelete() {
    // The old values are captured before the base class runs its before-delete handling, so they
    // can be read there.
    std::memcpy(oldRecord_.data(), ActiveBuffer(), static_cast<std::size_t>(recordSize_));
    TDataSet::DoBeforeDelete();
}

void TZELTRADataSet::InternalDelete() {
    // Called for its release of the record's BLOB buffers, which must not remain open for a row
    // that is about to disappear.
    InternalCancel();
    FreeFieldBuffers();
    cursor_->DeleteRecord(ActiveBuffer(), true);
}

void TZELTRADataSet::DoOnNewRecord() {
    if (CopyOnAppend && ActiveBuffer() != nullptr) {
        // The clone is taken from the row the cursor stands on, so the cursor is brought into step
        // with the dataset first.
        UpdateCursorPos();
        cursor_->CloneCurrentRecord(ActiveBuffer());
        std::memcpy(oldRecord_.data(), ActiveBuffer(), static_cast<std::size_t>(recordSize_));
    } else {
        // Without cloning, the old image is zeroed, so values of the row visited before do not
        // show as this record's old values.
        std::fill(oldRecord_.begin(), oldRecord_.end(), uint8_t{0});
    }
    // Runs last, so that new-record handling finds the cloned values in place and can replace
    // them.
    TDataSet::DoOnNewRecord();
}

void TZELTRADataSet::Post() {
    TDataSet::Post();
    // A key edit is not a row to write, and the base class leaves its state standing. It is ended
    // here, with true for a post and false for a cancel.
    if (State() == TDataSetState::dsSetKey) EndKeyEdit(true);
}

void TZELTRADataSet::Cancel() {
    TDataSet::Cancel();
    if (State() == TDataSetState::dsSetKey) EndKeyEdit(false);
}

void TZELTRADataSet::FlushBuffers() {
    CheckActive();
    // The engine's buffers are forced out only for a table held exclusively with no transaction
    // open; the operating system's buffers are flushed either way.
    if (cursor_->Exclusive && !cursor_->InTransaction()) cursor_->FlushBuffers({.Force = true});
    cursor_->FlushOSBuffers();
}

// Runs one fill of the buffer window with the cursor reading at least a window's worth of records
// per block. With a block size of 1 and 20 buffers it reads in blocks of 20, while a block size of
// 50 is kept.
template <typename Fill>
int32_t TZELTRADataSet::WithWindowSizedBlocks(Fill&& fill) {
    if (cursor_ == nullptr) return fill();
    TDataCursor& cursor = *cursor_;
    const int32_t kept = cursor.RecordBlockSize;
    cursor.RecordBlockSize = std::max(kept, BufferCount());
    // Restores the configured size on every way out, including an exception from the fill.
    const TAtScopeEnd restore([&cursor, kept] { cursor.RecordBlockSize = kept; });
    return fill();
}

int32_t TZELTRADataSet::GetNextRecords() {
    return WithWindowSizedBlocks([this] { return TZELTRABaseDataSet::GetNextRecords(); });
}

int32_t TZELTRADataSet::GetPriorRecords() {
    return WithWindowSizedBlocks([this] { return TZELTRABaseDataSet::GetPriorRecords(); });
}

void TZELTRADataSet::SetRecordBlockSize(int32_t value) {
    // Remembered apart from the cursor, because InternalOpen gives the value to each cursor it
    // opens; a closed dataset can thus be configured in advance.
    recordBlockSize_ = value;
    if (cursor_ != nullptr) cursor_->RecordBlockSize = value;
}

void TZELTRADataSet::SetBlockReadSize(int32_t value) {
    TDataSet::SetBlockReadSize(value);
    // Ending block reading with 0 does not restore an earlier record block size; the last one set
    // stays in force.
    if (value > 0) SetRecordBlockSize(value);
}

}  // namespace zeltra
