/*
 * Keeps rows in memory as flat record images and serves them to TDataSet through its virtual
 * methods. Opening fixes the layout, GetRecord then moves position_ and copies one image into a
 * window buffer, and field reads and writes work on that buffer until InternalPost copies it back
 * into the rows. position_ counts through all rows, with -1 before the first and the row count
 * after the last, while range_ decides which of them are shown. Each row has a key that is not
 * reused, so bookmarks hold when rows are inserted or erased.
 */
#include "dataset/support/array_dataset.h"

#include <algorithm>
#include <cstring>

#include "platform/dataset/components/database_error.h"
#include "platform/dataset/fields/field.h"
#include "platform/dataset/values/stream.h"
#include "platform/rtl/exceptions.h"

namespace dataset::testing {

namespace {

// The record image: a null flag, then the native bytes, per field.
constexpr int32_t kIdPlace = 0;
// The ID takes a flag and four bytes, so the name starts at 5. Flag, 20 characters and a
// terminating zero bring the master to 27, and its own five bytes make a record of 32.
constexpr int32_t kNamePlace = 5;
constexpr int32_t kNameRoom = 20;
constexpr int32_t kMasterPlace = kNamePlace + 1 + kNameRoom + 1;
constexpr int32_t kRecordSize = kMasterPlace + 5;
// After the calculated area: the record number, the bookmark flag, then the bookmark.
constexpr int32_t kInfoSize = 5;

// The value bytes are written as zero for a null, so equal rows have equal images. memcpy is used
// because the place after the flag need not be aligned.
void PutInt(uint8_t* place, std::optional<int32_t> value) {
    place[0] = value ? 1 : 0;
    const int32_t native = value.value_or(0);
    std::memcpy(place + 1, &native, sizeof native);
}

std::optional<int32_t> TakeInt(const uint8_t* place) {
    if (place[0] == 0) return std::nullopt;
    int32_t native = 0;
    std::memcpy(&native, place + 1, sizeof native);
    return native;
}

}  // namespace

TArrayDataSet::TArrayDataSet(TComponent* owner) : TDataSet(owner) {
    masterLink_.OnMasterChange = [this] {
        ++masterChanges;
        // Comes before the range moves, so the dataset's pending state is dealt with while the old
        // master's rows are still the ones shown.
        CheckBrowseMode();
        FollowMaster();
        First();
    };
    masterLink_.OnMasterDisable = [this] {
        // An empty range shows every row. It also drops a range given through SetRange, as both
        // use the same member.
        range_ = nullptr;
        First();
    };
}

// Narrows the rows to those of the current master, using the first master field only. Without an
// active link it leaves the range alone, so one set by SetRange survives opening.
void TArrayDataSet::FollowMaster() {
    if (!masterLink_.Active() || masterLink_.Fields().empty()) return;
    const Variant master = masterLink_.Fields().front()->AsVariant();
    // The value is captured as a copy, so the range stays on this master until the next call. A
    // null master shows no rows, and a row whose master is null matches none.
    range_ = [master](const Row& row) { return !master.IsNull() && row.master == master.AsInteger(); };
}

TArrayDataSet::~TArrayDataSet() {
    // Closing must happen before this class is gone, since InternalClose and FreeRecordBuffer are
    // its overrides.
    Destroying();
    Close();
}

// Numbers the rows from 1 and gives each master perMaster of them: Fill(5, 2) yields the masters
// 1, 1, 2, 2, 3. perMaster must not be 0.
void TArrayDataSet::Fill(int32_t count, int32_t perMaster) {
    for (int32_t i = 1; i <= count; ++i) AddRow({i, "row " + std::to_string(i), (i - 1) / perMaster + 1});
}

void TArrayDataSet::AddRow(const Row& row) {
    rows_.push_back({nextKey_++, Encode(row)});
}

// Returns the stored rows, hidden ones included; an edit appears here only once it is posted.
std::vector<TArrayDataSet::Row> TArrayDataSet::Rows() const {
    std::vector<Row> rows;
    for (const Stored& stored : rows_) rows.push_back(Decode(stored.image));
    return rows;
}

// Changes the stored row behind the dataset's back: buffers that were already filled keep the old
// name until the row is read again.
void TArrayDataSet::SetRowName(int32_t index, const std::string& name) {
    Row row = Decode(rows_.at(static_cast<std::size_t>(index)).image);
    row.name = name;
    rows_[static_cast<std::size_t>(index)].image = Encode(row);
}

void TArrayDataSet::EraseRow(int32_t index) {
    rows_.erase(rows_.begin() + index);
    // A row erased before the cursor moves the later ones down, so the position follows its row.
    // Erasing the row under the cursor leaves the position on the one after it.
    if (position_ > index) --position_;
}

// Only stores the test; the window keeps its rows until they are read again. An empty function
// shows every row.
void TArrayDataSet::SetRange(std::function<bool(const Row&)> accept) {
    range_ = std::move(accept);
}

// The bookmark is part of each buffer, so the buffers are released under the old size and
// allocated again under the new one. The cursor is set first, while the active buffer still
// exists. The size must be at least the four bytes of a key.
void TArrayDataSet::SwitchBookmarkSize(int32_t size) {
    const int32_t count = BufferCount();
    UpdateCursorPos();
    SetBufListSize(0);
    SetBookmarkSize(size);
    SetBufListSize(count + 1);
    Resync({});
}

std::vector<uint8_t> TArrayDataSet::Encode(const Row& row) const {
    // Starting from zeros supplies the name's terminator: at most 20 characters are copied into 21
    // bytes.
    std::vector<uint8_t> image(kRecordSize, 0);
    PutInt(image.data() + kIdPlace, row.id);
    image[kNamePlace] = 1;
    std::memcpy(image.data() + kNamePlace + 1, row.name.data(),
                std::min<std::size_t>(row.name.size(), kNameRoom));
    PutInt(image.data() + kMasterPlace, row.master);
    return image;
}

// Only the master keeps a null: a null ID comes back as 0 and a null name as empty text. The name
// is read up to its first zero byte.
TArrayDataSet::Row TArrayDataSet::Decode(const std::vector<uint8_t>& image) const {
    Row row;
    row.id = TakeInt(image.data() + kIdPlace).value_or(0);
    if (image[kNamePlace] != 0) row.name = reinterpret_cast<const char*>(image.data() + kNamePlace + 1);
    row.master = TakeInt(image.data() + kMasterPlace);
    return row;
}

// --- opening

void TArrayDataSet::InternalInitFieldDefs() {
    FieldDefs().Clear();
    FieldDefs().Add("ID", ftInteger, 0, true);
    FieldDefs().Add("NAME", ftString, kNameRoom);
    FieldDefs().Add("MASTER", ftInteger);
}

void TArrayDataSet::InternalOpen() {
    FieldDefs().SetUpdated(false);
    FieldDefs().Update();
    if (DefaultFields()) CreateFields();
    BindFields(true);
    recordSize_ = kRecordSize;
    // Indexed by field number, which starts at 1 and follows the order of the definitions, so
    // entry 0 is only a filler.
    fieldOffsets_ = {-1, kIdPlace, kNamePlace, kMasterPlace};
    // A size chosen before opening is kept.
    if (BookmarkSize() == 0) SetBookmarkSize(sizeof(uint32_t));
    oldRecord_.assign(kRecordSize, 0);
    position_ = -1;
    open_ = true;
    // Set before the first read, so that the window fills with the current master's rows only.
    FollowMaster();
}

void TArrayDataSet::InternalClose() {
    BindFields(false);
    if (DefaultFields()) DestroyFields();
    open_ = false;
}

TRecordBuffer TArrayDataSet::AllocRecordBuffer() {
    // Record, calculated fields, info and bookmark lie in this order. The closing parentheses zero
    // the memory, so every field of a new buffer starts as null.
    return new uint8_t[static_cast<std::size_t>(recordSize_ + CalcFieldsSize() + kInfoSize +
                                                BookmarkSize())]();
}

void TArrayDataSet::FreeRecordBuffer(TRecordBuffer& buffer) {
    delete[] buffer;
    buffer = nullptr;
}

// --- the cursor

bool TArrayDataSet::Shown(int32_t index) const {
    return !range_ || range_(Decode(rows_[static_cast<std::size_t>(index)].image));
}

// Moves one shown row in the given direction, which must be 1 or -1. With rows 1 and 3 shown out
// of 0 to 3, a step forward from 1 gives 3 and the next gives 4, the end. The clamp keeps repeated
// steps at an end from running further out.
int32_t TArrayDataSet::Step(int32_t from, int32_t direction) const {
    const auto end = static_cast<int32_t>(rows_.size());
    int32_t at = std::clamp(from + direction, -1, end);
    while (at >= 0 && at < end && !Shown(at)) at += direction;
    return at;
}

TGetResult TArrayDataSet::GetRecord(TRecordBuffer buffer, TGetMode mode, bool) {
    if (mode == TGetMode::gmNext) position_ = Step(position_, 1);
    if (mode == TGetMode::gmPrior) position_ = Step(position_, -1);
    if (position_ < 0) return TGetResult::grBOF;
    if (position_ >= static_cast<int32_t>(rows_.size())) return TGetResult::grEOF;
    // With gmCurrent the cursor has not moved, so it may stand on a row that the range now hides.
    if (!Shown(position_)) return TGetResult::grError;
    const Stored& row = rows_[static_cast<std::size_t>(position_)];
    std::memcpy(buffer, row.image.data(), row.image.size());
    const int32_t recNo = position_ + 1;
    std::memcpy(Info(buffer), &recNo, sizeof recNo);
    SetBookmarkFlag(buffer, TBookmarkFlag::bfCurrent);
    // A bookmark longer than the key is padded with zeros, so the bytes of one row's bookmark are
    // the same each time.
    std::vector<uint8_t> bookmark(static_cast<std::size_t>(BookmarkSize()), 0);
    std::memcpy(bookmark.data(), &row.key, sizeof row.key);
    SetBookmarkData(buffer, bookmark.data());
    // Comes last, because calculated fields are worked out from the record bytes, and the record
    // number must be in place too.
    GetCalcFields(buffer);
    return TGetResult::grOK;
}

int32_t TArrayDataSet::GetRecordCount() const {
    int32_t count = 0;
    for (int32_t i = 0; i < static_cast<int32_t>(rows_.size()); ++i) count += Shown(i) ? 1 : 0;
    return count;
}

int32_t TArrayDataSet::GetRecNo() const {
    CheckActive();
    // While fields are being calculated, the record in question is in the calculation buffer, not
    // the active one.
    TRecordBuffer buffer = State() == TDataSetState::dsCalcFields ? CalcBuffer() : ActiveBuffer();
    int32_t index = 0;
    std::memcpy(&index, Info(buffer), sizeof index);
    // The number among the rows shown.
    int32_t recNo = 0;
    // The buffer holds the row's number among all rows. If it is 3 and the second row is hidden,
    // two shown rows are counted and the result is 2.
    for (int32_t i = 0; i < index; ++i) recNo += Shown(i) ? 1 : 0;
    return recNo;
}

TBookmarkFlag TArrayDataSet::GetBookmarkFlag(TRecordBuffer buffer) const {
    return static_cast<TBookmarkFlag>(Info(buffer)[4]);
}

void TArrayDataSet::SetBookmarkFlag(TRecordBuffer buffer, TBookmarkFlag flag) {
    Info(buffer)[4] = static_cast<uint8_t>(flag);
}

void TArrayDataSet::GetBookmarkData(TRecordBuffer buffer, void* data) const {
    std::memcpy(data, Info(buffer) + kInfoSize, static_cast<std::size_t>(BookmarkSize()));
}

void TArrayDataSet::SetBookmarkData(TRecordBuffer buffer, const void* data) {
    std::memcpy(Info(buffer) + kInfoSize, data, static_cast<std::size_t>(BookmarkSize()));
}

void TArrayDataSet::InternalGotoBookmark(const void* bookmark) {
    uint32_t key = 0;
    std::memcpy(&key, bookmark, sizeof key);
    // Looks for the key rather than an index, so the bookmark finds its row after others were
    // inserted or erased. The range is not consulted, and if the row is gone the position stays as
    // it was.
    auto it = std::find_if(rows_.begin(), rows_.end(), [key](const Stored& row) { return row.key == key; });
    if (it == rows_.end()) DatabaseError("Record not found", this);
    position_ = static_cast<int32_t>(it - rows_.begin());
}

void TArrayDataSet::InternalSetToRecord(TRecordBuffer buffer) {
    InternalGotoBookmark(Info(buffer) + kInfoSize);
}

void TArrayDataSet::InternalInitRecord(TRecordBuffer buffer) {
    // Zero flags make every stored field null; the calculated area and the info behind it are not
    // touched.
    std::memset(buffer, 0, static_cast<std::size_t>(recordSize_));
}

void TArrayDataSet::ClearCalcFields(TRecordBuffer buffer) {
    ++calcRuns;
    std::memset(buffer + recordSize_, 0, static_cast<std::size_t>(CalcFieldsSize()));
}

// --- edits

void TArrayDataSet::InternalEdit() {
    // Keeps the record as it was before the edit, for OldValue. The copy ends at the record,
    // without the calculated fields.
    std::memcpy(oldRecord_.data(), ActiveBuffer(), oldRecord_.size());
}

void TArrayDataSet::InternalPost() {
    TDataSet::InternalPost();
    // Each failing post uses up one count and raises before any row changes, so a later attempt
    // can succeed.
    if (failingPosts > 0) {
        --failingPosts;
        DatabaseError("Record locked by another user", this);
    }
    if (State() == TDataSetState::dsEdit) {
        // The cursor must still be on the edited row, as the image goes to position_; a position
        // outside the rows throws.
        auto& image = rows_.at(static_cast<std::size_t>(position_)).image;
        std::memcpy(image.data(), ActiveBuffer(), image.size());
    } else {
        StoreNew(ActiveBuffer(), GetBookmarkFlag(ActiveBuffer()) == TBookmarkFlag::bfEOF);
    }
}

void TArrayDataSet::InternalAddRecord(TRecordBuffer buffer, bool append) {
    StoreNew(buffer, append);
}

void TArrayDataSet::StoreNew(const uint8_t* image, bool append) {
    const auto end = static_cast<int32_t>(rows_.size());
    // Inserts before the row under the cursor. A position of -1 becomes 0, and one past the end
    // adds the row last.
    const int32_t at = append ? end : std::clamp(position_, 0, end);
    // Only the record part of the buffer is stored; the rest is made again on each read.
    rows_.insert(rows_.begin() + at, {nextKey_++, std::vector<uint8_t>(image, image + recordSize_)});
    position_ = at;
}

void TArrayDataSet::InternalDelete() {
    // The position is kept and so falls on the following row, or on the end if the last row went.
    // The cursor must be on a row.
    rows_.erase(rows_.begin() + position_);
}

// --- field values

uint8_t* TArrayDataSet::StateBuffer() const {
    switch (State()) {
        case TDataSetState::dsCalcFields:
            return CalcBuffer();
        case TDataSetState::dsOldValue:
            return const_cast<uint8_t*>(oldRecord_.data());
        case TDataSetState::dsEdit:
        case TDataSetState::dsInsert:
        case TDataSetState::dsNewValue:
            return ActiveBuffer();
        case TDataSetState::dsBrowse:
            return IsEmpty() ? nullptr : ActiveBuffer();
        default:
            return nullptr;
    }
}

uint8_t* TArrayDataSet::FieldPlace(uint8_t* buffer, const TField& field) const {
    // Fields without a positive number are not in the row; they live in the area behind the
    // record, at their own offset.
    if (field.FieldNo() < 1) return buffer + recordSize_ + field.Offset();
    return buffer + fieldOffsets_.at(static_cast<std::size_t>(field.FieldNo()));
}

bool TArrayDataSet::GetFieldData(const TField& field, void* buffer) {
    uint8_t* record = StateBuffer();
    if (record == nullptr || field.IsBlob()) return false;
    // The old record was copied without the calculated area, so there is nothing to read there.
    if (field.FieldNo() < 1 && State() == TDataSetState::dsOldValue) return false;
    const uint8_t* place = FieldPlace(record, field);
    if (place[0] == 0) return false;
    // Callers that only want to know whether the field is null pass no buffer.
    if (buffer != nullptr) std::memcpy(buffer, place + 1, static_cast<std::size_t>(field.DataSize()));
    return true;
}

void TArrayDataSet::SetFieldData(TField& field, const void* buffer) {
    const TDataSetState state = State();
    if (state != TDataSetState::dsEdit && state != TDataSetState::dsInsert &&
        state != TDataSetState::dsCalcFields && state != TDataSetState::dsNewValue)
        DatabaseError("Dataset not in edit or insert mode", this);
    if (field.FieldNo() >= 1) {
        // A calculation may fill calculated fields but not change the stored ones.
        if (state == TDataSetState::dsCalcFields) DatabaseError("Dataset not in edit or insert mode", this);
        if (field.ReadOnly()) DatabaseErrorFmt("Field '%s' cannot be modified", {field.DisplayName()}, this);
        // Runs before the buffer is touched, so a value refused by an exception leaves the old one
        // in place.
        field.Validate(buffer);
    }
    uint8_t* place = FieldPlace(StateBuffer(), field);
    place[0] = buffer != nullptr ? 1 : 0;
    // Clears the whole field first, so a null leaves no bytes of the previous value behind its
    // flag.
    std::memset(place + 1, 0, static_cast<std::size_t>(field.DataSize()));
    if (buffer != nullptr) std::memcpy(place + 1, buffer, static_cast<std::size_t>(field.DataSize()));
    if (state != TDataSetState::dsCalcFields && state != TDataSetState::dsNewValue)
        DataEvent(TDataEvent::deFieldChange, &field);
}

std::unique_ptr<TStream> TArrayDataSet::CreateBlobStream(TField& field, TBlobStreamMode) {
    DatabaseErrorFmt("Field '%s' is not a BLOB field", {field.DisplayName()}, this);
}

void TArrayDataSet::SetStateFieldValue(TDataSetState state, TField& field, const Variant& value) {
    // An attempt to change the old record raises an error here; other states go to the base class.
    if (state == TDataSetState::dsOldValue)
        DatabaseErrorFmt("Field '%s' cannot be modified", {field.DisplayName()}, this);
    TDataSet::SetStateFieldValue(state, field, value);
}

}  // namespace dataset::testing
