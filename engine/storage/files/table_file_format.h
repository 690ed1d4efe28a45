#pragma once
// Every table file (data, index, BLOB) starts its header with the format
// version and the digest of the engine signature it was written under.
#include <cstdint>

#include "engine/foundation/core/data_engine.h"

namespace zeltra {

// The error opening a table file of this version and signature raises: 12035
// for an older format, 12036 for another format or engine signature; 0 when
// the file can be read.
inline uint16_t TableFileFormatError(uint8_t version, const TMD5Digest& signatureDigest) {
    if (version != kCurrentTableVersion)
        return version < kCurrentTableVersion ? ZELTRA_OLDVERSION : ZELTRA_BADSIGNATURE;
    if (!GetDataEngine().AcceptsSignatureDigest(signatureDigest)) return ZELTRA_BADSIGNATURE;
    return 0;
}

}  // namespace zeltra
