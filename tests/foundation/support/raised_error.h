#pragma once
// What an engine operation raised: its code and message, code 0 when it returned.
#include <string>

#include "engine/foundation/core/engine_error.h"

namespace zeltra {

struct TRaised {
    uint16_t Code = 0;
    std::string Message;
};

template <typename Action>
TRaised RaisedBy(Action&& action) {
    try {
        action();
    } catch (const EZELTRAEngineError& e) {
        return {e.ErrorCode, e.what()};
    }
    return {};
}

}  // namespace zeltra
