#pragma once
// Converts one field value between engine field types in place: the import
// and export, SQL copies between columns, CAST and custom-function arguments
// all go through here. Text forms are the canonical literals.
#include <cstdint>
#include <span>

#include "platform/rtl/format_settings.h"

namespace zeltra {

// Buffer holds the source value on entry and the converted value on return and
// must hold both (513 bytes for text); sizes are the storage sizes of the two
// values, scales the decimals of BCD values. True when converted or nothing had
// to be done; False when the text is not a valid value, the value does not fit
// the destination type, or the pair cannot be converted, with the fallback value
// of the pair stored. Never raises for bad values.
bool ConvertFieldData(uint8_t SourceType, uint16_t SourceSize, uint8_t SourceScale, uint8_t DestType,
                      uint16_t DestSize, uint8_t DestScale, std::span<uint8_t> Buffer,
                      const rtl::TFormatSettings& Settings = rtl::DefaultFormatSettings());

}  // namespace zeltra
