#include "engine/foundation/values/field_key.h"

#include <algorithm>
#include <cstring>

#include "engine/foundation/values/bcd_conversion.h"
#include "engine/foundation/values/key_encoding.h"
#include "platform/os/locale_text.h"
#include "platform/rtl/endian.h"

namespace zeltra {

void EncodeFieldKey(const TFieldDefinition& Def, const uint8_t* Value, uint8_t* Key, int32_t Locale,
                    bool UpperCase) {
    uint8_t* segment = Key + 1;
    switch (Def.FieldType()) {
        case fieldtype::String: {
            const std::size_t size = Def.StorageSize();
            const auto* text = reinterpret_cast<const char*>(Value);
            const std::size_t length = strnlen(text, size);
            std::memcpy(segment, text, length);
            std::fill(segment + length, segment + size, uint8_t{0});
            if (UpperCase)
                os::LocaleUpperCase(static_cast<uint32_t>(Locale), reinterpret_cast<char*>(segment),
                                    static_cast<int32_t>(length));
            return;
        }
        case fieldtype::Date:
        case fieldtype::Integer:
        case fieldtype::Time:
            return EncodeIntegerKey(rtl::LoadLE<int32_t>(Value), segment);
        case fieldtype::Boolean:
        case fieldtype::Word:
            return EncodeWordKey(rtl::LoadLE<uint16_t>(Value), segment);
        case fieldtype::SmallInt:
            return EncodeSmallIntKey(rtl::LoadLE<int16_t>(Value), segment);
        case fieldtype::Float:
        case fieldtype::Timestamp:
            return EncodeFloatKey(segment, rtl::LoadLE<double>(Value));
        case fieldtype::BCD: {
            TBcd bcd;
            std::memcpy(bcd.bytes.data(), Value, TBcd::kSize);
            return EncodeBCDKey(segment, BcdToCurrency(bcd).raw);
        }
        case fieldtype::LargeInt:
            return EncodeLargeIntKey(segment, rtl::LoadLE<int64_t>(Value));
        default:
            std::memcpy(segment, Value, Def.StorageSize());
    }
}

}  // namespace zeltra
