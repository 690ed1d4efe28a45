#pragma once
// Releases the table's read lock a cursor's read took, however the read ends.
#include "engine/storage/storage_cursor.h"

namespace zeltra {

class TReadUnlockGuard {
public:
    explicit TReadUnlockGuard(TStorageCursor& cursor) : cursor_(cursor) {}
    ~TReadUnlockGuard() { cursor_.ReadUnlockTable(); }
    TReadUnlockGuard(const TReadUnlockGuard&) = delete;
    TReadUnlockGuard& operator=(const TReadUnlockGuard&) = delete;

private:
    TStorageCursor& cursor_;
};

}  // namespace zeltra
