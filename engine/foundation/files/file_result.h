#pragma once
// The one error channel of the engine's file stack below the engine file: every
// operation of the shared files, the registry and the copies returns its
// outcome as a result, and operating-system failures become engine errors here,
// once. The engine file turns a failed result into the engine exception.
#include <cstdint>

#include "platform/os/os_errors.h"
#include "platform/rtl/result.h"

namespace zeltra {

struct TFileError {
    uint16_t Code = 0;    // the engine error to raise
    uint16_t OSCode = 0;  // the engine code of the operating-system failure behind it; 0 for none
};

template <typename T = void>
using TFileResult = rtl::TResult<T, TFileError>;

// The engine code of an operating-system failure; codes without an engine
// counterpart give 11047.
uint16_t OSErrorToEngineError(os::TOSError error);
// An operating-system failure as the engine reports it: the mapped code, which
// is also the operating-system code of the error record.
TFileError OSFailure(os::TOSError error);
// An operating-system failure reported as code (a read or write error, say),
// keeping the mapped failure as the operating-system code.
TFileError OSFailureAs(uint16_t code, os::TOSError error);

}  // namespace zeltra
