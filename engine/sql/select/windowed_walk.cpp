#include "engine/sql/select/windowed_walk.h"

#include <algorithm>
#include <span>

#include "engine/cursor/data_cursor.h"
#include "engine/cursor/read_lock_hold.h"
#include "engine/foundation/core/error_codes.h"
#include "engine/sql/select/source_table.h"
#include "engine/storage/btree/tree_path.h"
#include "engine/storage/files/record.h"
#include "engine/storage/read_unlock_guard.h"
#include "engine/storage/tables/data_table.h"

namespace zeltra {
namespace {

// The cursor as the reader of one window from slot First: its visible
// records, read also past the slots the walk may take under its lock: the
// file keeps them for the next batches, each after its own change check.
class TWindowReader final : public IBufferedFileCursor {
public:
    TWindowReader(TDataCursor& cursor, int32_t first) : cursor_(cursor), first_(first) {}
    bool ReadLockTable() override { return cursor_.ReadLockTable(); }
    int32_t GetRecordReadAhead(int32_t maxCount, TReadDirection) override {
        return cursor_.FilterBitmap().ReadAheadSpan(first_, maxCount, true);
    }
    int32_t GetBlobReadAhead(int32_t maxCount) override { return cursor_.GetBlobReadAhead(maxCount); }
    int32_t NextReachedRecord(int32_t recordNo, int32_t last) override {
        return cursor_.NextReachedRecord(recordNo, last);
    }
    TReachedRun NextReachedRun(int32_t recordNo, int32_t last) override {
        return cursor_.NextReachedRun(recordNo, last);
    }

private:
    TDataCursor& cursor_;
    const int32_t first_;
};

}  // namespace

TWindowedWalk::TWindowedWalk(TSourceTable& driver, const TReadLockHold& hold)
    : driver_(driver), hold_(hold), readUnderHold_(hold.GiveBacks()) {
    driver_.Windows = this;
}

TWindowedWalk::~TWindowedWalk() {
    driver_.Windows = nullptr;
}

void TWindowedWalk::StandBeforeFirst() {
    next_ = recordNos_.size();
    driver_.Cursor->ClearPosition();
}

uint16_t TWindowedWalk::Next(uint8_t* buffer) {
    TDataCursor& cursor = *driver_.Cursor;
    const std::size_t size = cursor.RecordSize();
    for (;;) {
        if (next_ < recordNos_.size() && hold_.GiveBacks() == readUnderHold_ && !cursor.TableChanged()) {
            const std::size_t at = next_++;
            cursor.TakeRecordImage(recordNos_[at],
                                   std::span<const uint8_t>(images_).subspan(at * size, size));
            std::copy_n(cursor.RecordBuffer().data(), size, buffer);
            return 0;
        }
        readUnderHold_ = hold_.GiveBacks();
        // Past the last visible record the cursor's own step stands at the end.
        if (!ReadWindow()) return cursor.GetNextRecord(buffer);
    }
}

bool TWindowedWalk::ReadWindow() {
    TDataCursor& cursor = *driver_.Cursor;
    const std::size_t size = cursor.RecordSize();
    recordNos_.clear();
    images_.clear();
    next_ = 0;
    std::vector<int32_t> deleted;
    cursor.CheckOpen();
    const TReadUnlockGuard unlock(cursor);
    for (int32_t restarts = 0;; ++restarts) {
        // A read that found the table changed moved its counts: the check
        // refreshes the visible records before the window is read again.
        cursor.CheckForChangeDetection();
        int32_t first = cursor.Bof() ? 0 : cursor.GetCurrentRecordNo();
        if (!cursor.FilterBitmap().FindNext(first, 1)) return false;
        TWindowReader reader(cursor, first);
        const auto take = [&](int32_t recordNo, std::span<const uint8_t> image) {
            if (TRecord::IsDeletedStatus(image[0])) {
                deleted.push_back(recordNo);
                return false;
            }
            // As a read copies it: the image, then zeros past it.
            recordNos_.push_back(recordNo);
            const std::size_t at = images_.size();
            images_.resize(at + size, 0);
            std::copy_n(image.begin(), std::min(image.size(), size),
                        images_.begin() + static_cast<std::ptrdiff_t>(at));
            return false;
        };
        if (cursor.Table()->VisitRecords(reader, first, hold_.LeftInBatch(), take) != 0) break;
        if (restarts == kMaxDescentRestarts) cursor.RaiseTableError(ZELTRA_READLOCK);
        recordNos_.clear();
        images_.clear();
        deleted.clear();
    }
    for (const int32_t recordNo : deleted) cursor.SetFilterBitmapRecord(recordNo, false);
    return true;
}

}  // namespace zeltra
