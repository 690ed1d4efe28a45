#pragma once
// What the 512-byte headers of a table's data, index and BLOB files share:
// the change counter at offset 0 (moved by every header write, which is how
// other processes learn that the file changed), the format version at 8 and
// the MD5 digest of the engine signature at 9. Values are read and written in
// place, little-endian, at fixed offsets; every one of them is outside input.
#include <algorithm>
#include <array>
#include <cstdint>

#include "engine/foundation/core/data_engine.h"
#include "engine/foundation/core/error_codes.h"
#include "engine/foundation/crypto/md5.h"
#include "engine/storage/files/table_file_format.h"
#include "platform/rtl/endian.h"

namespace zeltra {

class TTableFileHeader {
public:
    static constexpr std::size_t kSize = 512;

    std::array<uint8_t, kSize> bytes{};

    uint32_t ChangeCount() const { return Get<uint32_t>(0); }
    void SetChangeCount(uint32_t value) { Set<uint32_t>(0, value); }
    uint8_t Version() const { return bytes[8]; }
    void SetVersion(uint8_t value) { bytes[8] = value; }
    TMD5Digest SignatureDigest() const { return GetBytes<16>(9); }
    void SetSignatureDigest(const TMD5Digest& digest) { SetBytes(9, digest); }

    // A new file's header: this engine's version and signature.
    void SetCurrentFormat() {
        SetVersion(kCurrentTableVersion);
        SetSignatureDigest(GetDataEngine().SignatureDigest());
    }
    // Why this engine cannot open the file; 0 when it can.
    uint16_t FormatError() const { return TableFileFormatError(Version(), SignatureDigest()); }

protected:
    template <typename T>
    T Get(std::size_t offset) const {
        return rtl::LoadLE<T>(&bytes[offset]);
    }
    template <typename T>
    void Set(std::size_t offset, T value) {
        rtl::StoreLE<T>(&bytes[offset], value);
    }
    template <std::size_t N>
    std::array<uint8_t, N> GetBytes(std::size_t offset) const {
        std::array<uint8_t, N> value;
        std::copy_n(&bytes[offset], N, value.begin());
        return value;
    }
    template <std::size_t N>
    void SetBytes(std::size_t offset, const std::array<uint8_t, N>& value) {
        std::copy(value.begin(), value.end(), &bytes[offset]);
    }
};

static_assert(sizeof(TTableFileHeader) == TTableFileHeader::kSize);

}  // namespace zeltra
