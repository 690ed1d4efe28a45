#pragma once
// Holds a cursor's table read lock across a batch of its reads: the first
// read that needs the lock takes it and re-reads the headers, the rest of the
// batch reuses both, where each read would otherwise lock, re-read and
// unlock. Another process cannot change the table while the lock is held, so
// a change it makes waits for the end of the batch and is seen by the first
// read after it, exactly as between two single reads.
//
// Only for a walk that writes nothing to the table and takes no other shared
// table's lock meanwhile: a reader holding one table while waiting for
// another could wait on a writer that waits for it.
#include <cstdint>

#include "engine/cursor/data_cursor.h"
#include "engine/storage/read_unlock_guard.h"

namespace zeltra {

class TReadLockHold {
public:
    TReadLockHold(TDataCursor& cursor, int32_t batch) : cursor_(cursor), batch_(batch), unlock_(cursor) {
        cursor_.BeginReadLockHold();
    }
    ~TReadLockHold() { cursor_.EndReadLockHold(); }  // then unlock_ gives the lock back
    TReadLockHold(const TReadLockHold&) = delete;
    TReadLockHold& operator=(const TReadLockHold&) = delete;

    // After each record of the walk: the lock goes back at the end of every batch.
    void Step() {
        if (++read_ % batch_ == 0) Release();
    }
    // Gives the lock back now, before anything outside the walk runs; the next read takes it again.
    void Release() {
        cursor_.EndReadLockHold();
        try {
            cursor_.ReadUnlockTable();
        } catch (...) {
            cursor_.BeginReadLockHold();
            throw;
        }
        cursor_.BeginReadLockHold();
    }

private:
    TDataCursor& cursor_;
    const int32_t batch_;
    int32_t read_ = 0;
    TReadUnlockGuard unlock_;
};

}  // namespace zeltra
