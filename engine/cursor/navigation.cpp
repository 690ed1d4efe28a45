// Moving a local cursor through its table: the cracks before the first and
// after the last record, record numbers, single steps, blocks of records,
// bookmarks and another cursor's record. The order is the active index's
// (through the storage layer's leaf steps, or the filter key list while the
// few visible records have one) or physical order, where a bitmap holds
// exactly the record slots in use.
//
// Every operation starts with the change check and ends with the read
// unlock, also when it fails. A position whose record another writer removed
// is found again by its key (index order: the cursor then stands on the key
// that followed it, and the next step forward counts as made) or stays at
// its slot number (physical order), so that a walk in either direction
// neither repeats nor skips a record that existed throughout it. Every loop that moves on from records that
// stopped qualifying is bounded and ends in the engine's read-lock error.
#include <algorithm>
#include <cstring>
#include <limits>
#include <span>
#include <string>
#include <utility>

#include "engine/cursor/data_cursor.h"
#include "engine/foundation/core/engine_error.h"
#include "engine/foundation/core/request_codes.h"
#include "engine/foundation/files/reached_runs.h"
#include "engine/storage/files/record.h"
#include "engine/storage/files/record_image.h"
#include "engine/storage/tables/data_session.h"
#include "engine/storage/tables/data_table.h"
#include "engine/wire/message_writer.h"
#include "platform/rtl/endian.h"

