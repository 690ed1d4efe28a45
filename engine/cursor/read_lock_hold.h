#pragma once
// Holds the read locks of a walk's tables across a batch of its reads: each
// read that would lock, re-read the headers and unlock reuses the lock of
// its batch. Another process cannot change a table while the lock is held,
// so a change it makes waits for the end of the batch and is seen by the
// first read after it, exactly as between two single reads.
//
// Only for a walk that writes nothing to its tables and takes no other
// shared table's lock meanwhile. A reader holding one table while waiting
// for another could wait on a writer that waits for it: one table's lock is
// taken by the first read that needs it, but the locks of several are all
// taken at the start of a batch, each at its first try, and a batch that
// cannot have them all holds none (its reads lock one by one, as without a
// hold). No read of a batch then waits for a lock while holding another.
#include <cstdint>
#include <exception>
#include <utility>
#include <vector>

#include "engine/cursor/data_cursor.h"

namespace zeltra {

class TReadLockHold {
public:
    TReadLockHold(std::vector<TDataCursor*> cursors, int32_t batch)
        : cursors_(std::move(cursors)), batch_(batch), errorsInFlight_(std::uncaught_exceptions()) {
        Hold();
    }
    // A failed release is raised unless an error is already on its way.
    ~TReadLockHold() noexcept(false) { GiveBack(std::uncaught_exceptions() == errorsInFlight_); }
    TReadLockHold(const TReadLockHold&) = delete;
    TReadLockHold& operator=(const TReadLockHold&) = delete;

    // After each record of the walk: the locks go back at the end of every batch, and the next batch holds
    // them.
    void Step() {
        // Counted down rather than divided: a walk steps for every record.
        if (--untilBatchEnd_ > 0) return;
        untilBatchEnd_ = batch_;
        GiveBack(true);
        Hold();
    }
    // Gives the locks back now, before anything outside the walk runs. One table's next read takes its
    // lock again; several are held again from the next batch on: taking them all at once after every
    // report would cost more than the reads between two reports.
    void Release() {
        GiveBack(true);
        if (cursors_.size() == 1) Hold();
    }
    // The walk's steps left before its batch ends, 1 at the least.
    int32_t LeftInBatch() const { return untilBatchEnd_; }
    // How often the locks were given back: what a walk read under one hold
    // is as the table stands while this count stays.
    uint32_t GiveBacks() const { return giveBacks_; }

private:
    void Hold() {
        try {
            for (TDataCursor* cursor : cursors_) {
                held_.push_back(cursor);
                cursor->BeginReadLockHold();
                if (cursors_.size() > 1 && !cursor->TryReadLockTable()) return GiveBack(true);
            }
        } catch (...) {
            GiveBack(false);
            throw;
        }
    }
    // Every held lock goes back, also after a release failed; the first failure is raised when asked.
    void GiveBack(bool raise) {
        ++giveBacks_;
        std::exception_ptr failure;
        for (TDataCursor* cursor : held_) {
            cursor->EndReadLockHold();
            try {
                cursor->ReadUnlockTable();
            } catch (...) {
                if (!failure) failure = std::current_exception();
            }
        }
        held_.clear();
        if (failure && raise) std::rethrow_exception(failure);
    }

    const std::vector<TDataCursor*> cursors_;
    const int32_t batch_;
    const int errorsInFlight_;
    std::vector<TDataCursor*> held_;
    int32_t untilBatchEnd_ = batch_;
    uint32_t giveBacks_ = 0;
};

}  // namespace zeltra
