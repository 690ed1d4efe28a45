#pragma once
// A pinned BLOB block, released when the guard goes, so every path out of a
// chain walk, errors included, gives its blocks back to the cache exactly
// once. Reset releases the block held and takes another.
#include "engine/storage/files/blob_file.h"
#include "engine/storage/files/block.h"

namespace zeltra {

class TPinnedBlock {
public:
    TPinnedBlock(TBlobFile& file, TBlock* block) : file_(file), block_(block) {}
    ~TPinnedBlock() { file_.ReleaseBlock(block_); }
    TPinnedBlock(const TPinnedBlock&) = delete;
    TPinnedBlock& operator=(const TPinnedBlock&) = delete;

    TBlock& operator*() const { return *block_; }
    TBlock* operator->() const { return block_; }
    TBlock* Get() const { return block_; }
    void Reset(TBlock* block) {
        file_.ReleaseBlock(block_);
        block_ = block;
    }

private:
    TBlobFile& file_;
    TBlock* block_;
};

}  // namespace zeltra
