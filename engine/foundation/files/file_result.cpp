/*
 * Turns operating-system failures into engine error records. OSFailure and OSFailureAs both go
 * through the one switch, so they give the same OSCode for the same failure and differ only in
 * Code.
 */
#include "engine/foundation/files/file_result.h"

#include "engine/foundation/core/error_codes.h"

namespace zeltra {

uint16_t OSErrorToEngineError(os::TOSError error) {
    switch (error) {
        case os::TOSError::NotFound:
            return ZELTRA_OSENOENT;
        case os::TOSError::TooManyFiles:
            return ZELTRA_OSEMFILE;
        // Refused access, a file held elsewhere and an existing target all
        // mean "access denied" to the engine.
        case os::TOSError::AccessDenied:
        case os::TOSError::InUse:
        case os::TOSError::Exists:
            return ZELTRA_OSEACCES;
        case os::TOSError::BadHandle:
            return ZELTRA_OSEBADF;
        case os::TOSError::OutOfMemory:
            return ZELTRA_OSENOMEM;
        case os::TOSError::NoDevice:
            return ZELTRA_OSENODEV;
        case os::TOSError::NotSameDevice:
            return ZELTRA_OSENOTSAM;
        // TOSError::IOFailure, which a refused rewrite of unsynced data reports, ends here.
        default:
            return ZELTRA_OSUNKNOWN;
    }
}

TFileError OSFailure(os::TOSError error) {
    uint16_t code = OSErrorToEngineError(error);
    return {code, code};
}

TFileError OSFailureAs(uint16_t code, os::TOSError error) {
    // For example, ZELTRA_READERR with BadHandle gives Code ZELTRA_READERR and OSCode
    // ZELTRA_OSEBADF.
    return {code, OSErrorToEngineError(error)};
}

}  // namespace zeltra
