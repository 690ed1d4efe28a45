/*
 * Each adapter returns a callback that captures this object and, for event types with several
 * members, which member to fire. The member is tested when the callback runs, not when it is
 * installed, so a handler assigned or cleared later takes effect. The object must therefore
 * outlive the callbacks.
 */
#include "engine/components/table_operation_events.h"

#include <algorithm>

namespace zeltra {

namespace {

// Clamping precedes the narrowing: -5 becomes 0 and 130 becomes 100, where a bare cast would turn
// -5 into 65531.
uint16_t PercentWord(int32_t percent) {
    return static_cast<uint16_t>(std::clamp(percent, 0, 100));
}

}  // namespace

TSteppedProgressCallback TTableOperationEvents::SteppedProgressAdapter(
    TSteppedProgressEvent TTableOperationEvents::*event) {
    return {.Code = [this, event](void*, const std::string& step, int32_t percent) {
        if (this->*event) (this->*event)(sender_, step, PercentWord(percent));
    }};
}

TLogMessageCallback TTableOperationEvents::LogAdapter(TLogEvent TTableOperationEvents::*event) {
    return {.Code = [this, event](void*, const std::string& text) {
        if (this->*event) (this->*event)(sender_, text);
    }};
}

TProgressCallback TTableOperationEvents::ProgressAdapter(TProgressEvent TTableOperationEvents::*event) {
    return {.Code = [this, event](void*, int32_t percent) {
        if (this->*event) (this->*event)(sender_, PercentWord(percent));
    }};
}

TDataLostCallback TTableOperationEvents::DataLostAdapter() {
    // The event takes the two flags in the opposite order to the callback.
    return {.Code = [this](void*, TDataLoss kind, const std::string& text, bool& stopAsking, bool& goOn) {
        if (OnDataLost) OnDataLost(sender_, static_cast<TDataLossCause>(kind), text, goOn, stopAsking);
    }};
}

}  // namespace zeltra
