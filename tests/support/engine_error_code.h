#pragma once
// The engine error code an operation raises, 0 when it raises none.
#include <cstdint>
#include <functional>

#include "engine/foundation/core/engine_error.h"

namespace ostest {

inline uint16_t EngineErrorCodeOf(const std::function<void()>& operation) {
    try {
        operation();
    } catch (const zeltra::EZELTRAEngineError& error) {
        return error.ErrorCode;
    }
    return 0;
}

}  // namespace ostest
