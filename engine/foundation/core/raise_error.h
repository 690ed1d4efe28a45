#pragma once
// Raising an engine error without the whole core object: for code whose only
// business with the engine is to report a failure.
#include <cstdint>

#include "engine/foundation/core/engine_error.h"
#include "engine/foundation/core/error_codes.h"

namespace zeltra {

// Raises code through the process's engine core object (GetDataEngine().RaiseError).
[[noreturn]] void RaiseEngineError(uint16_t errorCode, const TErrorContext& context = {});

}  // namespace zeltra
