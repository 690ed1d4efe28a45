/*
 * Encodes the text and BCD values of index keys, the two kinds EncodeFieldKey passes on. Both
 * write straight into the caller's segment and leave the stored value as it is.
 */
#include "engine/foundation/values/field_key.h"

#include <algorithm>
#include <cstring>

#include "engine/foundation/values/bcd_conversion.h"
#include "platform/os/locale_text.h"

namespace zeltra {

void EncodeStringFieldKey(const TFieldDefinition& Def, const uint8_t* Value, uint8_t* Segment, int32_t Locale,
                          bool UpperCase) {
    const std::size_t size = Def.StorageSize();
    const auto* text = reinterpret_cast<const char*>(Value);
    // Bounded by the storage size, so a value without a terminator is not read past its end.
    const std::size_t length = strnlen(text, size);
    std::memcpy(Segment, text, length);
    // Clears the tail so that bytes left behind the terminator cannot make equal texts give
    // different keys.
    std::fill(Segment + length, Segment + size, uint8_t{0});
    if (UpperCase)
        os::LocaleUpperCase(static_cast<uint32_t>(Locale), reinterpret_cast<char*>(Segment),
                            static_cast<int32_t>(length));
}

void EncodeBCDFieldKey(const uint8_t* Value, uint8_t* Segment) {
    TBcd bcd;
    std::memcpy(bcd.bytes.data(), Value, TBcd::kSize);
    EncodeBCDKey(Segment, BcdToCurrency(bcd).raw);
}

}  // namespace zeltra
