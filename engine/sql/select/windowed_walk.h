#pragma once
// The driver table's records for a walk of one table in its physical order,
// read ahead in windows that pass the table's cache by, as a filter's scan
// reads them, rather than each through the cache: a table larger than its
// cache would have every unit it reads cached, and another dropped, for no
// read after the walk's.
//
// Invariants:
// - a window is read as a step reads: the change check first, under the
//   table's read lock; a slot whose record another writer deleted leaves
//   the visible ones, as a step's settling takes it out;
// - a window takes no more slots than the walk's read-lock batch has steps
//   left (the file may keep what its read found past them, trusted as its
//   cached units are), and what it took is used only under the hold it was read under
//   and while nothing wrote the table since: once the locks were given back
//   (a batch's end, a progress report) another process may have written,
//   and the walk reads again from the record it stands on;
// - each record taken leaves the cursor on it as GetNextRecord would: its
//   number, its image with the calculated fields, no crack; the end of the
//   visible records is the cursor's own step.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace zeltra {

class TReadLockHold;
class TSourceTable;

class TWindowedWalk {
public:
    // The driver's forward steps take their records from here while the object lives.
    TWindowedWalk(TSourceTable& driver, const TReadLockHold& hold);
    ~TWindowedWalk();
    TWindowedWalk(const TWindowedWalk&) = delete;
    TWindowedWalk& operator=(const TWindowedWalk&) = delete;

    // Before the first record, as SetToBegin leaves the cursor for the step
    // after it: the first window's read makes the change check and reads
    // the first record, so the cursor reads none of its own for the position.
    void StandBeforeFirst();
    // The cursor's next record into Buffer, as its GetNextRecord gives it: 0, or ZELTRA_EOF.
    uint16_t Next(uint8_t* buffer);

private:
    // The window of visible records after the cursor's position; False,
    // nothing read, when none follows. A window of deleted records only
    // leaves none to take.
    bool ReadWindow();

    TSourceTable& driver_;
    const TReadLockHold& hold_;
    std::vector<int32_t> recordNos_;
    std::vector<uint8_t> images_;  // the cursor's RecordSize bytes for each record
    std::size_t next_ = 0;         // the record to take next
    uint32_t readUnderHold_ = 0;   // the hold's give-backs when the window was read
};

}  // namespace zeltra
