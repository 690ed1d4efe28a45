#pragma once
// The run of keys of a cursor's active index that a filter's condition keeps
// its records in: a walk by that index stops past the run instead of stepping
// over every key beyond its last record.
#include <cstdint>

namespace zeltra {

class TExpToken;
class TStorageCursor;

// True when every record the condition (as its filter marked it) lets through
// has its key of the cursor's active index in [Low, High]: some comparison or
// BETWEEN of the index's first field with values, answered from that same
// index, alone or ANDed with other conditions. Low and High hold the active
// index's key length.
bool WalkKeyRun(const TStorageCursor& cursor, const TExpToken& condition, uint8_t* low, uint8_t* high);

// The run of keys of the cursor's active index that one comparison of its
// first field with Value keeps, as the filter's scan of that index takes it.
void ComparisonKeyRun(const TStorageCursor& cursor, uint8_t op, const TExpToken* value,
                      uint32_t partialLength, uint8_t* low, uint8_t* high);

}  // namespace zeltra
