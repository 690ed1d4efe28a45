#pragma once
// Short forms for assertions on the file stack's results.
#include <cstdint>

#include "engine/foundation/files/file_result.h"

namespace zeltra {

// 0 for a success, the engine code of a failure.
template <typename T>
uint16_t Code(const TFileResult<T>& result) {
    return result ? 0 : result.Error().Code;
}

// The value of a success, or fallback for a failure.
template <typename T>
T ValueOr(const TFileResult<T>& result, T fallback) {
    return result ? result.Value() : fallback;
}

}  // namespace zeltra
