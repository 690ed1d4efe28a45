#pragma once
// The cached image of one block of a BLOB file: an 18-byte block header and
// block size - 18 bytes of data (the buffer's data):
//
//   0  prior block of the chain, 0 in the first block
//   4  next block of the chain (or of the free-block chain), 0 in the last
//   8  data length: the bytes of the data area in use
//   10 BLOB stamp: in a chain's first block the stamp of the value stored
//   14 BLOB size: in a chain's first block the stored size of the whole value
//
// A block read from disk is outside input: a data length above the data area
// is a damaged block, never a read past it. The cache holds clear blocks; an
// encrypted table's blocks are decrypted as whole blocks as they are read and
// encrypted on their way out.
#include <array>
#include <cstdint>

#include "engine/foundation/files/buffer.h"

namespace zeltra {

class TBlobFile;

class TBlock : public TBuffer {
public:
    static constexpr int32_t kHeaderSize = 18;

    explicit TBlock(TBlobFile& file, TBufferRoom room = {});

    void Assign(const TBuffer& source) override;
    void Clear(int32_t indexNo) override;
    void ReadFrom(const uint8_t* image) override;
    void MakeImage(uint8_t* image) const override;

    // Setters mark the block modified only when the value changes.
    uint16_t GetDataLength() const;
    void SetDataLength(uint16_t length);
    uint32_t GetBlobSize() const;
    void SetBlobSize(uint32_t size);
    uint32_t GetBlobStamp() const;
    void SetBlobStamp(uint32_t stamp);
    int32_t GetPriorBlock() const;
    void SetPriorBlock(int32_t blockNo);
    int32_t GetNextBlock() const;
    void SetNextBlock(int32_t blockNo);

    // Copies up to Length bytes of the data in use from Offset; the bytes
    // copied. Raises 10029 when Offset + Length passes the data area and 8963
    // when the stored data length does.
    int32_t ReadData(int32_t offset, int32_t length, uint8_t* dest) const;
    // Copies Length bytes to Offset, which ends the data in use there, and
    // marks the block modified; Length. Raises 10029 past the data area.
    int32_t WriteData(int32_t offset, int32_t length, const uint8_t* source);

private:
    template <typename T>
    void SetHeaderValue(std::size_t offset, T value);
    void CheckRange(int32_t offset, int32_t length) const;

    TBlobFile& file_;
    std::array<uint8_t, kHeaderSize> header_{};
};

}  // namespace zeltra
