#pragma once
// Whether two keys of a cursor's active index are the same key: asked at
// every step of a walk by the checks that the cursor's key is still where it
// left it and that a record slot still holds the entry's record.
#include <cstdint>

namespace zeltra {

class TStorageCursor;

// The cursor's CompareKeys(Key1, Key2, Length) == 0, most often told by the
// bytes alone.
bool KeysEqual(const TStorageCursor& cursor, const uint8_t* key1, const uint8_t* key2, int32_t length);

}  // namespace zeltra
