#pragma once
// The 512-byte header at the start of a table's BLOB file (encrypted as one
// buffer in an encrypted table): besides what every table file header holds,
// the head of the free-block chain at 25 (0 when empty), the next block
// number at 29 (block count + 1) and, at 33, whether the header had changed
// when it was written. Bytes 34 to 511 are reserved, 0.
#include <cstdint>

#include "engine/storage/files/table_file_header.h"

namespace zeltra {

class TBlobHeader : public TTableFileHeader {
public:
    // Signed: a damaged value below 0 is told apart from a large one.
    int32_t FreeBlockHead() const { return Get<int32_t>(25); }
    void SetFreeBlockHead(int32_t value) { Set<int32_t>(25, value); }
    int32_t NextBlockNo() const { return Get<int32_t>(29); }
    void SetNextBlockNo(int32_t value) { Set<int32_t>(29, value); }
    bool ChangedFlag() const { return bytes[33] != 0; }
    void SetChangedFlag(bool value) { bytes[33] = value ? 1 : 0; }
};

static_assert(sizeof(TBlobHeader) == TBlobHeader::kSize);

}  // namespace zeltra
