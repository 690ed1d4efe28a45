#include "engine/foundation/values/field_value_conversion.h"

#include <algorithm>
#include <cstring>

#include "engine/foundation/values/value_conversion.h"

namespace zeltra {

bool ConvertStoredValue(const TFieldDefinition& from, std::span<const uint8_t> value,
                        const TFieldDefinition& to, std::vector<uint8_t>& converted) {
    if (from.FieldType() == fieldtype::Blob || to.FieldType() == fieldtype::Blob) return false;
    // The conversion works in place and reads and writes text forms: the
    // buffer holds either value and the longest text.
    const std::size_t size = std::max<std::size_t>(
        {value.size(), from.StorageSize(), to.StorageSize(), MaxValueSize(fieldtype::String, 0)});
    std::vector<uint8_t> buffer(size, 0);
    std::copy_n(value.begin(), std::min<std::size_t>(value.size(), from.StorageSize()), buffer.begin());
    const bool done = ConvertFieldData(from.FieldType(), from.StorageSize(), from.Decimals(), to.FieldType(),
                                       to.StorageSize(), to.Decimals(), buffer);
    if (!done) return false;
    converted.assign(buffer.begin(), buffer.begin() + to.StorageSize());
    return true;
}

}  // namespace zeltra
