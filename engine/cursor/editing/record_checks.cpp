// What a record must hold before it is written: a new record's defaults, and
// the required, minimum and maximum checks of every insert and update. Default
// and bound texts are the engine's canonical literals; CURRENT_DATE,
// CURRENT_TIME, CURRENT_TIMESTAMP and CURRENT_GUID (in any case) stand for the
// moment or a new identifier.
#include <array>
#include <cmath>
#include <cstring>
#include <string>

#include "engine/cursor/data_cursor.h"
#include "engine/foundation/core/data_engine.h"
#include "engine/foundation/text/locale_compare.h"
#include "engine/foundation/values/bcd_conversion.h"
#include "engine/foundation/values/stored_values.h"
#include "engine/foundation/values/value_conversion.h"
#include "engine/storage/tables/data_table.h"
#include "platform/os/system_info.h"
#include "platform/rtl/ansi_case.h"
#include "platform/rtl/clock.h"
#include "platform/rtl/endian.h"

namespace zeltra {
namespace {

// The work area of a text converted in place: the longest string value and its terminator.
constexpr std::size_t kTextValueSize = 513;

// Date and Time take 4 bytes of dest, a Timestamp 8. The time part is milliseconds since midnight:
// 06:00, a day fraction of 0.25, is stored as 21600000.
void StoreDateTime(uint8_t type, rtl::TDateTime value, std::span<uint8_t> dest) {
    const rtl::TTimeStamp stamp = rtl::DateTimeToTimeStamp(value);
    if (type == fieldtype::Date)
        rtl::StoreLE<int32_t>(dest.data(), stamp.Date);
    else if (type == fieldtype::Time)
        rtl::StoreLE<int32_t>(dest.data(), stamp.Time);
    else
        rtl::StoreLE<double>(dest.data(), rtl::TimeStampToMSecs(stamp));
}

// The moment a CURRENT_ text stands for in a field of the type; nullopt for any other text.
std::optional<rtl::TDateTime> CurrentMoment(uint8_t type, const std::string& upper) {
    const rtl::TDateTime now = rtl::Now();
    // The whole part of a date-time is its day, so 45000.25 leaves 0.25, which is 06:00.
    const rtl::TDateTime timeOfDay = now - std::floor(now);
    if (type == fieldtype::Date && upper == "CURRENT_DATE") return rtl::Date();
    if (type == fieldtype::Time && upper == "CURRENT_TIME") return timeOfDay;
    // A timestamp field takes all three words, and CURRENT_TIME gives it a moment whose day part
    // is zero. A Date or Time field takes only its own word; with another one the text goes on to
    // the ordinary conversion.
    if (type == fieldtype::Timestamp) {
        if (upper == "CURRENT_TIMESTAMP") return now;
        if (upper == "CURRENT_DATE") return rtl::Date();
        if (upper == "CURRENT_TIME") return timeOfDay;
    }
    return std::nullopt;
}

// -1, 0 or 1 for two stored values of a field that is not a string.
int CompareStoredValues(uint8_t type, const uint8_t* a, const uint8_t* b) {
    // Subtracting the two comparisons and not the values cannot overflow: 3 against 5 gives 0 - 1
    // = -1.
    auto compare = [](auto x, auto y) { return (x > y) - (x < y); };
    switch (type) {
        case fieldtype::SmallInt:
            return compare(rtl::LoadLE<int16_t>(a), rtl::LoadLE<int16_t>(b));
        case fieldtype::Boolean:
        case fieldtype::Word:
            return compare(rtl::LoadLE<uint16_t>(a), rtl::LoadLE<uint16_t>(b));
        case fieldtype::Date:
        case fieldtype::Time:
        case fieldtype::Integer:
            return compare(rtl::LoadLE<int32_t>(a), rtl::LoadLE<int32_t>(b));
        case fieldtype::LargeInt:
            return compare(rtl::LoadLE<int64_t>(a), rtl::LoadLE<int64_t>(b));
        case fieldtype::Float:
        case fieldtype::Timestamp:
            return compare(rtl::LoadLE<double>(a), rtl::LoadLE<double>(b));
        case fieldtype::BCD:
            return compare(StoredBcdToCurrency(a).raw, StoredBcdToCurrency(b).raw);
        // A type without an order here counts as equal, so neither a minimum nor a maximum refuses
        // it.
        default:
            return 0;
    }
}

}  // namespace

// Turns a default or bound text into the bytes a field of this type stores, without the null flag.
// False means that the type takes no text, and value is then untouched; the callers here pass a
// zeroed buffer of the field's storage size.
bool TDataCursor::TextToFieldValue(const TFieldDefinition& def, const rtl::ShortString& text,
                                   std::span<uint8_t> value) const {
    const uint8_t type = def.FieldType();
    const std::string upper = rtl::AnsiUpperCase(text.view());
    if (const std::optional<rtl::TDateTime> moment = CurrentMoment(type, upper)) {
        StoreDateTime(type, *moment, value);
        return true;
    }
    switch (type) {
        case fieldtype::String:
            // The upper-case copy serves only to recognise the word: any other text is stored in
            // its own case.
            WriteBufferText(value, upper == "CURRENT_GUID" ? os::NewGUIDText().view() : text.view());
            return true;
        case fieldtype::Date:
        case fieldtype::Boolean:
        case fieldtype::SmallInt:
        case fieldtype::Integer:
        case fieldtype::Word:
        case fieldtype::Float:
        case fieldtype::BCD:
        case fieldtype::Time:
        case fieldtype::Timestamp:
        case fieldtype::LargeInt: {
            // The text goes in and the converted value comes out at the start of the same buffer,
            // so it is sized for the text and only the field's own bytes are copied on.
            std::array<uint8_t, kTextValueSize> work{};
            WriteBufferText(work, text.view());
            ConvertFieldData(fieldtype::String, kTextValueSize, 0, type, def.StorageSize(), def.Decimals(),
                             work);
            std::memcpy(value.data(), work.data(), value.size());
            return true;
        }
        default:
            // Bytes, variable bytes and BLOB values take no text.
            return false;
    }
}

// ---- Defaults --------------------------------------------------------------------------------

void TDataCursor::InitRecord(uint8_t* buffer) {
    // Zero bytes leave the fields NULL, since a null flag of 0 means NULL; each default then
    // overwrites its own field alone.
    std::memset(buffer, 0, RecordSize());
    if (!HasDefaults()) return;
    for (const TFieldDefinition& def : table_->DataFile().FieldDefs()) {
        if (def.Calculated() || def.DefaultValue().empty() || def.FieldType() == fieldtype::Blob) continue;
        StoreDefault(def, buffer);
    }
}

void TDataCursor::StoreDefault(const TFieldDefinition& def, uint8_t* record) {
    std::vector<uint8_t> value(def.StorageSize(), 0);
    if (!TextToFieldValue(def, def.DefaultValue(), value)) return;
    SetTableFieldValue(def.FieldNumber(), record, false, value.data());
}

// ---- Validity ----------------------------------------------------------------------------------

void TDataCursor::CheckValidity(const uint8_t* record) {
    // The first field that fails raises its error, the required check coming before the bounds.
    // AppendRecord and ModifyRecord call this before they change a cached unit, so a refused
    // record has no cached changes to undo.
    for (const TFieldDefinition& def : table_->DataFile().FieldDefs()) {
        if (def.Calculated()) continue;
        const bool hasMin = !def.MinValue().empty();
        const bool hasMax = !def.MaxValue().empty();
        if (!def.Required() && !hasMin && !hasMax) continue;
        // The flag byte stands in front of the value: a field at offset 25 has its flag there and
        // its value from 26.
        const bool isNull = record[def.Offset()] == 0;
        if (def.Required() && isNull) RaiseTableError(ZELTRA_REQDERR, def.Name().view());
        // A NULL string compares as the empty text; other NULL values have no bounds.
        if (isNull && def.FieldType() != fieldtype::String) continue;
        const uint8_t* value = record + def.Offset() + 1;
        // Bounds are inclusive: with a minimum of 10, a value of 10 passes and 9 raises the error.
        if (hasMin && CheckFieldBound(def, true, value)) RaiseTableError(ZELTRA_MINVALERR, def.Name().view());
        if (hasMax && CheckFieldBound(def, false, value))
            RaiseTableError(ZELTRA_MAXVALERR, def.Name().view());
    }
}

// True when the value lies outside the bound; false when it is on it or inside it, or when the
// field's type takes no bound text.
bool TDataCursor::CheckFieldBound(const TFieldDefinition& def, bool minimum, const uint8_t* value) const {
    const rtl::ShortString bound = minimum ? def.MinValue() : def.MaxValue();
    int order = 0;
    if (def.FieldType() == fieldtype::String) {
        const auto* text = reinterpret_cast<const char*>(value);
        // A text that fills its field may have no terminator, so the search for one stops at the
        // storage size.
        order = LocaleCompareTexts(static_cast<int32_t>(LocaleID()),
                                   std::string_view(text, strnlen(text, def.StorageSize())), bound.view(), 0,
                                   false);
    } else {
        // The bound text is converted anew for each check, so a maximum of CURRENT_DATE moves on
        // with the calendar.
        std::vector<uint8_t> boundValue(def.StorageSize(), 0);
        if (!TextToFieldValue(def, bound, boundValue)) return false;
        order = CompareStoredValues(def.FieldType(), value, boundValue.data());
    }
    return minimum ? order < 0 : order > 0;
}

}  // namespace zeltra
