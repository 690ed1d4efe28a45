#pragma once
// How a cursor opens, frees and posts its BLOB values.
#include <cstdint>

#include "engine/storage/blobs/blob_buffer.h"

namespace zeltra {

struct TBlobOpenOptions {
    TBlobMode Mode = TBlobMode::Read;
    // The table's field numbers and definitions rather than the cursor's list.
    bool UseTableDef = true;
    // Opened by the engine itself for one operation.
    bool Temporary = false;
};

enum class TBlobsToFree : uint8_t { TemporaryOnly, All };
enum class TBlobPost : uint8_t { Append, Modify, Delete };

}  // namespace zeltra
