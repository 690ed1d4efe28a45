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
        // One more error in flight than at the start is the read's own: the
        // release's failure then gives way to it.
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
