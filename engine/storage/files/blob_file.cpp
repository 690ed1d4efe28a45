/*
 * Keeps BLOB values as chains of fixed-size blocks in a table's BLOB file, on top of the buffered
 * file that caches them. Block size and encryption come from the data file, so that one must know
 * both before this one is opened or created. The header is held in memory and gives the next
 * unused block number and the head of the list of free blocks. Taking or appending blocks changes
 * it there, and WriteHeader stores it.
 */
#include "engine/storage/files/blob_file.h"

#include <algorithm>

#include "engine/foundation/core/data_engine.h"
#include "engine/storage/files/data_file.h"

namespace zeltra {

TBlobFile::TBlobFile(IBufferedFileTable& table, TDataFile& dataFile)
    : TTableEngineFileHolder(table), TBufferedFile(tableFile_, table), dataFile_(dataFile) {}

void TBlobFile::RaiseError(uint16_t code) const {
    GetDataEngine().RaiseError(code,
                               TErrorContext{.DatabaseName = GetDatabaseName(), .TableName = GetTableName()});
}

// The caller chooses the error: a size out of range means a corrupt header when opening, but a
// limit exceeded when creating.
void TBlobFile::CheckBlockSize(uint16_t code) const {
    const uint32_t size = dataFile_.GetBlobBlockSize();
    if (size < kMinBlockSize || size > kMaxBlockSize) RaiseError(code);
}

// ---- Opening and creating ------------------------------------------------------

void TBlobFile::OpenFile() {
    if (!tableFile_.IsOpen) tableFile_.OpenFile();
    CheckBlockSize(ZELTRA_HEADERCORRUPT);
    header_ = TBlobHeader();
    ReadHeader();
    if (const uint16_t error = header_.FormatError(); error != ZELTRA_NONE) RaiseError(error);
    ResetCache();
}

void TBlobFile::CreateFile() {
    CheckBlockSize(ZELTRA_BLOBLIMIT);
    tableFile_.CreateFile();
    header_ = TBlobHeader();
    header_.SetCurrentFormat();
    header_.SetNextBlockNo(1);
    // The header is not on disk yet: this flag makes the next WriteHeader store it even without
    // force.
    headerChanged_ = true;
}

void TBlobFile::CloseFile() {
    FreeAllBuffers();
    tableFile_.CloseFile();
}

// ---- Answers to the buffered file ------------------------------------------------

std::unique_ptr<TBuffer> TBlobFile::NewBuffer() {
    return TBuffer::Make<TBlock>(*this, GetUnitDataSize());
}

uint16_t TBlobFile::CorruptErrorCode() const {
    return ZELTRA_MEMOCORRUPT;
}

void TBlobFile::CheckCanGrow() {
    if (GetEndOffset() > GetDataEngine().Limits().MaxFileSize) RaiseError(ZELTRA_TABLEFULL);
}

void TBlobFile::IncUnitCount() {
    header_.SetNextBlockNo(header_.NextBlockNo() + 1);
    headerChanged_ = true;
}

int32_t TBlobFile::GetMaxBuffers() const {
    const TDataEngine& engine = GetDataEngine();
    if (GetUnitSize() == 0) return engine.MaxTableBlobBufferCount;
    return CacheLimitFor(engine.MaxTableBlobBufferSize, engine.MaxTableBlobBufferCount, GetUnitDataSize());
}

int32_t TBlobFile::GetUnitSize() const {
    return static_cast<int32_t>(std::min(dataFile_.GetBlobBlockSize(), kMaxBlockSize));
}

int32_t TBlobFile::GetUnitCount() const {
    // Blocks are numbered from 1, so a next number of 8 means seven blocks. The max keeps a next
    // number of 0 or less from giving a negative count.
    return std::max(header_.NextBlockNo(), 1) - 1;
}

int32_t TBlobFile::GetReadAhead(IBufferedFileCursor* cursor, TReadDirection) {
    return cursor == nullptr ? 1 : cursor->GetBlobReadAhead(MaxReadAhead());
}

void TBlobFile::EmptyFile() {
    TBufferedFile::EmptyFile();
    header_.SetVersion(kCurrentTableVersion);
    header_.SetChangeCount(0);
    header_.SetNextBlockNo(1);
    // The free list goes too, as its head would name a block the emptied file no longer has.
    header_.SetFreeBlockHead(0);
    headerChanged_ = true;
}

// ---- Header ------------------------------------------------------------------------

void TBlobFile::ReadHeader() {
    // A file shorter than its header has a damaged header, not a negative block count.
    if (File().ReadAt(0, header_.bytes.data(), TBlobHeader::kSize) != TBlobHeader::kSize)
        RaiseError(ZELTRA_HEADERCORRUPT);
    dataFile_.DecryptBuffer(header_.bytes);
    header_.SetChangedFlag(false);
    headerChanged_ = false;
}

bool TBlobFile::WriteHeader(bool force) {
    if (!force && !headerChanged_) return false;
    // Prepared apart: a write that fails leaves the header as it was.
    TBlobHeader written = header_;
    // Raised with each write, so that RefreshHeader in another session finds a number other than
    // the one it knew.
    written.SetChangeCount(header_.ChangeCount() + 1);
    written.SetChangedFlag(headerChanged_);
    // Encrypted in a second copy, because header_ takes over the plain bytes once the write
    // succeeds.
    TBlobHeader image = written;
    dataFile_.EncryptBuffer(image.bytes);
    File().WriteAt(0, image.bytes.data(), TBlobHeader::kSize);
    header_ = written;
    Table().SetChanged();
    headerChanged_ = false;
    return true;
}

void TBlobFile::MarkHeaderChanged() {
    header_.SetChangeCount(header_.ChangeCount() + 1);
    headerChanged_ = true;
    Table().SetChanged();
}

bool TBlobFile::RefreshHeader() {
    // Taken before ReadHeader overwrites header_. That read also drops header changes not yet
    // written, so write them first.
    const uint32_t known = header_.ChangeCount();
    ReadHeader();
    return header_.ChangeCount() != known;
}

// ---- Blocks ------------------------------------------------------------------------

bool TBlobFile::IsValidBlock(int32_t blockNo) const {
    // 0 passes as well: it is the link that ends a chain.
    return blockNo == 0 || (blockNo >= 1 && blockNo <= GetBlockCount());
}

int32_t TBlobFile::GetNextFreeBlock() const {
    const int32_t head = header_.FreeBlockHead();
    // A head outside the file is passed over: with nine blocks, a head of 12 gives block 10, the
    // next new one.
    return head != 0 && IsValidBlock(head) ? head : header_.NextBlockNo();
}

void TBlobFile::SetFreeBlockHead(int32_t blockNo) {
    if (header_.FreeBlockHead() == blockNo) return;
    header_.SetFreeBlockHead(blockNo);
    headerChanged_ = true;
}

bool TBlobFile::GetBlock(IBufferedFileCursor* cursor, int32_t blockNo, bool readAhead, TBlock*& block) {
    block = nullptr;
    // One past the end is allowed, for that is how the file grows: with five blocks, 6 passes and
    // 7 raises the corruption error.
    if (blockNo < 1 || blockNo > GetBlockCount() + 1) RaiseCorrupt();
    TBuffer* buffer = nullptr;
    const bool got = GetBuffer(cursor, 0, blockNo, readAhead, TReadDirection::Forward, buffer);
    block = static_cast<TBlock*>(buffer);  // every buffer of this file is made by NewBuffer
    return got;
}

int32_t TBlobFile::AppendChain(std::span<const uint8_t> value, uint32_t stamp) {
    if (value.empty()) return 0;
    const auto room = static_cast<std::size_t>(GetUnitDataSize());
    const int32_t first = GetBlockCount() + 1;
    // Rounded up: with room for 500 bytes, a value of 1200 takes three blocks, the last holding
    // 200.
    const auto count = static_cast<int32_t>((value.size() + room - 1) / room);
    for (int32_t i = 0; i < count; ++i) {
        TBlock* block = nullptr;
        // Each call must add its block to the count before the next number passes the range check
        // in GetBlock.
        GetBlock(nullptr, first + i, false, block);
        struct TRelease {
            TBlobFile& File;
            TBlock* Block;
            // Runs at the end of each pass and when a step throws, so no block stays held.
            ~TRelease() { File.ReleaseBlock(Block); }
        } release{*this, block};
        block->Clear(0);
        const std::size_t from = static_cast<std::size_t>(i) * room;
        block->WriteData(0, static_cast<int32_t>(std::min(room, value.size() - from)), value.data() + from);
        block->SetPriorBlock(i == 0 ? 0 : first + i - 1);
        block->SetNextBlock(i + 1 == count ? 0 : first + i + 1);
        // Stamp and size stand in the first block alone, the one whose number is returned.
        if (i == 0) {
            block->SetBlobStamp(stamp);
            block->SetBlobSize(static_cast<uint32_t>(value.size()));
        }
        block->SetModified(true);
    }
    return first;
}

// The block comes back cleared, marked modified and still held: the caller must release it.
TBlock& TBlobFile::TakeFreeBlock() {
    const int32_t blockNo = GetNextFreeBlock();
    // Settled before GetBlock, which can move NextBlockNo when it adds the block.
    const bool atEnd = blockNo == header_.NextBlockNo();
    TBlock* block = nullptr;
    GetBlock(nullptr, blockNo, false, block);
    // A new block at the end also drops a head that named no block of the file.
    SetFreeBlockHead(atEnd ? 0 : block->GetNextBlock());
    block->Clear(0);
    block->SetModified(true);
    return *block;
}

// ---- Encryption --------------------------------------------------------------------

const uint8_t* TBlobFile::PlainBlockImage(const uint8_t* image) {
    // Without encryption the caller's own image comes back; otherwise a pointer into plainImage_,
    // good only until the next call overwrites it.
    if (!dataFile_.IsEncrypted()) return image;
    plainImage_.assign(image, image + GetUnitSize());
    dataFile_.DecryptBuffer(plainImage_);
    return plainImage_.data();
}

void TBlobFile::EncryptBlockImage(uint8_t* image) {
    dataFile_.EncryptBuffer(std::span<uint8_t>(image, static_cast<std::size_t>(GetUnitSize())));
}

}  // namespace zeltra
