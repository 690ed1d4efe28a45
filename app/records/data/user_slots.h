#pragma once
// Each running copy of the program holds one semaphore slot (1 to 1024) of
// table Employee for its lifetime, so that a copy can count the others: a
// slot another copy holds refuses to lock. The engine drops the slots of a
// copy that ends abnormally together with its session.
//
// Probing a slot must answer at once: the session's lock retry count and
// wait time are 0 while it runs and are given back on every way out.
#include <cstdint>

namespace zeltra {
class TZELTRATable;
}

namespace holvane {

// The first slot that locks, held until released; 0 when all are taken.
int32_t AcquireUserSlot(zeltra::TZELTRATable& employees);
void ReleaseUserSlot(zeltra::TZELTRATable& employees, int32_t slot);
// The slots that refuse to lock: those of the other running copies (and
// this copy's own, once it holds one). The table must be open.
int32_t CountOtherUsers(zeltra::TZELTRATable& employees);

// The same on the main data module's "tblEmps".
int32_t AcquireUserSlot();
void ReleaseUserSlot(int32_t slot);
int32_t CountOtherUsers();

// Whether another program holds the table's semaphore Slot, asked at once:
// the slot is taken and given back when it is free.
bool SemaphoreHeldElsewhere(zeltra::TZELTRATable& table, int32_t slot);

}  // namespace holvane
