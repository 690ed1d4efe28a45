/*
 * Converts field values to and from file text for table import and export. Both directions work
 * alike: the input is copied into a zeroed buffer, a conversion picked by the field's type
 * replaces it there, and the result is taken from the same bytes. A conversion that fails becomes
 * nullopt, which the callers turn into an error of their own.
 */
#include "engine/cursor/transfer/field_text.h"

#include <algorithm>
#include <cstring>

#include "engine/cursor/data_cursor.h"
#include "engine/foundation/values/field_type_codes.h"
#include "engine/foundation/values/value_conversion.h"
#include "engine/foundation/values/value_text.h"

namespace zeltra {
namespace {

// The text and its terminator.
constexpr uint16_t kTextBufferSize = kMaxValueTextLength + 1;

bool IsNumberType(uint8_t type) {
    return type == fieldtype::Float || type == fieldtype::BCD;
}

bool IsDateTimeType(uint8_t type) {
    return type == fieldtype::Date || type == fieldtype::Time || type == fieldtype::Timestamp;
}

// Room for the text and its terminator or for the stored value, whichever is
// larger, and a terminator behind either.
std::vector<uint8_t> WorkBuffer(const TFieldDefinition& def) {
    // A 20-byte field gets 514 bytes, the 513 for text plus one; a 1,000-byte field gets 1,001.
    // The zero fill is what ends a copied text.
    return std::vector<uint8_t>(std::max<std::size_t>(kTextBufferSize, def.StorageSize()) + 1, 0);
}

}  // namespace

std::optional<std::string> ValueToFileText(const TFieldDefinition& def, const uint8_t* value,
                                           const TTextFileOptions& options) {
    std::vector<uint8_t> buffer = WorkBuffer(def);
    std::memcpy(buffer.data(), value, def.StorageSize());
    const uint8_t type = def.FieldType();
    bool converted = false;
    if (IsNumberType(type))
        converted = NumberDataToTextFmt(buffer, type, options.DecimalSeparator);
    else if (IsDateTimeType(type))
        converted = DateTimeDataToTextFmt(buffer, type, options.DateFormat, options.TimeFormat);
    else
        converted = ConvertFieldData(type, def.StorageSize(), def.Decimals(), fieldtype::String,
                                     kTextBufferSize, 0, buffer);
    if (!converted) return std::nullopt;
    const auto* text = reinterpret_cast<const char*>(buffer.data());
    return std::string(text, strnlen(text, kMaxValueTextLength));
}

std::optional<std::vector<uint8_t>> FileTextToValue(const TFieldDefinition& def, std::string_view text,
                                                    const TTextFileOptions& options) {
    std::vector<uint8_t> buffer = WorkBuffer(def);
    // No terminator is written here: at most 512 characters are copied, so the zero behind them is
    // the one left from WorkBuffer.
    std::copy_n(text.begin(), std::min(text.size(), kMaxValueTextLength), buffer.begin());
    const uint8_t type = def.FieldType();
    bool converted = false;
    if (IsNumberType(type))
        converted = TextToNumberDataFmt(buffer, type, def.Decimals(), options.DecimalSeparator);
    else if (IsDateTimeType(type))
        converted = TextToDateTimeDataFmt(buffer, type, options.DateFormat, options.TimeFormat);
    else
        converted = ConvertFieldData(fieldtype::String, kTextBufferSize, 0, type, def.StorageSize(),
                                     def.Decimals(), buffer);
    if (!converted) return std::nullopt;
    return buffer;
}

// The place comes from pointer arithmetic, so the definition must be an element of the cursor's
// own list and not a copy of one. The third element gives 2 + 1 = 3.
int16_t FieldPosition(const TDataCursor& cursor, const TFieldDefinition& def) {
    return static_cast<int16_t>(&def - cursor.FieldDefs().data() + 1);
}

}  // namespace zeltra
