#pragma once
// A BLOB field inside a record image: the null byte (0 NULL, 1 a value), then
// the reference and the stamp of the value written last, 4 bytes each. On disk
// the reference is the first block of the value's chain (0: no block); in a
// cursor's record buffer, while the value is open, the negative handle of its
// buffer. Storing a handle also sets the null byte from the open value's size;
// storing a block number leaves it as it is.
#include <cstdint>
#include <span>
#include <type_traits>

#include "engine/foundation/values/field_types.h"
#include "platform/rtl/endian.h"

namespace zeltra {

template <typename Byte>
class TBlobFieldBytes {
public:
    static constexpr std::size_t kSize = 9;

    // Whether the field of Def lies inside the record image.
    static bool Fits(std::span<Byte> record, const TFieldDefinition& def) {
        return std::size_t{def.Offset()} + kSize <= record.size();
    }
    // The caller has checked that the field fits.
    TBlobFieldBytes(std::span<Byte> record, const TFieldDefinition& def)
        : bytes_(record.data() + def.Offset()) {}

    bool IsNull() const { return bytes_[0] == 0; }
    int32_t Reference() const { return rtl::LoadLE<int32_t>(bytes_ + 1); }
    bool HoldsHandle() const { return Reference() < 0; }
    uint32_t Stamp() const { return rtl::LoadLE<uint32_t>(bytes_ + 5); }

    void SetStamp(uint32_t stamp) requires(!std::is_const_v<Byte>) {
        rtl::StoreLE<uint32_t>(bytes_ + 5, stamp);
    }
    void StoreHandle(int32_t handle, int32_t size) requires(!std::is_const_v<Byte>) {
        bytes_[0] = size == 0 ? 0 : 1;
        rtl::StoreLE<int32_t>(bytes_ + 1, handle);
    }
    void StoreBlockNo(int32_t blockNo) requires(!std::is_const_v<Byte>) {
        rtl::StoreLE<int32_t>(bytes_ + 1, blockNo);
    }

private:
    Byte* bytes_;
};

using TBlobFieldImage = TBlobFieldBytes<uint8_t>;
using TBlobFieldView = TBlobFieldBytes<const uint8_t>;

}  // namespace zeltra
