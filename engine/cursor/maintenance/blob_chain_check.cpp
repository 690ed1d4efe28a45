// Verifying and repairing the BLOB chain of one record's value. The chain is
// outside input: a link is checked before it is followed, a block met twice
// ends the walk, and every block the walk reads goes back to the cache
// exactly once. No two records share a block, so a chain that runs into a
// block an earlier chain of the run holds is cut there like a loop. Repair cuts the chain where it breaks, so
// that no later read runs into the damage, and sets the first block's size to the bytes the chain still
// reaches.
#include <algorithm>
#include <set>
#include <string>

#include "engine/cursor/data_cursor.h"
#include "engine/storage/files/blob_file.h"
#include "engine/storage/files/block_pin.h"
#include "engine/storage/files/repair_messages.h"
#include "engine/storage/tables/data_table.h"

namespace zeltra {
namespace {

TBlock* FetchBlock(TBlobFile& file, int32_t blockNo) {
    TBlock* block = nullptr;
    file.GetBlock(nullptr, blockNo, false, block);
    return block;
}

}  // namespace

bool TDataCursor::VerifyBlobChain(bool verifyOnly, int32_t& firstBlock, uint32_t stamp, int32_t recordNo,
                                  uint32_t recordID, bool fixBlobStamps, std::set<int32_t>& claimedBlocks) {
    if (firstBlock == 0) return true;
    TBlobFile& file = table_->BlobFile();
    TRepairLog log(*this, verifyOnly);
    const std::string recordText = std::to_string(recordNo);
    const std::string idText = std::to_string(recordID);
    const auto report = [&](TRepairFinding finding) { return log.Report(finding, {recordText, idText}); };

    TPinnedBlock first(file, FetchBlock(file, firstBlock));
    // A first block another record's chain holds is no value of this record.
    if (first->GetBlobStamp() != stamp || claimedBlocks.contains(firstBlock)) {
        if (!fixBlobStamps || claimedBlocks.contains(firstBlock)) {
            // The chain holds another value than the record's.
            if (report(TRepairFinding::BlobStamp)) firstBlock = 0;
            return false;
        }
        if (!verifyOnly) first->SetBlobStamp(stamp);
    }
    // Unsigned as stored: a size of 2^31 or more is no end of the walk but
    // a size no chain holds, which every read refuses.
    const int64_t size = first->GetBlobSize();
    if (!verifyOnly) first->SetPriorBlock(0);
    claimedBlocks.insert(firstBlock);
    if (size == 0) return true;

    const int64_t room = file.GetUnitDataSize();
    int64_t counted = 0;
    TPinnedBlock following(file, nullptr);
    TBlock* current = first.Get();
    const auto cut = [&](TRepairFinding finding) {
        if (report(finding)) current->SetNextBlock(0);
    };
    while (current->GetNextBlock() != 0) {
        if (counted < size && current->GetDataLength() != std::min(room, size - counted)) {
            cut(TRepairFinding::BlobBlockSize);
            break;
        }
        const int32_t nextNo = current->GetNextBlock();
        if (nextNo < 1 || nextNo > file.GetBlockCount()) {
            cut(TRepairFinding::BlobIntraBlockPointer);
            break;
        }
        // A link back into the chain, or into a chain walked before: cut
        // here, so that no repair of this chain changes another's.
        if (!claimedBlocks.insert(nextNo).second) {
            cut(TRepairFinding::BlobRecursivePointer);
            break;
        }
        TBlock* next = FetchBlock(file, nextNo);
        if (next->UseCount() > 1) {
            // Held by another walk: a second chain runs through it.
            cut(TRepairFinding::BlobRecursivePointer);
            following.Reset(next);
            current = next;
            break;
        }
        if (counted < size) counted += current->GetDataLength();
        if (!verifyOnly) next->SetPriorBlock(current->UnitNumber());
        following.Reset(next);
        current = next;
    }
    if (counted < size) {
        // A data length beyond the data area would make every read of the
        // value fail while the sizes still agree; repair keeps what the
        // block can hold.
        if (current->GetDataLength() > room && report(TRepairFinding::BlobBlockSize))
            current->SetDataLength(static_cast<uint16_t>(room));
        counted += std::min<int64_t>(current->GetDataLength(), room);
    }
    if (counted != size && report(TRepairFinding::BlobSizeMismatch))
        first->SetBlobSize(static_cast<uint32_t>(counted));
    return log.Clean();
}

}  // namespace zeltra
