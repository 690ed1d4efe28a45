#pragma once
// Slot 31's key layout for the life of the scope. The cursor's own active
// index comes back afterwards exactly as it was; its position and range are
// never touched, since word keys are inserted, deleted and found without
// positioning the cursor.
#include <memory>
#include <utility>

#include "engine/storage/storage_cursor.h"

namespace zeltra {

class TStorageCursor::TTextIndexScope {
public:
    explicit TTextIndexScope(TStorageCursor& cursor) : cursor_(cursor) {
        if (cursor.layout_.IndexNo == kTextIndexSlot) return;
        TIndexKeyLayout text = cursor.KeyLayoutOf(kTextIndexSlot);
        saved_ = std::make_unique<TIndexKeyLayout>(std::exchange(cursor.layout_, text));
    }
    ~TTextIndexScope() {
        if (saved_) cursor_.layout_ = *saved_;
    }
    TTextIndexScope(const TTextIndexScope&) = delete;
    TTextIndexScope& operator=(const TTextIndexScope&) = delete;

private:
    TStorageCursor& cursor_;
    std::unique_ptr<TIndexKeyLayout> saved_;
};

}  // namespace zeltra
