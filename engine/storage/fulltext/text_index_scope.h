#pragma once
// Slot 31's key layout for the life of the scope. The cursor's own active
// index comes back afterwards exactly as it was; its position and range are
// never touched, since word keys are inserted, deleted and found without
// positioning the cursor.
#include "engine/storage/storage_cursor.h"

namespace zeltra {

class TStorageCursor::TTextIndexScope : public TKeyLayoutScope {
public:
    explicit TTextIndexScope(TStorageCursor& cursor) : TKeyLayoutScope(cursor, kTextIndexSlot) {}
};

}  // namespace zeltra
