#pragma once
// Releases the table's read lock a cursor's read took, however the read ends.
// A failed release is raised when the read succeeded; when the read itself
// failed, its error is the one to report and the release's is dropped, so
// that a second error never ends the process.
#include <exception>
#include <stdexcept>

#include "engine/storage/storage_cursor.h"

namespace zeltra {

class TReadUnlockGuard {
public:
    explicit TReadUnlockGuard(TStorageCursor& cursor)
        : cursor_(cursor), errorsInFlight_(std::uncaught_exceptions()) {}
    ~TReadUnlockGuard() noexcept(false) {
        // Errors in flight are counted only when the release failed: a join
        // takes and releases the lock once for each outer row.
        try {
            cursor_.ReadUnlockTable();
        } catch (const std::exception&) {
            if (std::uncaught_exceptions() == errorsInFlight_) throw;
        }
    }
    TReadUnlockGuard(const TReadUnlockGuard&) = delete;
    TReadUnlockGuard& operator=(const TReadUnlockGuard&) = delete;

private:
    TStorageCursor& cursor_;
    const int errorsInFlight_;
};

}  // namespace zeltra
