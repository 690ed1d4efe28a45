// Verification and repair of a BLOB file's header. Both measure the file
// rather than trust the header: a file shorter than its header holds no
// blocks, and never a negative number of them.
#include "engine/foundation/core/data_engine.h"
#include "engine/storage/files/blob_file.h"
#include "engine/storage/files/repair_messages.h"
#include "engine/storage/files/unit_slots.h"

namespace zeltra {

void TBlobFile::VerifyHeader() {
    CheckBlockSize(ZELTRA_HEADERCORRUPT);
    if (tableFile_.GetSize() < kBlocksOffset || !IsValidBlock(header_.FreeBlockHead()))
        RaiseError(ZELTRA_HEADERCORRUPT);
}

bool TBlobFile::RepairHeader(TStorageCursor& cursor, bool verifyOnly) {
    CheckBlockSize(ZELTRA_HEADERCORRUPT);
    TRepairLog log(cursor, verifyOnly);
    const int32_t blockSize = GetUnitSize();
    const TUnitSlots blocks = CountUnitSlots(tableFile_.GetSize(), kBlocksOffset, blockSize);
    if (!blocks.Aligned && log.Report(TRepairFinding::BlobBlocksNotAligned)) {
        File().Truncate(kBlocksOffset + blocks.Count * blockSize);
        if (Table().ForceBufferFlush()) File().FlushToDisk();
    }
    if (header_.NextBlockNo() != blocks.Count + 1 && log.Report(TRepairFinding::BlobBlockCount))
        header_.SetNextBlockNo(static_cast<int32_t>(blocks.Count + 1));
    if (!IsValidBlock(header_.FreeBlockHead()) && log.Report(TRepairFinding::FreeBlobBlockHead))
        header_.SetFreeBlockHead(0);
    if (!verifyOnly) {
        header_.SetVersion(kCurrentTableVersion);
        headerChanged_ = true;
    }
    return log.Clean();
}

}  // namespace zeltra
