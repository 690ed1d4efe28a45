// TZELTRADataSet: what restricts or searches its records. Filters and
// searches are the cursor's; the dataset turns the platform's calls into
// cursor calls and keeps its buffers and state in step.
#include <algorithm>
#include <cstring>

#include "engine/components/component_messages.h"
#include "engine/components/zeltra_dataset.h"
#include "engine/cursor/data_cursor.h"
#include "engine/foundation/core/engine_error.h"
#include "engine/foundation/core/error_codes.h"
#include "engine/foundation/core/run_then_finish.h"
#include "platform/dataset/components/database_error.h"
#include "platform/dataset/fields/field.h"
#include "platform/rtl/endian.h"

namespace zeltra {

using dataset::TDataSetState;

// ---- Filters -------------------------------------------------------------------

TFilter* TZELTRADataSet::CreateExpressionFilter(const std::string& text, dataset::TFilterOptions options) {
    // The options are fixed in the filter when it is created, so a change of options needs a new
    // filter. ReplaceFilter is what activates it.
    return &cursor_->AddFilter(
        text, {.CaseInsensitive = options.Contains(dataset::TFilterOption::foCaseInsensitive),
               .NoPartialCompare = options.Contains(dataset::TFilterOption::foNoPartialCompare)});
}

TFilter* TZELTRADataSet::CreateCallbackFilter() {
    // The lambda holds this dataset, so the filter must not be run after the dataset is gone. The
    // const is cast away because the field access works on a writable record pointer.
    return &cursor_->AddFilter(TFilterCallback([this](std::span<const uint8_t> record, int32_t) {
        return FilterRecordCallback(const_cast<uint8_t*>(record.data()));
    }));
}

// Points the dataset's fields at Record for the length of Work by way of filterBuffer_ and the
// dsFilter state. The former buffer is kept and put back, not set to null, so one use can run
// inside another, as when a filter handler is called during a search.
template <typename Work>
void TZELTRADataSet::WithFieldsOn(uint8_t* record, Work&& work) {
    const TDataSetState saved = SetTempState(TDataSetState::dsFilter);
    uint8_t* const previous = filterBuffer_;
    filterBuffer_ = record;
    RunThenFinish(work, [&] {
        filterBuffer_ = previous;
        RestoreState(saved);
    });
}

bool TZELTRADataSet::FilterRecordCallback(uint8_t* record) {
    // Starts as true, so a record passes when there is no handler or the handler leaves the value
    // alone.
    bool accept = true;
    WithFieldsOn(record, [&] {
        try {
            if (OnFilterRecord()) OnFilterRecord()(*this, accept);
        } catch (...) {
            // A handler that fails on a record keeps that record out and lets
            // the filtering go on; the failure reaches the application's handler.
            accept = false;
            InternalHandleException();
        }
    });
    return accept;
}

void TZELTRADataSet::ReplaceFilter(TFilter*& handle, TFilter* filter) {
    // Filters act on the cursor either through Filtered or during a find. Otherwise the new filter
    // is only remembered. Callers create it before this call, so if creation raises, the old
    // filter is still in place.
    const bool live = Filtered() || findMode_;
    if (live) CursorPosChanged();
    // A null filter would mean every filter of the cursor.
    if (handle != nullptr) cursor_->DropFilter(handle);
    handle = filter;
    if (live && handle != nullptr) cursor_->ActivateFilter(handle);
}

void TZELTRADataSet::ActivateFilters() {
    // Both filters are built afresh, because text, options or handler may have been changed while
    // no filter was live and then were only stored. ReplaceFilter drops the earlier ones, so
    // repeated activation does not pile up filters on the cursor.
    ReplaceFilter(expressionFilter_,
                  Filter().empty() ? nullptr : CreateExpressionFilter(Filter(), FilterOptions()));
    ReplaceFilter(callbackFilter_, OnFilterRecord() ? CreateCallbackFilter() : nullptr);
}

void TZELTRADataSet::DeactivateFilters() {
    // The filters stay on the cursor and the handles stay set; the next ReplaceFilter drops them.
    if (callbackFilter_ != nullptr) cursor_->DeactivateFilter(callbackFilter_);
    if (expressionFilter_ != nullptr) cursor_->DeactivateFilter(expressionFilter_);
}

void TZELTRADataSet::SetFiltered(bool value) {
    if (!Active()) return TDataSet::SetFiltered(value);
    CheckBrowseMode();
    if (value != Filtered()) {
        // The flag must be set before the filters are activated: ReplaceFilter reads Filtered()
        // and would otherwise leave them off.
        TDataSet::SetFiltered(value);
        if (value)
            ActivateFilters();
        else
            DeactivateFilters();
    }
    First();
}

void TZELTRADataSet::SetFilterText(const std::string& value) {
    const bool live = Active() && Filtered();
    if (live) {
        CheckBrowseMode();
        // The filter is replaced before the text is stored, so an expression the cursor refuses
        // leaves both the old text and the old filter in force.
        if (value != Filter())
            ReplaceFilter(expressionFilter_,
                          value.empty() ? nullptr : CreateExpressionFilter(value, FilterOptions()));
    }
    TDataSet::SetFilterText(value);
    if (live) First();
}

void TZELTRADataSet::SetFilterOptions(dataset::TFilterOptions value) {
    const bool live = Active() && Filtered();
    if (live) {
        CheckBrowseMode();
        // The new options are passed directly, since FilterOptions() still gives the old ones
        // until the base class stores them below.
        if (!(value == FilterOptions()))
            ReplaceFilter(expressionFilter_,
                          Filter().empty() ? nullptr : CreateExpressionFilter(Filter(), value));
    }
    TDataSet::SetFilterOptions(value);
    if (live) First();
}

void TZELTRADataSet::SetOnFilterRecord(const dataset::TFilterRecordEvent& handler) {
    if (!Active() || !Filtered()) return TDataSet::SetOnFilterRecord(handler);
    CheckBrowseMode();
    // Stored first, unlike the filter text, because the callback looks up OnFilterRecord each time
    // it runs and must find the new handler.
    TDataSet::SetOnFilterRecord(handler);
    ReplaceFilter(callbackFilter_, handler ? CreateCallbackFilter() : nullptr);
    First();
}

void TZELTRADataSet::SetFindMode(bool value) {
    if (!Active()) return;
    CheckBrowseMode();
    if (value == findMode_) return;
    // Set before the filters are switched on, because ReplaceFilter takes this flag as a reason to
    // activate them while Filtered is off.
    findMode_ = value;
    if (value)
        ActivateFilters();
    else
        DeactivateFilters();
}

bool TZELTRADataSet::ResyncOnFound() {
    try {
        Resync({dataset::TResyncModeFlag::rmExact, dataset::TResyncModeFlag::rmCenter});
    } catch (const EZELTRAEngineError& error) {
        // No current record means that the record found could not be kept, which counts as not
        // found. Other engine errors go on to the caller.
        if (error.ErrorCode != ZELTRA_NOCURRREC) throw;
        return false;
    }
    return true;
}

bool TZELTRADataSet::FindRecord(bool restart, bool goForward) {
    CheckBrowseMode();
    DoBeforeScroll();
    SetFound(false);
    CursorPosChanged();
    // Activating the filters starts the cursor's order again, so the search
    // finds its way back to the active record afterwards.
    const bool searchMode = !Filtered();
    if (searchMode) SetFindMode(true);
    bool moved = false;
    try {
        // A record that does not pass is left for the nearest one after it.
        bool onActive = true;
        // The result tells whether the cursor stands on the active record itself. With records 10,
        // 20, 30 and 40, the active one 20, and a filter that passes 10 and 30, the cursor is left
        // on 30 and the result is false.
        if (!restart && !IsEmpty())
            onActive = cursor_->SetToBookmark(ActiveBuffer() + BookmarkOffset(), false, false);
        if (goForward) {
            if (restart) cursor_->SetToBegin();
            // In that example 30 is already the answer, so stepping on would skip it; only being
            // at either end means nothing was found. If the active record itself passes, the step
            // is needed to leave it.
            moved = onActive ? cursor_->GetNextRecord(nullptr) == 0 : !cursor_->Bof() && !cursor_->Eof();
        } else {
            if (restart) cursor_->SetToEnd();
            // Needs no such distinction: the record before 30 is 10, whether or not 20 itself
            // passes.
            moved = cursor_->GetPriorRecord(nullptr) == 0;
        }
        // The buffers are refilled while the search filters are still on, so this has to come
        // before find mode ends.
        if (moved) SetFound(ResyncOnFound());
    } catch (...) {
        if (searchMode) SetFindMode(false);
        throw;
    }
    if (searchMode) SetFindMode(false);
    if (Found()) DoAfterScroll();
    return Found();
}

// ---- Locate and Lookup ---------------------------------------------------------

bool TZELTRADataSet::LocateRecord(const std::string& keyFields, const dataset::Variant& keyValues,
                                  dataset::TLocateOptions options) {
    CheckBrowseMode();
    CursorPosChanged();
    const std::vector<dataset::TField*> fields = GetFieldList(keyFields);
    if (fields.empty()) dataset::DatabaseError(messages::kNoLocateFields, this);
    if (fields.size() > static_cast<std::size_t>(kMaxIndexFields))
        dataset::DatabaseError(messages::kTooManyLocateFields, this);
    uint8_t* search = TempBuffer();
    // Zeroed so that nothing from an earlier use of the shared temporary buffer gets into the
    // search values.
    std::fill_n(search, recordSize_, uint8_t{0});
    uint16_t partialLength = 0;
    WithFieldsOn(search, [&] {
        for (std::size_t n = 0; n < fields.size(); ++n) {
            dataset::TField& field = *fields[n];
            if (field.IsBlob()) dataset::DatabaseErrorFmt(messages::kBlobInLocate, {field.FieldName()}, this);
            // An array gives one value per field, and one that is too short raises from at(). A
            // single value goes to the first field and the others are searched as null: fields
            // "A;B" with the value 5 look for A = 5 and B null.
            const dataset::Variant value = keyValues.IsArray() ? keyValues.Items().at(n)
                                           : n == 0            ? keyValues
                                                               : dataset::Variant::Null();
            if (value.IsNull())
                field.Clear();
            else
                field.SetAsVariant(value);
        }
        // Only the last field can match in part, and only if it is a string. Its length is read
        // back after the assignment, so "Smi" gives 3; zero is passed when no partial match
        // applies.
        if (options.Contains(dataset::TLocateOption::loPartialKey) &&
            fields.back()->DataType() == dataset::ftString)
            partialLength = static_cast<uint16_t>(fields.back()->AsString().size());
    });
    std::vector<int16_t> numbers;
    for (const dataset::TField* field : fields) {
        // The cursor searches by the table's own field numbers, so each field is looked up by name
        // in the table's definitions.
        const TFieldDefinition* def = cursor_->FindTableFieldDef(field->FieldName());
        if (def == nullptr) dataset::DatabaseErrorFmt("Field '%s' not found", {field->FieldName()}, this);
        numbers.push_back(def->FieldNumber());
    }
    // The buffer is passed twice, as the values to look for and as the place for the record found,
    // which Lookup then reads from TempBuffer.
    return cursor_->Locate(numbers, search, options.Contains(dataset::TLocateOption::loCaseInsensitive),
                           partialLength, {search, static_cast<std::size_t>(recordSize_)});
}

bool TZELTRADataSet::Locate(const std::string& keyFields, const dataset::Variant& keyValues,
                            dataset::TLocateOptions options) {
    DoBeforeScroll();
    // The before-scroll event has already fired when the search fails; the after-scroll event
    // follows only when the dataset really stands on the record.
    if (!LocateRecord(keyFields, keyValues, options)) return false;
    if (!ResyncOnFound()) return false;
    DoAfterScroll();
    return true;
}

dataset::Variant TZELTRADataSet::Lookup(const std::string& keyFields, const dataset::Variant& keyValues,
                                        const std::string& resultFields) {
    if (!LocateRecord(keyFields, keyValues, {})) return dataset::Variant::Null();
    // The record is read from the temporary buffer without a resync, so the record buffers and the
    // active record stay as they are. Calculated fields are filled in first so that they can be
    // asked for as results.
    uint8_t* found = TempBuffer();
    GetCalcFields(found);
    dataset::Variant result;
    WithFieldsOn(found, [&] {
        const std::vector<dataset::TField*> fields = GetFieldList(resultFields);
        // One result field gives a plain value, any other number an array in the order of the
        // field names.
        if (fields.size() == 1) {
            result = fields.front()->AsVariant();
        } else {
            std::vector<dataset::Variant> values;
            for (const dataset::TField* field : fields) values.push_back(field->AsVariant());
            result = dataset::Variant::Array(std::move(values));
        }
    });
    return result;
}

// ---- Key buffers and ranges ----------------------------------------------------

namespace {

// A key buffer begins with a header: byte 0 is nonzero when the key is set, and bytes 4 to 7 hold
// the number of key fields, low byte first. The bytes 2, 0, 0, 0 there mean two fields. The key
// values follow at kKeyHeaderSize.
int32_t KeyFieldCount(const std::vector<uint8_t>& buffer) {
    return rtl::LoadLE<int32_t>(buffer.data() + 4);
}

}  // namespace

void TZELTRADataSet::BeginKeyEdit(TKeyIndex index, bool clear) {
    CheckBrowseMode();
    currentKeyBuffer_ = &keyBuffers_[index];
    // The copy is what a cancelled edit goes back to. There is one save slot for all key buffers,
    // so one edit has to end before the next begins.
    keyBuffers_[kiSave] = *currentKeyBuffer_;
    if (clear) ClearKeyBuffer(*currentKeyBuffer_);
    SetState(TDataSetState::dsSetKey);
    // Modified starts from the buffer's own flag, so a key that was set before stays set when it
    // is committed without further changes.
    SetModified((*currentKeyBuffer_)[0] != 0);
    DataEvent(dataset::TDataEvent::deDataSetChange);
}

void TZELTRADataSet::EndKeyEdit(bool commit) {
    // Sent before Modified is read, so that a value a listener writes in answer still counts.
    DataEvent(dataset::TDataEvent::deCheckBrowseMode);
    if (commit)
        (*currentKeyBuffer_)[0] = Modified() ? 1 : 0;
    else
        *currentKeyBuffer_ = keyBuffers_[kiSave];
    SetState(TDataSetState::dsBrowse);
    DataEvent(dataset::TDataEvent::deDataSetChange);
}

void TZELTRADataSet::FillKeyBuffer(TKeyIndex index, const std::vector<dataset::Variant>& keyValues) {
    if (indexFields_.empty()) dataset::DatabaseError(messages::kNoIndexFields, this);
    const TDataSetState saved = SetTempState(TDataSetState::dsSetKey);
    TKeyBuffer* const previous = currentKeyBuffer_;
    // The index fields write through currentKeyBuffer_ in the dsSetKey state. Pointer and state
    // are put back on both ways out, but values written before a failure stay in the buffer.
    currentKeyBuffer_ = &keyBuffers_[index];
    try {
        ClearKeyBuffer(*currentKeyBuffer_);
        for (std::size_t n = 0; n < keyValues.size(); ++n)
            IndexFieldAt(static_cast<int32_t>(n)).SetAsVariant(keyValues[n]);
    } catch (...) {
        currentKeyBuffer_ = previous;
        RestoreState(saved);
        throw;
    }
    // Fewer values than the index has fields make a key on its leading fields: two values for a
    // three-field index store 2. More values than fields raise in IndexFieldAt.
    rtl::StoreLE<int32_t>(currentKeyBuffer_->data() + 4, static_cast<int32_t>(keyValues.size()));
    (*currentKeyBuffer_)[0] = 1;
    currentKeyBuffer_ = previous;
    RestoreState(saved);
}

dataset::TField& TZELTRADataSet::IndexFieldAt(int32_t position) const {
    if (position < 0 || position >= IndexFieldCount())
        dataset::DatabaseError(messages::kFieldIndexOutOfRange, this);
    const int32_t number = indexFields_[static_cast<std::size_t>(position)];
    for (dataset::TField* field : const_cast<TZELTRADataSet*>(this)->Fields()) {
        if (field->FieldNo() > 0 && EngineFieldNumber(field->FieldNo()) == number) return *field;
    }
    // Reached when the dataset has no field object for this index column, and the name serves only
    // the message. Numbers -1 and -2 stand for the record's ID and hash.
    std::string name = number == -1 ? "RecordID" : number == -2 ? "RecordHash" : "";
    if (name.empty() && cursor_->GetTableFieldDef(static_cast<int16_t>(number)) != nullptr)
        name = cursor_->GetTableFieldDef(static_cast<int16_t>(number))->Name().str();
    dataset::DatabaseErrorFmt(messages::kCannotAccessIndexField, {name}, this);
}

void TZELTRADataSet::AssignIndexField(int32_t position, const dataset::TField& source) {
    IndexFieldAt(position).Assign(source);
}

bool TZELTRADataSet::ApplyKeyRange() {
    // False tells the caller that the cursor already has this range, so nothing has to be read
    // again.
    if (keyBuffers_[kiRangeStart] == keyBuffers_[kiCurRangeStart] &&
        keyBuffers_[kiRangeEnd] == keyBuffers_[kiCurRangeEnd])
        return false;
    const TKeyBuffer& start = keyBuffers_[kiRangeStart];
    const TKeyBuffer& end = keyBuffers_[kiRangeEnd];
    // A side whose flag is not set is passed as null, so it gives the range no values for that
    // bound.
    cursor_->SetRange(false, start[0] != 0 ? start.data() + kKeyHeaderSize : nullptr, KeyFieldCount(start),
                      end[0] != 0 ? end.data() + kKeyHeaderSize : nullptr, KeyFieldCount(end));
    // Recorded after SetRange, so if that raises, the same range still counts as new on the next
    // try.
    keyBuffers_[kiCurRangeStart] = start;
    keyBuffers_[kiCurRangeEnd] = end;
    return true;
}

bool TZELTRADataSet::CancelKeyRange() {
    if (cursor_ == nullptr || !cursor_->RangeActive()) return false;
    cursor_->ResetRange();
    // The requested and the applied buffers are cleared together; old applied values would make a
    // later request for the same range look already done.
    for (TKeyIndex index : {kiRangeStart, kiRangeEnd, kiCurRangeStart, kiCurRangeEnd})
        ClearKeyBuffer(keyBuffers_[index]);
    return true;
}

void TZELTRADataSet::FillRangeFromMaster(const std::vector<dataset::TField*>& masterFields) {
    const TDataSetState saved = SetTempState(TDataSetState::dsSetKey);
    TKeyBuffer* const previous = currentKeyBuffer_;
    currentKeyBuffer_ = &keyBuffers_[kiRangeStart];
    try {
        ClearKeyBuffer(*currentKeyBuffer_);
        for (std::size_t n = 0; n < masterFields.size(); ++n)
            AssignIndexField(static_cast<int32_t>(n), *masterFields[n]);
    } catch (...) {
        currentKeyBuffer_ = previous;
        RestoreState(saved);
        throw;
    }
    (*currentKeyBuffer_)[0] = 1;
    rtl::StoreLE<int32_t>(currentKeyBuffer_->data() + 4, static_cast<int32_t>(masterFields.size()));
    currentKeyBuffer_ = previous;
    RestoreState(saved);
    // Start and end become equal, header included, so a master value of 42 selects just the detail
    // records with 42. The range takes effect when ApplyKeyRange is called.
    keyBuffers_[kiRangeEnd] = keyBuffers_[kiRangeStart];
}

void TZELTRADataSet::SwitchToIndex(const std::string& indexName) {
    // The range values belong to the old index's fields, so they go before the switch. The cursor
    // is then put on the active record, which gives the new order a place to start from.
    CancelKeyRange();
    UpdateCursorPos();
    // A short string holds at most 255 characters.
    cursor_->SetIndexName(rtl::ShortString(std::string_view(indexName).substr(0, 255)));
    indexFields_.clear();
    // Read before the buffers are released, because the same number is wanted again. Bookmarks
    // contain the key, whose length depends on the index, so the buffers must go, the offsets be
    // computed anew and the buffers be allocated in the new size, in that order.
    const int32_t count = BufferCount();
    SetBufListSize(0);
    SetBookmarkSize(cursor_->GetKeyLength());
    ComputeBufferOffsets();
    try {
        SetBufListSize(count + 1);
    } catch (...) {
        // Without record buffers the dataset cannot stay open, so it is closed before the error
        // goes on.
        Close();
        throw;
    }
    // Comes before the resync, so the index information matches the new order when the buffers are
    // filled.
    GetIndexInfo();
    Resync({});
}

}  // namespace zeltra
