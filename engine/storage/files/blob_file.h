#pragma once
// The BLOB file of one table: a 512-byte header (TBlobHeader), then blocks of
// the BLOB block size that the data file's header names (TBlock). Block n
// starts at 512 + (n - 1) x block size. A value is a chain of blocks linked
// both ways, each full but the last; a chain may run on past the block that
// holds its last byte (blocks kept from a longer earlier value).
//
// Invariants:
// - the header is kept in memory and reaches the disk only through
//   WriteHeader; in an encrypted table the header and every block are
//   encrypted as whole buffers, and the cache holds them clear;
// - every number read from the file is outside input: a file shorter than its
//   header or a block size the engine never makes is refused at open (8961);
//   a block number outside 1..block count is never fetched (8963);
// - new blocks come from the head of the free-block chain, else from the end
//   of the file; no operation puts blocks back on that chain: a value's chain
//   stays with its record slot and is reused by the slot's next occupant.
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "engine/foundation/files/buffered_file.h"
#include "engine/storage/files/blob_header.h"
#include "engine/storage/files/block.h"
#include "engine/storage/files/table_engine_file.h"

namespace zeltra {

class TDataFile;
class TStorageCursor;

class TBlobFile : private TTableEngineFileHolder, public TBufferedFile {
public:
    static constexpr int64_t kBlocksOffset = TBlobHeader::kSize;
    // The block sizes a table may be created with.
    static constexpr uint32_t kMinBlockSize = 64;
    static constexpr uint32_t kMaxBlockSize = 65536;

    // The block size and the encryption of the table come from its data file.
    TBlobFile(IBufferedFileTable& table, TDataFile& dataFile);

    TEngineFile& EngineFile() { return tableFile_; }

    // Raises 12035 for an older format, 12036 for another format or engine
    // signature, and 8961 for a damaged header or block size.
    void OpenFile();
    // A new, empty file; its header reaches it at the next WriteHeader.
    // Raises 9498 for a block size the engine does not make.
    void CreateFile();
    // Drops the cache without writing it.
    void CloseFile();

    // ---- Answers to the buffered file ------------------------------------------
    std::unique_ptr<TBuffer> NewBuffer() override;
    uint16_t CorruptErrorCode() const override;
    void CheckCanGrow() override;
    void IncUnitCount() override;
    int32_t GetMaxBuffers() const override;
    int32_t GetMaxReadAhead() const override { return 1; }
    int32_t GetUnitSize() const override;
    int32_t GetUnitDataSize() const override { return GetUnitSize() - TBlock::kHeaderSize; }
    int64_t GetDataOffset() const override { return kBlocksOffset; }
    // A damaged next block number below 1 counts as an empty file.
    int32_t GetUnitCount() const override;
    uint8_t GetMRUSearchDepth() const override { return 4; }
    uint8_t GetCacheGrowBy() const override { return 32; }
    int32_t GetReadAhead(IBufferedFileCursor* cursor, TReadDirection direction) override;
    // Cuts every block off and starts an empty header.
    void EmptyFile() override;

    // ---- Header ----------------------------------------------------------------
    void ReadHeader();
    // With Force, or after a change: counter + 1 and the 512 bytes at offset
    // 0. False when nothing was written.
    bool WriteHeader(bool force);
    void MarkHeaderChanged();
    // Re-reads the header; True when another writer moved the change counter.
    bool RefreshHeader();
    bool HeaderChanged() const { return headerChanged_; }
    const TBlobHeader& Header() const { return header_; }
    // A remote table's header as its server sent it.
    void TakeServedHeader(const TBlobHeader& header) {
        header_ = header;
        headerChanged_ = false;
    }
    uint32_t GetChangeCount() const { return header_.ChangeCount(); }

    // Raises 8961 when the free-block head is not a block of the file or the
    // file is shorter than its header.
    void VerifyHeader();
    // Reports every inconsistency as one line through the cursor's log
    // callback and, unless verifyOnly, fixes it (stray bytes after the last
    // whole block are cut off at once). True when nothing was found.
    bool RepairHeader(TStorageCursor& cursor, bool verifyOnly);

    // ---- Blocks ----------------------------------------------------------------
    int32_t GetBlockCount() const { return GetUnitCount(); }
    // 0, or a block of the file.
    bool IsValidBlock(int32_t blockNo) const;
    // The head of the free-block chain, else the next block number (a new
    // block). A head that is not a block of the file counts as an empty chain.
    int32_t GetNextFreeBlock() const;
    void SetFreeBlockHead(int32_t blockNo);
    // The block, pinned until ReleaseBlock; block count + 1 appends one. Any
    // other number outside 1..block count raises 8963. False, with nullptr,
    // when the cursor found the table changed by another session.
    bool GetBlock(IBufferedFileCursor* cursor, int32_t blockNo, bool readAhead, TBlock*& block);
    void ReleaseBlock(TBlock* block) { ReleaseBuffer(block); }
    // A cleared block for a chain, pinned: the head of the free-block chain,
    // whose next link becomes the new head, or a new block at the end.
    TBlock& TakeFreeBlock();
    // Writes the value as a new chain of blocks at the end of the file, its
    // first block carrying the stamp and the size; the first block's number,
    // 0 for an empty value.
    int32_t AppendChain(std::span<const uint8_t> value, uint32_t stamp);

    [[noreturn]] void RaiseError(uint16_t code) const;
    // The clear image of a block read from disk: the image itself, or a
    // decrypted copy in an encrypted table (valid until the next call).
    const uint8_t* PlainBlockImage(const uint8_t* image);
    // In place, for an encrypted table.
    void EncryptBlockImage(uint8_t* image);

protected:
    // What a write changes in the header, kept for its undo.
    void SaveHeaderForUndo() override { undoHeader_ = header_; }
    void RestoreHeaderForUndo() override { header_ = undoHeader_; }

private:
    // Raises Code unless the data file names a block size the engine makes.
    void CheckBlockSize(uint16_t code) const;

    TDataFile& dataFile_;
    TBlobHeader header_;
    TBlobHeader undoHeader_;
    bool headerChanged_ = false;
    std::vector<uint8_t> plainImage_;
};

}  // namespace zeltra
