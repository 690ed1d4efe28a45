#include "platform/os/os_errors.h"

#include <cerrno>

#include "engine/foundation/core/error_codes.h"

namespace os {

int32_t GetLastOSError() {
    return errno;
}

void SetLastOSError(int32_t error) {
    errno = error;
}

uint16_t MapOSErrorToEngineError(int32_t error) {
    switch (error) {
        case ENOENT:
        case ENOTDIR:
            return zeltra::ZELTRA_OSENOENT;
        case EMFILE:
        case ENFILE:
            return zeltra::ZELTRA_OSEMFILE;
        // Refused access, a file held elsewhere (share modes report EBUSY),
        // an existing target and a directory where a file was named all mean
        // "access denied" to the engine.
        case EACCES:
        case EPERM:
        case EBUSY:
        case EEXIST:
        case EISDIR:
        case EROFS:
        case ETXTBSY:
            return zeltra::ZELTRA_OSEACCES;
        case EBADF:
            return zeltra::ZELTRA_OSEBADF;
        case ENOMEM:
            return zeltra::ZELTRA_OSENOMEM;
        case ENODEV:
        case ENXIO:
            return zeltra::ZELTRA_OSENODEV;
        case EXDEV:
            return zeltra::ZELTRA_OSENOTSAM;
        default:
            return zeltra::ZELTRA_OSUNKNOWN;
    }
}

uint16_t OSErrorToEngineError() {
    return MapOSErrorToEngineError(GetLastOSError());
}

}  // namespace os
