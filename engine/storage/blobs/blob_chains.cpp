// Reading and writing a BLOB value as a chain of blocks. A chain read from
// the file is outside input: every link must name a block of the file that
// the walk has not met before, the size in the first block must fit the
// blocks the file has, and a block's data length must fit its data area; each
// failure is the BLOB file's corruption error (8963), never a loop or a read
// out of bounds.
#include <algorithm>
#include <limits>
#include <unordered_set>

#include "engine/foundation/core/data_engine.h"
#include "engine/storage/files/blob_file.h"
#include "engine/storage/files/block_pin.h"
#include "engine/storage/storage_cursor.h"

namespace zeltra {
namespace {

// The blocks a chain has walked; a link back into them is a cycle.
class TChainWalk {
public:
    TChainWalk(TBlobFile& file, int32_t firstBlock) : file_(file) { visited_.insert(firstBlock); }

    // Raises 8963 unless the link names a block of the file met for the first time.
    void Follow(int32_t blockNo) {
        if (blockNo < 1 || blockNo > file_.GetBlockCount() || !visited_.insert(blockNo).second)
            file_.RaiseCorrupt();
    }
    void Add(int32_t blockNo) { visited_.insert(blockNo); }

private:
    TBlobFile& file_;
    std::unordered_set<int32_t> visited_;
};

}  // namespace

int32_t TStorageCursor::GetBlobReadAhead(int32_t maxCount) {
    return std::max(std::min(maxCount, blobReadAhead_), 1);
}

int32_t TStorageCursor::CalcBlobBlockCount(int64_t size, int64_t done) {
    const int64_t room = GetBlobBlockDataSize();
    const int64_t left = size - done;
    if (left <= room || room <= 0) return 1;
    return static_cast<int32_t>(
        std::min<int64_t>((left + room - 1) / room, std::numeric_limits<int32_t>::max()));
}

int32_t TStorageCursor::GetBlobBlockDataSize() {
    return TableBlobFile().GetUnitDataSize();
}

int32_t TStorageCursor::GetBlobBlockCount() {
    return TableBlobFile().GetBlockCount();
}

bool TStorageCursor::GetBlobBlock(int32_t blockNo, int32_t readAhead, TBlock*& block) {
    TBlobFile& file = TableBlobFile();
    if (blockNo < 1 || blockNo > file.GetBlockCount()) file.RaiseCorrupt();
    blobReadAhead_ = readAhead;
    return file.GetBlock(this, blockNo, readAhead > 1, block);
}

bool TStorageCursor::LoadBlobData(TBlobBuffer& buffer) {
    if (buffer.FirstBlock() == 0) {
        buffer.Load({});
        buffer.SetModified(false);
        return true;
    }
    TBlobFile& file = TableBlobFile();
    TBlock* first = nullptr;
    if (!GetBlobBlock(buffer.FirstBlock(), 1, first)) return false;
    TPinnedBlock block(file, first);
    if (block->GetBlobStamp() != buffer.Stamp()) {
        // A changed header drops the cache, so the record is read afresh.
        ReadLockTable();
        return false;
    }
    const int64_t size = block->GetBlobSize();
    const int64_t room = file.GetUnitDataSize();
    if (size > std::numeric_limits<int32_t>::max() || size > room * file.GetBlockCount()) file.RaiseCorrupt();
    std::vector<uint8_t> value(static_cast<std::size_t>(size));
    TChainWalk walk(file, buffer.FirstBlock());
    int64_t done = 0;
    while (done < size) {
        if (block->UseCount() > 1) file.RaiseCorrupt();
        const auto wanted = static_cast<int32_t>(std::min(room, size - done));
        const int32_t copied = block->ReadData(0, wanted, value.data() + done);
        done += copied;
        if (copied < wanted || done == size) break;
        const int32_t next = block->GetNextBlock();
        walk.Follow(next);
        TBlock* following = nullptr;
        block.Reset(nullptr);
        if (!GetBlobBlock(next, CalcBlobBlockCount(size, done), following)) return false;
        block.Reset(following);
    }
    buffer.SetModified(false);
    if (done < size) RaiseBlobError(ZELTRA_ENDOFBLOB);
    buffer.Load(std::move(value));
    if (buffer.Compressed() && size > 0) buffer.Decompress();
    return true;
}

void TStorageCursor::WriteBlobData(TBlobBuffer& buffer) {
    TBlobFile& file = TableBlobFile();
    std::vector<uint8_t> compressed;
    std::span<const uint8_t> stored = buffer.Data();
    if (buffer.Compressed()) {
        compressed = buffer.Compress();
        stored = compressed;
    }
    TBlock* first = nullptr;
    if (buffer.FirstBlock() == 0) {
        first = &file.TakeFreeBlock();
        buffer.SetFirstBlock(first->UnitNumber());
    } else {
        if (!file.IsValidBlock(buffer.FirstBlock())) file.RaiseCorrupt();
        file.GetBlock(nullptr, buffer.FirstBlock(), false, first);
    }
    TPinnedBlock block(file, first);
    block->SetBlobStamp(buffer.Stamp());
    block->SetBlobSize(static_cast<uint32_t>(stored.size()));
    TChainWalk walk(file, buffer.FirstBlock());
    const auto room = static_cast<std::size_t>(file.GetUnitDataSize());
    std::size_t done = 0;
    while (true) {
        const std::size_t count = std::min(room, stored.size() - done);
        block->WriteData(0, static_cast<int32_t>(count), stored.data() + done);
        done += count;
        if (done == stored.size()) break;
        TBlock* following = nullptr;
        const int32_t next = block->GetNextBlock();
        if (next == 0) {
            following = &file.TakeFreeBlock();
            walk.Add(following->UnitNumber());
            block->SetNextBlock(following->UnitNumber());
            following->SetPriorBlock(block->UnitNumber());
        } else {
            walk.Follow(next);
            file.GetBlock(nullptr, next, false, following);
        }
        block.Reset(following);
    }
    buffer.SetModified(false);
}

void TStorageCursor::WriteEmptyBlob(TBlobBuffer& buffer) {
    TBlobFile& file = TableBlobFile();
    if (buffer.FirstBlock() != 0) {
        if (!file.IsValidBlock(buffer.FirstBlock())) file.RaiseCorrupt();
        TBlock* first = nullptr;
        file.GetBlock(nullptr, buffer.FirstBlock(), false, first);
        TPinnedBlock block(file, first);
        block->SetBlobSize(0);
        block->SetBlobStamp(buffer.Stamp());
    }
    buffer.SetModified(false);
}

}  // namespace zeltra
