#pragma once
// The 512-byte header at the start of an index file (little-endian):
//   0   change counter, raised by every header write
//   8   format version
//   9   MD5 digest of the engine signature
//   25  first page of the free-page chain, 0 when empty
//   29  next page number = page count + 1
//   33  number of secondary indexes, 0 to 30
//   34  root page of each of the 32 slots, 0 for an empty index
//   162 second root of each slot (the full-text slot's parameter pages)
//   290 whether the header had changed when it was written
// Everything else is reserved and 0.
#include <algorithm>
#include <array>
#include <cstdint>

#include "engine/foundation/crypto/md5.h"
#include "platform/rtl/endian.h"

namespace zeltra {

class TIndexFileHeader {
public:
    static constexpr std::size_t kSize = 512;

    std::array<uint8_t, kSize> bytes{};

    uint32_t ChangeCount() const { return rtl::LoadLE<uint32_t>(&bytes[kChangeCountOffset]); }
    void SetChangeCount(uint32_t count) { rtl::StoreLE<uint32_t>(&bytes[kChangeCountOffset], count); }
    uint8_t Version() const { return bytes[kVersionOffset]; }
    void SetVersion(uint8_t version) { bytes[kVersionOffset] = version; }
    TMD5Digest Digest() const {
        TMD5Digest digest;
        std::copy_n(bytes.begin() + kDigestOffset, digest.size(), digest.begin());
        return digest;
    }
    void SetDigest(const TMD5Digest& digest) {
        std::copy(digest.begin(), digest.end(), bytes.begin() + kDigestOffset);
    }
    int32_t FreePageHead() const { return rtl::LoadLE<int32_t>(&bytes[kFreePageHeadOffset]); }
    void SetFreePageHead(int32_t page) { rtl::StoreLE<int32_t>(&bytes[kFreePageHeadOffset], page); }
    int32_t NextPage() const { return rtl::LoadLE<int32_t>(&bytes[kNextPageOffset]); }
    void SetNextPage(int32_t page) { rtl::StoreLE<int32_t>(&bytes[kNextPageOffset], page); }
    uint8_t SecondaryIndexCount() const { return bytes[kSecondaryCountOffset]; }
    void SetSecondaryIndexCount(uint8_t count) { bytes[kSecondaryCountOffset] = count; }
    int32_t Root(int32_t slot) const { return rtl::LoadLE<int32_t>(&bytes[kRootsOffset + 4 * slot]); }
    void SetRoot(int32_t slot, int32_t page) { rtl::StoreLE<int32_t>(&bytes[kRootsOffset + 4 * slot], page); }
    int32_t DataRoot(int32_t slot) const { return rtl::LoadLE<int32_t>(&bytes[kDataRootsOffset + 4 * slot]); }
    void SetDataRoot(int32_t slot, int32_t page) {
        rtl::StoreLE<int32_t>(&bytes[kDataRootsOffset + 4 * slot], page);
    }
    void SetChangedMark(bool changed) { bytes[kChangedMarkOffset] = changed ? 1 : 0; }

private:
    static constexpr std::size_t kChangeCountOffset = 0;
    static constexpr std::size_t kVersionOffset = 8;
    static constexpr std::size_t kDigestOffset = 9;
    static constexpr std::size_t kFreePageHeadOffset = 25;
    static constexpr std::size_t kNextPageOffset = 29;
    static constexpr std::size_t kSecondaryCountOffset = 33;
    static constexpr std::size_t kRootsOffset = 34;
    static constexpr std::size_t kDataRootsOffset = 162;
    static constexpr std::size_t kChangedMarkOffset = 290;
};
static_assert(sizeof(TIndexFileHeader) == TIndexFileHeader::kSize);

}  // namespace zeltra
