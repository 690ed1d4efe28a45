/*
 * Counts up one process-wide atomic, so concurrent callers get different stamps, from 1.
 */
#include "engine/foundation/core/change_stamp.h"

#include <atomic>

namespace zeltra {

uint64_t NewChangeStamp() {
    static std::atomic<uint64_t> last{0};
    return last.fetch_add(1, std::memory_order_relaxed) + 1;
}

}  // namespace zeltra