namespace zeltra {
namespace {

// Runs one step of a record read. Another kind of failure is reported with
// the step's text in front; an engine error passes with its own code.
template <typename Step>
void RunStep(const char* text, Step&& step) {
    try {
        step();
    } catch (const EZELTRAEngineError&) {
        throw;
    } catch (const std::exception& error) {
        throw rtl::Exception(std::string(text) + error.what());
    }
}

// Whether the record a move has just read by its slot qualifies. Only a
// move in physical order reads so, and only a slot the visible records'
// bitmap holds: the bitmap need not be asked again, the record only whether
// another writer deleted it meanwhile.
bool SlotReadQualifies(std::span<const uint8_t> record) {
    return !TRecord::IsDeletedStatus(record[0]);
}

// Names the slot a read is for while the read lasts, however it ends.
class TSlotReadScope {
public:
    TSlotReadScope(int32_t& slot, int32_t recordNo) : slot_(slot), left_(std::exchange(slot, recordNo)) {}
    ~TSlotReadScope() { slot_ = left_; }
    TSlotReadScope(const TSlotReadScope&) = delete;
    TSlotReadScope& operator=(const TSlotReadScope&) = delete;

private:
    int32_t& slot_;
    int32_t left_;
};

}  // namespace

template <typename Operation>
auto TDataCursor::RunRead(bool changeCheck, Operation&& operation) {
    // A cursor whose open failed has no table to read.
    CheckOpen();
    // Only the steps of this operation set a direction to read ahead in.
    walkDirection_ = TReadDirection::None;
    const auto end = [&] {
        walkDirection_ = TReadDirection::None;
        ReadUnlockTable();
    };
    try {
        if (changeCheck) CheckForChangeDetection();
        if constexpr (std::is_void_v<decltype(operation())>) {
            operation();
            end();
        } else {
            auto result = operation();
            end();
            return result;
        }
    } catch (...) {
        end();
        throw;
    }
}

int32_t TDataCursor::GetRecordReadAhead(int32_t maxCount, TReadDirection direction) {
    const bool forward = direction != TReadDirection::Backward;
    if (ActiveIndex() != kPhysicalOrder) return CountConsecutiveRecordsAhead(maxCount, forward);
    const int32_t from = slotBeingRead_ != 0 ? slotBeingRead_ : GetCurrentRecordNo();
    return FilterBitmap().ReadAheadSpan(from, maxCount, forward);
}

int32_t TDataCursor::NextReachedRecord(int32_t recordNo, int32_t last) {
    // Without a filter an index walk reaches every record of its read-ahead,
    // which counts records of consecutive entries.
    if (!Filtered()) return recordNo;
    // Asked for every record a window takes in: in physical order, or under
    // a wide filter, the record asked about is mostly the one reached.
    const TRecordsBitmap& visible = FilterBitmap();
    return visible.IsSet(recordNo) ? recordNo : visible.FirstSetBetween(recordNo, last);
}

TReachedRun TDataCursor::NextReachedRun(int32_t recordNo, int32_t last) {
    // A window's units are taken by runs: without a filter every record up to Last is one.
    if (!Filtered()) return {recordNo, last};
    return SetRunFrom(FilterBitmap(), recordNo, last);
}

void TDataCursor::GetRecordsAhead(int32_t maxCount, std::vector<int32_t>& recordNos) {
    if (ActiveIndex() == kPhysicalOrder || CurrentEntry() == 0 || walkDirection_ == TReadDirection::None) {
        recordNos.clear();
        return;
    }
    CollectRecordsAheadOfPosition(walkDirection_ == TReadDirection::Forward, maxCount, recordNos);
}

// ---- Positions --------------------------------------------------------------------------------

bool TDataCursor::ReadSlot(int32_t recordNo, bool readAhead) {
    // A slot past the table's end reads as nothing; the caller's read then finds it out.
    const bool inTable = recordNo <= table_->GetRecordSlotCount();
    const TSlotReadScope reading(slotBeingRead_, recordNo);
    ReadRecordByNumber(recordNo, readAhead);
    return inTable;
}

bool TDataCursor::FirstPosition() {
    betweenKeys_ = false;
    walkDirection_ = TReadDirection::Forward;
    // Known empty: a bitmap of the whole table is not searched through.
    if (GetRecordCount() == 0) {
        ClearPosition();
        return false;
    }
    if (ActiveIndex() != kPhysicalOrder) {
        if (!MoveInFilterKeyList(TKeyListMove::First, 0)) GotoFirstIndexPosition();
        return false;
    }
    int32_t recordNo = 0;
    // The one record a join's lookup lets through has none ahead to read
    // with it: the window around it is not worked out.
    if (FilterBitmap().FindNext(recordNo, 1)) return ReadSlot(recordNo, GetRecordCount() > 1);
    ClearPosition();
    return false;
}

bool TDataCursor::LastPosition() {
    betweenKeys_ = false;
    walkDirection_ = TReadDirection::Backward;
    if (GetRecordCount() == 0) {
        ClearPosition();
        return false;
    }
    if (ActiveIndex() != kPhysicalOrder) {
        if (!MoveInFilterKeyList(TKeyListMove::Last, 0)) GotoLastIndexPosition();
        return false;
    }
    int32_t recordNo = FilterBitmap().Size() + 1;
    if (FilterBitmap().FindPrior(recordNo, 1)) return ReadSlot(recordNo, false);
    ClearPosition();
    return false;
}

bool TDataCursor::Skip(int32_t count) {
    if (count == 0) return false;
    walkDirection_ = count > 0 ? TReadDirection::Forward : TReadDirection::Backward;
    const int32_t visible = GetRecordCount();
    if (visible == 0) {
        ClearPosition();
        return false;
    }
    if (ActiveIndex() != kPhysicalOrder) {
        if (std::exchange(betweenKeys_, false) && count > 0) --count;
        // The filter key list serves only under a filter: a walk without one is not sent there.
        if (count != 0 && !(FiltersActive() && MoveInFilterKeyList(TKeyListMove::Step, count)))
            SkipIndexKeys(count);
        return false;
    }
    const bool forward = count > 0;
    const bool bof = Bof();
    const bool eof = Eof();
    int32_t recordNo = GetCurrentRecordNo();
    // Standing on the one visible record, there is none to step to: a join's
    // lookup steps past its match so, and the bitmap is not searched to its end.
    const TRecordsBitmap& slots = FilterBitmap();
    const bool alone = visible == 1 && slots.IsSet(recordNo);
    const bool moved =
        !alone && (forward ? slots.FindNext(recordNo, count) : slots.FindPrior(recordNo, -count));
    if (!moved) {
        SetCrack(!forward, forward);
        return false;
    }
    const bool read = ReadSlot(recordNo, forward);
    SetCrack(bof, eof);
    return read;
}

bool TDataCursor::CurrentRecordQualifies() const {
    const std::span<const uint8_t> record = RecordBuffer();
    if (TRecord::IsDeletedStatus(record[0])) return false;
    if (ActiveIndex() == kPhysicalOrder) return FilterBitmap().IsSet(GetCurrentRecordNo());
    // The slot may hold another record by now: its key must be the entry's.
    if (CurrentEntry() == 0) return true;
    return CurrentRecordMatchesKey(GetCurrentKey(), GetKeyLength());
}

bool TDataCursor::EntryLeadsToRecordRead(const TRecordReadStamp& since) const {
    // A slot holds another record than its entry says only after a write
    // came between the two, or one stopped part-way. In a table the cursor
    // made (or emptied) and holds alone, every write is its own and
    // completed; none came since the entry was taken while the counts stay.
    return consistentUnderRollbacks_ == since.Rollbacks && !Eof() && RecordReadStamp() == since;
}

bool TDataCursor::TakeCachedRecord() {
    // A read finds a cached unit without a lock or a look at the disk: the
    // bytes are the buffer's, whether asked for or looked at. Only its place
    // in the recently-used order and the request count stay as they were.
    const int32_t recordNo = GetCurrentRecordNo();
    if (recordNo < 1 || recordNo > table_->GetRecordSlotCount()) return false;
    const TBuffer* cached = table_->DataFile().PeekCached(recordNo);
    if (cached == nullptr) return false;
    TakeRecordImage(recordNo, {cached->Data(), static_cast<std::size_t>(cached->Size())});
    return true;
}

TDataCursor::TRecordReadStamp TDataCursor::RecordReadStamp() const {
    return {.Data = table_->DataFile().GetChangeCount(), .Rollbacks = table_->RollbackCount()};
}

bool TDataCursor::HoldsCurrentRecord() const {
    // The image names the slot it was read from; every write moves the
    // counts on, so an image read since under other counts fails too.
    const std::span<const uint8_t> record = RecordBuffer();
    const int32_t recordNo = GetCurrentRecordNo();
    return !TRecord::IsDeletedStatus(record[0]) && RecordLink(record) == recordNo && recordReadUnder_ &&
           *recordReadUnder_ == RecordReadStamp() && !hasComputedFields_ &&
           table_->DataFile().IsCached(recordNo);
}

void TDataCursor::SettleOnQualifyingRecord(bool forward, bool readAhead) {
    bool direction = forward;
    bool turned = false;
    for (int32_t steps = 0; GetCurrentRecordNo() != 0; ++steps) {
        if (CurrentRecordQualifies()) {
            // Turned back at the end: the crack of the way travelled stays.
            if (turned) SetCrack(!forward, forward);
            return;
        }
        if (steps == kMaxDescentRestarts) RaiseTableError(ZELTRA_READLOCK);
        const int32_t before = GetCurrentRecordNo();
        if (ActiveIndex() == kPhysicalOrder) SetFilterBitmapRecord(before, false);
        bool read = Skip(direction ? 1 : -1);
        if (GetCurrentRecordNo() == before || (direction ? Eof() : Bof())) {
            if (turned) break;
            turned = true;
            direction = !direction;
            read = Skip(direction ? 1 : -1);
            if (GetCurrentRecordNo() == before) break;
        }
        if (!read) RefreshCurrentRecord(readAhead);
    }
    ClearPosition();
}

void TDataCursor::ReadAndVerify(bool forward, bool readAhead, bool read) {
    if (GetCurrentRecordNo() == 0) {
        SetCrack(true, true);
        return;
    }
    if (!read) RefreshCurrentRecord(readAhead);
    // Mostly the record stood on qualifies: then there is nothing to settle.
    // A read that found the table changed may have lost the position.
    if (read ? SlotReadQualifies(RecordBuffer()) : GetCurrentRecordNo() != 0 && CurrentRecordQualifies())
        return;
    SettleOnQualifyingRecord(forward, readAhead);
}

void TDataCursor::ResyncAfterChange() {
    // In physical order the slot number is the position: stepping from it
    // finds the neighbours whether or not its record is still there.
    if (GetCurrentRecordNo() == 0 || ActiveIndex() == kPhysicalOrder) return;
    const bool bof = Bof();
    const bool eof = Eof();
    TKeyBuffer key;
    BuildKey(RecordBuffer().data(), key.data());
    const bool found = SeekKey(key.data(), true, false);
    // The record went: the cursor stands on the key that followed it, and a
    // step forward counts as made.
    betweenKeys_ = !found && GetCurrentRecordNo() != 0 && !Eof();
    if (GetCurrentRecordNo() != 0) RefreshCurrentRecord(false);
    if (bof || eof) SetCrack(bof, eof);
}

// ---- Begin, end, record numbers -----------------------------------------------------------------

void TDataCursor::SetToBegin() {
    PositionAtBegin(true);
}

void TDataCursor::PositionAtBegin(bool readAhead) {
    if (IsRemote()) return RequestPosition(REQUEST_SETTOBEGIN);
    RunRead(true, [&] {
        ReadAndVerify(true, readAhead, FirstPosition());
        if (!Skip(-1) && GetCurrentRecordNo() != 0) RefreshCurrentRecord(readAhead);
        // Before the first record; an empty table leaves both cracks.
        SetCrack(true, GetRecordCount() == 0);
    });
}

void TDataCursor::SetToEnd() {
    if (IsRemote()) return RequestPosition(REQUEST_SETTOEND);
    RunRead(true, [&] {
        ReadAndVerify(false, true, LastPosition());
        if (!Skip(1) && GetCurrentRecordNo() != 0) RefreshCurrentRecord(true);
        SetCrack(GetRecordCount() == 0, true);
    });
}

bool TDataCursor::SetToRecordNumber(int32_t recNo) {
    if (IsRemote()) {
        RequestPosition(REQUEST_SETTORECNO,
                        [&](TMessageWriter& request) { request.WriteValue<int32_t>(recNo); });
    } else {
        RunRead(true, [&] {
            betweenKeys_ = false;
            MoveToRecordNumber(recNo);
            ReadAndVerify(true);
        });
    }
    if (Bof() || Eof()) return false;
    return ActiveIndex() == kPhysicalOrder || GetRecordNumber() == recNo;
}

// ---- Single steps -----------------------------------------------------------------------------------

uint16_t TDataCursor::GetNextRecord(uint8_t* buffer) {
    if (IsRemote()) return ReadCachedRecord(REQUEST_GETNEXTRECORD, buffer);
    return RunRead(false, [&]() -> uint16_t {
        // Nobody else writes a table the cursor holds alone, or one whose files
        // are read-only: the change check has only a rollback to find, and
        // without one it would find nothing. A walk's steps ask for it once
        // each, so it is not asked in vain.
        if (!LocksSkipped() || TableChanged())
            RunStep("GetNextRecord exception in CheckForChangeDetection \r\n\r\n",
                    [&] { CheckForChangeDetection(); });
        const TRecordReadStamp stamp = RecordReadStamp();
        // Whether the record the step reaches may go unchecked: the table's
        // own, and an entry the step takes from the index now, unless the
        // cursor stands between keys (its step forward counts as made).
        const bool uncheckedEntry = consistentUnderRollbacks_ == stamp.Rollbacks &&
                                    ActiveIndex() != kPhysicalOrder && (Bof() || !betweenKeys_);
        bool read = false;
        if (Bof())
            RunStep("GetNextRecord exception in GotoFirstIndexPosition \r\n\r\n",
                    [&] { read = FirstPosition(); });
        else
            RunStep("GetNextRecord exception in SkipIndexKeys(1) \r\n\r\n", [&] { read = Skip(1); });
        // A step that read its record stands on one; reading the record
        // leaves the position where it is.
        bool standing = read;
        if (!read)
            RunStep("GetNextRecord exception in RefreshCurrentRecord \r\n\r\n", [&] {
                standing = GetCurrentRecordNo() != 0;
                if (!standing) {
                    SetCrack(true, true);
                    return;
                }
                // A lookup's step past its one match stands on it still.
                if (HoldsCurrentRecord()) return;
                // Where the record needs no key check, its cached unit is taken as a read would copy it.
                if (!(uncheckedEntry && EntryLeadsToRecordRead(stamp) && TakeCachedRecord()))
                    RefreshCurrentRecord(true);
            });
        // Mostly the record stood on qualifies: then there is nothing to settle.
        RunStep("GetNextRecord exception in VerifyCurrentRecord \r\n\r\n", [&] {
            bool qualifies = false;
            if (read) {
                qualifies = SlotReadQualifies(RecordBuffer());
            } else if (standing && uncheckedEntry && EntryLeadsToRecordRead(stamp)) {
                ++keyChecksSpared_;
                qualifies = SlotReadQualifies(RecordBuffer());
            } else {
                qualifies = standing && CurrentRecordQualifies();
            }
            if (!qualifies) SettleOnQualifyingRecord(true);
        });
        if (Eof()) {
            if (buffer != nullptr) std::fill_n(buffer, recordSize_, uint8_t{0});
            return ZELTRA_EOF;
        }
        // Counts that moved during the step leave it open which image was read.
        recordReadUnder_.reset();
        if (RecordReadStamp() == stamp) recordReadUnder_ = stamp;
        if (buffer != nullptr) std::copy_n(RecordBuffer().data(), recordSize_, buffer);
        return 0;
    });
}

uint16_t TDataCursor::GetPriorRecord(uint8_t* buffer) {
    if (IsRemote()) return ReadCachedRecord(REQUEST_GETPRIORRECORD, buffer);
    return RunRead(true, [&]() -> uint16_t {
        const bool read = Eof() ? LastPosition() : Skip(-1);
        ReadAndVerify(false, true, read);
        if (Bof()) {
            if (buffer != nullptr) std::fill_n(buffer, recordSize_, uint8_t{0});
            return ZELTRA_BOF;
        }
        if (buffer != nullptr) std::copy_n(RecordBuffer().data(), recordSize_, buffer);
        return 0;
    });
}

// ---- Record blocks ---------------------------------------------------------------------------------

void TDataCursor::CopyCurrentInto(uint8_t* record, uint8_t* bookmark) const {
    std::copy_n(RecordBuffer().data(), recordSize_, record);
    const std::vector<uint8_t> current = GetBookmark();
    std::copy(current.begin(), current.end(), bookmark);
}

uint16_t TDataCursor::ReadRecordsForward(int32_t& count, uint8_t* records, uint8_t* bookmarks) {
    const int32_t wanted = count;
    const int32_t bookmarkSize = GetKeyLength();
    count = 0;
    for (int32_t slot = 0; slot < wanted; ++slot) {
        bool read = false;
        if (Bof())
            read = FirstPosition();
        else if (!Eof())
            read = Skip(1);
        ReadAndVerify(true, true, read);
        if (Eof()) {
            std::fill_n(records + slot * recordSize_, recordSize_, uint8_t{0});
            std::fill_n(bookmarks + slot * bookmarkSize, bookmarkSize, uint8_t{0});
            return ZELTRA_EOF;
        }
        CopyCurrentInto(records + slot * recordSize_, bookmarks + slot * bookmarkSize);
        ++count;
    }
    return 0;
}

uint16_t TDataCursor::ReadRecordsBackward(int32_t& count, uint8_t* records, uint8_t* bookmarks) {
    const int32_t wanted = count;
    const int32_t bookmarkSize = GetKeyLength();
    uint16_t result = 0;
    count = 0;
    for (int32_t slot = wanted - 1; slot >= 0; --slot) {
        bool read = false;
        if (Eof())
            read = LastPosition();
        else if (!Bof())
            read = Skip(-1);
        ReadAndVerify(false, true, read);
        if (Bof()) {
            result = ZELTRA_BOF;
            break;
        }
        CopyCurrentInto(records + slot * recordSize_, bookmarks + slot * bookmarkSize);
        ++count;
    }
    // The records found go to the front, in ascending order.
    const int32_t first = wanted - count;
    std::copy_n(records + first * recordSize_, count * recordSize_, records);
    std::copy_n(bookmarks + first * bookmarkSize, count * bookmarkSize, bookmarks);
    return result;
}

uint16_t TDataCursor::ReadFirstRecordBlock(int32_t& count, uint8_t* records, uint8_t* bookmarks) {
    if (IsRemote())
        return RequestRecordBlock(REQUEST_READFIRSTRECORDBLOCK, nullptr, count, records, bookmarks);
    return RunRead(true, [&] {
        FirstPosition();
        Skip(-1);
        return ReadRecordsForward(count, records, bookmarks);
    });
}

uint16_t TDataCursor::ReadNextRecordBlock(int32_t& count, uint8_t* records, uint8_t* bookmarks) {
    if (IsRemote())
        return RequestRecordBlock(REQUEST_READNEXTRECORDBLOCK, nullptr, count, records, bookmarks);
    return RunRead(true, [&] { return ReadRecordsForward(count, records, bookmarks); });
}

uint16_t TDataCursor::ReadPriorRecordBlock(int32_t& count, uint8_t* records, uint8_t* bookmarks) {
    if (IsRemote())
        return RequestRecordBlock(REQUEST_READPRIORRECORDBLOCK, nullptr, count, records, bookmarks);
    return RunRead(true, [&] { return ReadRecordsBackward(count, records, bookmarks); });
}

uint16_t TDataCursor::ReadLastRecordBlock(int32_t& count, uint8_t* records, uint8_t* bookmarks) {
    if (IsRemote())
        return RequestRecordBlock(REQUEST_READLASTRECORDBLOCK, nullptr, count, records, bookmarks);
    return RunRead(true, [&] {
        LastPosition();
        Skip(1);
        return ReadRecordsBackward(count, records, bookmarks);
    });
}

uint16_t TDataCursor::ReadAbsoluteRecordBlock(int32_t recNo, int32_t& count, uint8_t* records,
                                              uint8_t* bookmarks) {
    if (IsRemote()) {
        return RequestRecordBlock(
            REQUEST_READABSOLUTERECORDBLOCK,
            [&](TMessageWriter& request) { request.WriteValue<int32_t>(recNo); }, count, records, bookmarks);
    }
    return RunRead(true, [&] {
        betweenKeys_ = false;
        const int32_t visible = GetRecordCount();
        if (recNo <= 1) {
            FirstPosition();
            Skip(-1);
        } else if (ResultCursor && SourceCursor) {
            // Counted from the nearer end rather than through record numbers.
            if (recNo > visible / 2) {
                LastPosition();
                Skip(recNo - 1 - visible);
            } else {
                FirstPosition();
                Skip(recNo - 2);
            }
            ReadAndVerify(true);
        } else {
            // On the record before it, so the block's first step reaches RecNo.
            MoveToRecordNumber(recNo - 1);
            ReadAndVerify(true);
        }
        return ReadRecordsForward(count, records, bookmarks);
    });
}

uint16_t TDataCursor::ReadBookmarkRecordBlock(int32_t offset, const uint8_t* bookmark, uint8_t* records,
                                              uint8_t* bookmarks, int32_t& count, bool restoreBookmark) {
    if (IsRemote()) {
        return RequestRecordBlock(
            REQUEST_READBOOKMARKRECORDBLOCK,
            [&](TMessageWriter& request) {
                request.WriteValue<int32_t>(offset);
                request.WriteParam(
                    std::span<const uint8_t>(bookmark, static_cast<std::size_t>(GetKeyLength())));
                request.WriteBool(restoreBookmark);
            },
            count, records, bookmarks);
    }
    if (!SetToBookmark(bookmark, false, true)) {
        count = 0;
        return ZELTRA_EOF;
    }
    const uint16_t result = RunRead(true, [&] {
        // A skip goes back at most 2^31-1 records, which is past the first record as much as any offset.
        Skip(std::max(offset, 1 - std::numeric_limits<int32_t>::max()) - 1);
        SetCrack(Bof(), false);
        return ReadRecordsForward(count, records, bookmarks);
    });
    if (restoreBookmark) SetToBookmark(bookmark, true, true);
    return result;
}

void TDataCursor::RefreshRecordBlock(int32_t count, uint8_t* records, uint8_t* bookmarks) {
    if (IsRemote()) return RequestRefreshRecordBlock(count, records, bookmarks);
    if (!GetSession().StrictChangeDetection()) Refresh();
    const int32_t bookmarkSize = GetKeyLength();
    for (int32_t slot = 0; slot < count; ++slot) {
        uint8_t* record = records + slot * recordSize_;
        uint8_t* bookmark = bookmarks + slot * bookmarkSize;
        if (SetToBookmark(bookmark, false, false)) {
            CopyCurrentInto(record, bookmark);
            record[0] = TRecord::kActive;
        } else {
            std::fill_n(record, recordSize_, uint8_t{0});
            record[0] = TRecord::kDeleted;
            rtl::StoreLE<int32_t>(record + 1, ZELTRA_KEYORRECDELETED);
        }
    }
}

// ---- Bookmarks ----------------------------------------------------------------------------------------

std::vector<uint8_t> TDataCursor::GetBookmark() const {
    std::vector<uint8_t> bookmark(static_cast<std::size_t>(GetKeyLength()), 0);
    GetBookmark(bookmark.data());
    return bookmark;
}

void TDataCursor::GetBookmark(uint8_t* dest) const {
    if (const TServedPosition* served = ServedPosition(); served != nullptr) {
        // As the server gave it: the key, or the record number in physical order.
        const std::size_t length = static_cast<std::size_t>(GetKeyLength());
        std::fill_n(dest, length, uint8_t{0});
        std::copy_n(served->Bookmark.begin(), std::min(length, served->Bookmark.size()), dest);
    } else if (ActiveIndex() == kPhysicalOrder) {
        rtl::StoreLE<int32_t>(dest, GetCurrentRecordNo());
    } else if (const uint8_t* key = GetCurrentKey(); key != nullptr) {
        std::copy_n(key, GetKeyLength(), dest);
    } else {
        std::fill_n(dest, GetKeyLength(), uint8_t{0});
    }
}

int TDataCursor::CompareBookmarks(const uint8_t* bookmark1, const uint8_t* bookmark2) const {
    if (ActiveIndex() == kPhysicalOrder)
        return CompareIntegers(rtl::LoadLE<int32_t>(bookmark1), rtl::LoadLE<int32_t>(bookmark2));
    return CompareKeys(bookmark1, bookmark2, GetKeyLength());
}

bool TDataCursor::SetToBookmark(const uint8_t* bookmark, bool keepCrack, bool noChangeCheck) {
    if (IsRemote()) return RequestBookmark(bookmark, keepCrack, noChangeCheck);
    return RunRead(!noChangeCheck, [&] {
        if (ActiveIndex() == kPhysicalOrder) {
            const bool bof = Bof();
            const bool eof = Eof();
            const int32_t slots = table_->GetRecordSlotCount();
            if (slots == 0 || GetRecordCount() == 0) {
                ClearPosition();
                return keepCrack;
            }
            ReadRecordByNumber(std::clamp(rtl::LoadLE<int32_t>(bookmark), 1, slots));
            SettleOnQualifyingRecord(true);
            if (keepCrack && (bof || eof)) SetCrack(bof, eof);
        } else {
            betweenKeys_ = false;
            SeekKey(bookmark, true, keepCrack);
            if (GetCurrentRecordNo() != 0) {
                RefreshCurrentRecord(true);
                const bool bof = Bof();
                const bool eof = Eof();
                SettleOnQualifyingRecord(true);
                if (keepCrack && (bof || eof)) SetCrack(bof, eof);
            }
        }
        if (keepCrack) return true;
        const std::vector<uint8_t> reached = GetBookmark();
        return !Bof() && !Eof() && CompareBookmarks(reached.data(), bookmark) == 0;
    });
}

void TDataCursor::SetToCursor(const TDataCursor& source) {
    if (IsRemote()) return RequestSetToCursor(source);
    RunRead(true, [&] {
        TKeyBuffer key;
        BuildKey(source.RecordBuffer().data(), key.data());
        betweenKeys_ = false;
        const bool found = SeekKey(key.data(), false, false);
        if (GetCurrentRecordNo() != 0) ReadAndVerify(true);
        if (!found || !CurrentRecordMatchesKey(key.data(), GetKeyLength()))
            RaiseTableError(ZELTRA_RECNOTFOUND);
    });
}

}  // namespace zeltra
