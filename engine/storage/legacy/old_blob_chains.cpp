/*
 * Reads an old table's BLOB file block by block and joins the blocks of a chain into one value.
 * The constructor checks the block size, works out the number of blocks from the file's header and
 * sizes the one block buffer. ReadValue then drives the work: ReadBlock fills that buffer and
 * returns the block's link and lengths, and the data must be copied out before the next block
 * overwrites it. Links pass through BlockOfReference, so the loop deals in block numbers whatever
 * the version stores.
 */
#include "engine/storage/legacy/old_blob_chains.h"

#include <algorithm>
#include <array>
#include <set>

#include "engine/storage/files/block.h"
#include "platform/rtl/endian.h"

namespace zeltra {

TOldBlobChains::TOldBlobChains(TOldTableReader& files, const oldformat::TDataHeaderValues& header)
    : files_(files), header_(header) {
    // ReadValue takes the header size from the block size to get the room for data, so a block
    // must be larger than its header.
    if (header.BlobBlockSize <= static_cast<uint32_t>(TBlock::kHeaderSize) || header.BlobBlockSize > 65536)
        files.Raise(ZELTRA_HEADERCORRUPT);
    files.Open(TOldTableReader::kBlob);
    std::array<uint8_t, oldformat::kBlobHeaderSize> bytes{};
    files.ReadWhole(TOldTableReader::kBlob, 0, bytes, ZELTRA_MEMOCORRUPT);
    if (header.Encrypted) oldformat::Scramble(bytes, oldformat::kContentSeed);
    // The header names the block after the last one in use: 9 means blocks 1 to 8, and 1 means
    // none. A stored 0 is not converted as an offset; it gives -1 and is refused below.
    const int32_t next = oldformat::ReadBlobHeader(bytes).NextBlockValue;
    blockCount_ = (oldformat::StoresBlobOffsets(header.Version) && next != 0
                       ? oldformat::BlockNumberOfOffset(next, header.BlobBlockSize)
                       : next) -
                  1;
    if (blockCount_ < 0) files.Raise(ZELTRA_MEMOCORRUPT);
    block_.resize(header.BlobBlockSize);
}

int32_t TOldBlobChains::BlockOfReference(int32_t reference) const {
    if (reference <= 0 || !oldformat::StoresBlobOffsets(header_.Version)) return reference;
    return oldformat::BlockNumberOfOffset(reference, header_.BlobBlockSize);
}

// The first block alone gives the value's size. With room for 400 bytes a block, a value of 1,000
// is taken as 400, 400 and 200.
std::optional<std::vector<uint8_t>> TOldBlobChains::ReadValue(int32_t firstBlock) {
    const std::size_t room = block_.size() - TBlock::kHeaderSize;
    std::vector<uint8_t> value;
    std::set<int32_t> met;
    uint32_t size = 0;
    for (int32_t blockNo = firstBlock;;) {
        if (blockNo < 1 || blockNo > blockCount_ || !met.insert(blockNo).second) return std::nullopt;
        const TOldBlock block = ReadBlock(blockNo);
        if (blockNo == firstBlock) {
            size = block.Size;
            // Never more than the chain could hold.
            if (size > room * static_cast<std::size_t>(blockCount_)) return std::nullopt;
            value.reserve(size);
        }
        // The stored length is capped by the block's room, which keeps the copy inside the buffer,
        // and by what the value still lacks.
        const std::size_t length = std::min<std::size_t>({block.DataLength, room, size - value.size()});
        value.insert(value.end(), block_.begin() + TBlock::kHeaderSize,
                     block_.begin() + static_cast<std::ptrdiff_t>(TBlock::kHeaderSize + length));
        // Tested before the link is followed, so the last block's link is never looked at and a
        // value of size 0 ends after its first block.
        if (value.size() == size) return value;
        blockNo = BlockOfReference(block.Next);
    }
}

// Block 1 starts right after the file header. The number must lie within 1 to blockCount_, which
// ReadValue checks before the call.
TOldBlobChains::TOldBlock TOldBlobChains::ReadBlock(int32_t blockNo) {
    files_.ReadWhole(TOldTableReader::kBlob,
                     static_cast<int64_t>(oldformat::kBlobHeaderSize) +
                         int64_t{blockNo - 1} * static_cast<int64_t>(block_.size()),
                     block_, ZELTRA_MEMOCORRUPT);
    if (header_.Encrypted) {
        // The block header and the data were scrambled apart.
        oldformat::Scramble(std::span(block_).first(TBlock::kHeaderSize), oldformat::kContentSeed);
        oldformat::Scramble(std::span(block_).subspan(TBlock::kHeaderSize), oldformat::kContentSeed);
    }
    return {.Next = rtl::LoadLE<int32_t>(&block_[4]),
            .DataLength = rtl::LoadLE<uint16_t>(&block_[8]),
            .Size = rtl::LoadLE<uint32_t>(&block_[14])};
}

}  // namespace zeltra
