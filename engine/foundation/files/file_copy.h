#pragma once
// The copy of a whole file into a new file or into a stream such as a backup:
// either the file's bytes as they are, or a compressed form that starts with
// a marker and a level byte and holds one length-prefixed compressed chunk
// per 64 KB block of the file. The form is a stored format: every engine
// version reads the copies of every other.
#include <cstdint>
#include <functional>

#include "engine/foundation/crypto/md5.h"
#include "platform/rtl/short_string.h"

namespace zeltra {

// Called with the caller's context value, the name of the file being copied
// and the percentage done (0-100).
using TFileProgressEvent =
    std::function<void(void* progressData, const rtl::ShortString& fileName, uint16_t percent)>;

// Opens a compressed copy: the MD5 digest of "ZELTRA_COMP".
const TMD5Digest& CompressedCopyMarker();
inline constexpr int32_t kCopyHeadSize = 17;  // marker and level byte
inline constexpr int32_t kCopyBlockSize = 65536;
// The readers' buffer: a longer stored chunk means a damaged copy.
inline constexpr int32_t kMaxCopyChunkSize = 131072;

}  // namespace zeltra
