/*
 * Keeps a sliding window of record buffers over the cursor of a descendant. The rows in use come
 * first in buffers_, and the next read goes into the buffer just behind them, which is the spare
 * once the window is full. currentRecord_ names the row the cursor stands on, -1 for none, so a
 * read past either end first puts the cursor on that end row. Opening, moving and Resync build on
 * the two single-record reads, and moves and Resync tell the data sources only once the window is
 * settled.
 */
#include "platform/dataset/core/dataset.h"

#include <algorithm>

#include "platform/dataset/core/data_link.h"
#include "platform/dataset/components/database_error.h"
#include "platform/dataset/fields/field.h"
#include "platform/dataset/values/stream.h"

namespace dataset {

TDataSet::TDataSet(TComponent* owner) : TDataSetBase(owner), fieldDefs_(this), fields_(this) {}

TDataSet::~TDataSet() {
    Destroying();
    while (!dataSources_.empty()) dataSources_.back()->SetDataSet(nullptr);
    DestroyComponents();
}

void TDataSet::SetActive(bool active) {
    if (active == Active()) return;
    if (active) {
        DoBeforeOpen();
        // Links hear of the open once it is done: they may need its fields.
        state_ = TDataSetState::dsOpening;
        // Taken before OpenCursor, in which a descendant may create fields and so hide that there
        // were none.
        defaultFields_ = fields_.Count() == 0;
        try {
            OpenCursor();
            OpenBuffers();
        } catch (...) {
            // Set directly, without an event: the links never heard of the opening. CloseCursor
            // copes with an open that failed halfway, as it asks IsCursorOpen first.
            state_ = TDataSetState::dsInactive;
            CloseCursor();
            throw;
        }
        SetState(TDataSetState::dsBrowse);
        DoAfterOpen();
        if (!IsEmpty()) DoAfterScroll();
    } else {
        if (!IsDestroying()) DoBeforeClose();
        // Links drop their field pointers here, while fields and buffers still exist; CloseCursor
        // may take both away.
        SetState(TDataSetState::dsInactive);
        CloseCursor();
        if (!IsDestroying()) DoAfterClose();
    }
}

void TDataSet::OpenCursor() {
    InternalOpen();
}

void TDataSet::CloseCursor() {
    SetBufListSize(0);
    bufferCount_ = 0;
    if (IsCursorOpen()) InternalClose();
}

void TDataSet::OpenBuffers() {
    UpdateBufferCount();
    bof_ = true;
    GetNextRecords();
}

void TDataSet::CheckActive() const {
    if (!Active()) DatabaseError("Cannot perform this operation on a closed dataset", this);
}

void TDataSet::CheckInactive() const {
    if (Active()) DatabaseError("Cannot perform this operation on an open dataset", this);
}

void TDataSet::CheckCanModify() const {
    if (!CanModify()) DatabaseError("Cannot modify a read-only dataset", this);
}

void TDataSet::InitFieldDefs() {
    InternalInitFieldDefs();
}

// Empty names are skipped: in "A;;B" the cut after A leaves ";B", whose first name has length 0,
// then "B", where the end of the text serves as the separator.
std::vector<TField*> TDataSet::GetFieldList(std::string_view names) const {
    std::vector<TField*> list;
    while (!names.empty()) {
        const std::size_t end = std::min(names.find(';'), names.size());
        if (end > 0) list.push_back(&FieldByName(names.substr(0, end)));
        names.remove_prefix(std::min(end + 1, names.size()));
    }
    return list;
}

void TDataSet::Notification(TComponent* component, TOperation operation) {
    TDataSetBase::Notification(component, operation);
    if (operation == TOperation::opRemove) fields_.Remove(component);
}

// --- fields

void TDataSet::CreateFields() {
    fieldDefs_.Update();
    for (int32_t i = 0; i < fieldDefs_.Count(); ++i) fields_.Add(fieldDefs_.Items(i)->CreateField(this));
}

void TDataSet::DestroyFields() {
    std::vector<TField*> owned(fields_.begin(), fields_.end());
    fields_.Clear();
    for (TField* field : owned) delete field;
}

void TDataSet::BindFields(bool binding) {
    calcFieldsSize_ = 0;
    for (TField* field : fields_) {
        if (!binding) continue;
        field->SetDataSet(this);
        if (field->FieldKind() == TFieldKind::fkCalculated || field->FieldKind() == TFieldKind::fkLookup) {
            // Computed fields have no definition; they get -1 and a place in the calculated area,
            // with one byte added to each. Data sizes 4 and 8 give offsets 0 and 5 and an area of
            // 14 bytes.
            field->SetFieldNo(-1);
            field->SetOffset(calcFieldsSize_);
            calcFieldsSize_ += field->DataSize() + 1;
        } else {
            fieldDefs_.Update();
            field->SetFieldNo(fieldDefs_.Find(field->FieldName()).FieldNo());
        }
    }
}

void TDataSet::GetCalcFields(TRecordBuffer buffer) {
    if (calcFieldsSize_ == 0) return;
    const TDataSetState saved = SetTempState(TDataSetState::dsCalcFields);
    calcBuffer_ = buffer;
    try {
        ClearCalcFields(buffer);
        DoOnCalcFields();
    } catch (...) {
        // Without this a throwing handler would leave the dataset in dsCalcFields.
        RestoreState(saved);
        throw;
    }
    RestoreState(saved);
}

void TDataSet::FreeFieldBuffers() {
    for (TField* field : fields_) field->SetModified(false);
}

// --- states

Variant TDataSet::GetStateFieldValue(TDataSetState state, const TField& field) {
    const TDataSetState saved = SetTempState(state);
    Variant value;
    try {
        value = field.AsVariant();
    } catch (...) {
        RestoreState(saved);
        throw;
    }
    RestoreState(saved);
    return value;
}

void TDataSet::SetStateFieldValue(TDataSetState state, TField& field, const Variant& value) {
    const TDataSetState saved = SetTempState(state);
    try {
        field.SetAsVariant(value);
    } catch (...) {
        RestoreState(saved);
        throw;
    }
    RestoreState(saved);
}

void TDataSet::SetState(TDataSetState state) {
    if (state_ == state) return;
    state_ = state;
    modified_ = false;
    DataEvent(TDataEvent::deUpdateState);
}

// Changes the state without telling the links. Calls nest, so each needs its RestoreState with the
// value returned here, on the failure path too.
TDataSetState TDataSet::SetTempState(TDataSetState state) {
    const TDataSetState saved = state_;
    state_ = state;
    ++tempStateDepth_;
    return saved;
}

void TDataSet::RestoreState(TDataSetState state) {
    state_ = state;
    --tempStateDepth_;
}

// --- the window of buffers

void TDataSet::SetBufListSize(int32_t size) {
    const auto wanted = static_cast<std::size_t>(size);
    if (buffers_.size() == wanted) return;
    while (buffers_.size() > wanted) {
        FreeRecordBuffer(buffers_.back());
        buffers_.pop_back();
    }
    while (buffers_.size() < wanted) buffers_.push_back(AllocRecordBuffer());
    // Size counts the spare: 11 buffers make a window of 10, and 0 makes none. Rows and active row
    // are then cut to fit.
    bufferCount_ = std::max(size - 1, 0);
    recordCount_ = std::min(recordCount_, bufferCount_);
    activeRecord_ = std::clamp(activeRecord_, 0, std::max(recordCount_ - 1, 0));
    CursorPosChanged();
}

void TDataSet::SetBufferCount(int32_t count) {
    wantedBufferCount_ = std::max(count, 1);
    if (Active()) UpdateBufferCount();
}

void TDataSet::UpdateBufferCount() {
    int32_t count = wantedBufferCount_;
    for (TDataSource* source : dataSources_) count = std::max(count, source->LinkBufferCount());
    if (count == bufferCount_ && !buffers_.empty()) return;
    // The window keeps its active record where it can; a smaller one keeps the records up to it.
    if (count < recordCount_ && activeRecord_ >= count) {
        // Resync reads from where the cursor stands, so it must be on the active record before the
        // buffers go.
        UpdateCursorPos();
        SetBufListSize(0);
        SetBufListSize(count + 1);
        Resync({});
        return;
    }
    SetBufListSize(count + 1);
    if (recordCount_ > 0) GetNextRecords();
}

void TDataSet::ClearBuffers() {
    recordCount_ = 0;
    activeRecord_ = 0;
    CursorPosChanged();
    bof_ = true;
    eof_ = true;
}

void TDataSet::SetCurrentRecord(int32_t index) {
    if (currentRecord_ == index) return;
    TRecordBuffer buffer = buffers_[static_cast<std::size_t>(index)];
    // A buffer flagged as an end has no record to stand on, so the cursor goes to that end.
    switch (GetBookmarkFlag(buffer)) {
        case TBookmarkFlag::bfBOF:
            InternalFirst();
            break;
        case TBookmarkFlag::bfEOF:
            InternalLast();
            break;
        default:
            InternalSetToRecord(buffer);
    }
    currentRecord_ = index;
}

void TDataSet::UpdateCursorPos() {
    if (recordCount_ > 0) SetCurrentRecord(activeRecord_);
}

bool TDataSet::GetNextRecord() {
    // gmNext reads after the cursor, so it starts from the last row; with no rows it stays where
    // the caller left it.
    if (recordCount_ > 0) SetCurrentRecord(recordCount_ - 1);
    if (GetRecord(buffers_[static_cast<std::size_t>(recordCount_)], TGetMode::gmNext, true) !=
        TGetResult::grOK) {
        CursorPosChanged();
        return false;
    }
    if (recordCount_ == 0) {
        bof_ = false;
        eof_ = false;
    }
    // In a full window of three, A B C with D in the spare become B C D with A as the spare.
    if (recordCount_ < bufferCount_)
        ++recordCount_;
    else  // the first buffer leaves the window as the new spare
        std::rotate(buffers_.begin(), buffers_.begin() + 1, buffers_.end());
    currentRecord_ = recordCount_ - 1;
    return true;
}

bool TDataSet::GetPriorRecord() {
    if (recordCount_ > 0) SetCurrentRecord(0);
    // Read behind the rows, then rotated to the front: A B C with Z in the spare become Z A B with
    // C as the spare. Rows shift by one, and the caller accounts for that in activeRecord_.
    const auto spare = static_cast<std::ptrdiff_t>(recordCount_);
    if (GetRecord(buffers_[static_cast<std::size_t>(spare)], TGetMode::gmPrior, true) != TGetResult::grOK) {
        CursorPosChanged();
        return false;
    }
    if (recordCount_ == 0) {
        bof_ = false;
        eof_ = false;
    }
    // The record read moves to the front; when the window is full its last buffer becomes the spare.
    std::rotate(buffers_.begin(), buffers_.begin() + spare, buffers_.begin() + spare + 1);
    if (recordCount_ < bufferCount_) ++recordCount_;
    currentRecord_ = 0;
    return true;
}

int32_t TDataSet::GetNextRecords() {
    int32_t count = 0;
    while (recordCount_ < bufferCount_ && GetNextRecord()) ++count;
    return count;
}

int32_t TDataSet::GetPriorRecords() {
    int32_t count = 0;
    while (recordCount_ < bufferCount_ && GetPriorRecord()) ++count;
    return count;
}

void TDataSet::Resync(TResyncMode mode) {
    // Without rmExact a vanished record is replaced by the next one, or by the one before if there
    // is none; only when all three reads fail is the window emptied. With rmExact the failure
    // throws and the rows stay as they were.
    TRecordBuffer spare = buffers_[static_cast<std::size_t>(bufferCount_)];
    if (mode.Contains(TResyncModeFlag::rmExact)) {
        CursorPosChanged();
        if (GetRecord(spare, TGetMode::gmCurrent, true) != TGetResult::grOK)
            DatabaseError("Record not found", this);
    } else if (GetRecord(spare, TGetMode::gmCurrent, false) != TGetResult::grOK &&
               GetRecord(spare, TGetMode::gmNext, false) != TGetResult::grOK &&
               GetRecord(spare, TGetMode::gmPrior, false) != TGetResult::grOK) {
        ClearBuffers();
        DataEvent(TDataEvent::deDataSetChange);
        return;
    }
    // Rows wanted above the record: a centred window of 10 asks for (10 - 1) / 2 = 4.
    const int32_t before = mode.Contains(TResyncModeFlag::rmCenter) ? (bufferCount_ - 1) / 2 : activeRecord_;
    std::swap(buffers_[0], buffers_[static_cast<std::size_t>(bufferCount_)]);
    recordCount_ = 1;
    currentRecord_ = 0;
    bof_ = false;
    eof_ = false;
    int32_t read = 0;
    while (read < before && GetPriorRecord()) ++read;
    // Near the start fewer rows come than wanted: with 4 asked and 2 found, the record lands in
    // row 2.
    activeRecord_ = read;
    GetNextRecords();
    DataEvent(TDataEvent::deDataSetChange);
}

// --- moving

void TDataSet::First() {
    CheckBrowseMode();
    DoBeforeScroll();
    ClearBuffers();
    InternalFirst();
    GetNextRecord();
    GetNextRecords();
    // Set after the reads, as the first of them clears it.
    bof_ = true;
    DataEvent(TDataEvent::deDataSetChange);
    DoAfterScroll();
}

void TDataSet::Last() {
    CheckBrowseMode();
    DoBeforeScroll();
    ClearBuffers();
    InternalLast();
    GetPriorRecord();
    GetPriorRecords();
    // The window was filled backwards, so the record wanted is its last row; an empty one gives 0.
    activeRecord_ = std::max(recordCount_ - 1, 0);
    eof_ = true;
    DataEvent(TDataEvent::deDataSetChange);
    DoAfterScroll();
}

int32_t TDataSet::MoveBy(int32_t distance) {
    CheckBrowseMode();
    if ((distance > 0 && eof_) || (distance < 0 && bof_) || distance == 0) return 0;
    DoBeforeScroll();
    bof_ = false;
    eof_ = false;
    const int32_t oldRecordCount = recordCount_;
    int32_t moved = 0;
    int32_t scrolled = 0;
    while (moved < distance) {
        if (activeRecord_ < recordCount_ - 1) {
            ++activeRecord_;
        } else {
            // Noted before the read, which may raise recordCount_. In a full window the rows slide
            // and the active row stays: from row 2 of 3, MoveBy(2) reads twice, keeps row 2 and
            // scrolls by -2.
            const bool full = recordCount_ == bufferCount_;
            if (!GetNextRecord()) {
                // Here the flag comes from trying to pass the last record, not from reaching it.
                eof_ = true;
                break;
            }
            if (full)
                --scrolled;
            else
                ++activeRecord_;
        }
        ++moved;
    }
    while (moved > distance) {
        if (activeRecord_ > 0) {
            --activeRecord_;
        } else {
            if (!GetPriorRecord()) {
                bof_ = true;
                break;
            }
            ++scrolled;
        }
        --moved;
    }
    // A changed row count makes links take the whole window anew; otherwise they get the scroll
    // distance, 0 if only the active row moved.
    if (recordCount_ != oldRecordCount)
        DataEvent(TDataEvent::deDataSetChange);
    else
        DataEvent(TDataEvent::deDataSetScroll, nullptr, scrolled);
    DoAfterScroll();
    return moved;
}

int32_t TDataSet::RecordCount() const {
    CheckActive();
    return GetRecordCount();
}

void TDataSet::Refresh() {
    CheckBrowseMode();
    DoBeforeRefresh();
    // The cursor must be on the active record so that Resync rereads around it, not around an end
    // row left by earlier reads.
    UpdateCursorPos();
    InternalRefresh();
    Resync({});
    DoAfterRefresh();
}

// --- bookmarks

bool TDataSet::BookmarkAvailable() {
    return Active() && recordCount_ > 0 && GetBookmarkFlag(ActiveBuffer()) == TBookmarkFlag::bfCurrent;
}

TBookmark TDataSet::GetBookmark() {
    TBookmark bookmark;
    // Without a current record the bookmark is empty, and GotoBookmark ignores an empty one.
    if (!BookmarkAvailable()) return bookmark;
    bookmark.resize(static_cast<std::size_t>(bookmarkSize_));
    GetBookmarkData(ActiveBuffer(), bookmark.data());
    return bookmark;
}

void TDataSet::GotoBookmark(const TBookmark& bookmark) {
    if (bookmark.empty()) return;
    CheckBrowseMode();
    DoBeforeScroll();
    InternalGotoBookmark(bookmark.data());
    Resync(TResyncMode{TResyncModeFlag::rmExact, TResyncModeFlag::rmCenter});
    DoAfterScroll();
}

int32_t TDataSet::CompareBookmarks(const TBookmark&, const TBookmark&) const {
    return 0;
}

bool TDataSet::BookmarkValid(const TBookmark&) {
    return false;
}

int32_t TDataSet::GetBlobFieldData(int32_t fieldNo, std::vector<uint8_t>& buffer) {
    auto field = std::find_if(fields_.begin(), fields_.end(),
                              [fieldNo](TField* f) { return f->FieldNo() == fieldNo; });
    if (field == fields_.end()) return 0;
    std::unique_ptr<TStream> stream = CreateBlobStream(**field, TBlobStreamMode::bmRead);
    const auto size = static_cast<int32_t>(stream->Size());
    // The buffer only grows, so the answer, not its size, tells how many bytes are valid: a
    // 40-byte BLOB read into 100 bytes answers 40.
    if (buffer.size() < static_cast<std::size_t>(size)) buffer.resize(static_cast<std::size_t>(size));
    return stream->Read(buffer.data(), size);
}

// --- searches a descendant carries out

bool TDataSet::FindRecord(bool, bool) {
    // Nothing is searched at this level, so an earlier success must not linger.
    found_ = false;
    return false;
}

bool TDataSet::Locate(const std::string&, const Variant&, TLocateOptions) {
    return false;
}

Variant TDataSet::Lookup(const std::string&, const Variant&, const std::string&) {
    return Variant::Null();
}

void TDataSet::InternalHandleException() {
    HandleApplicationException();
}

}  // namespace dataset
