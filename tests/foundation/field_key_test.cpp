/*
 * Pins down the exact bytes that field values turn into as index keys, a form in which comparing
 * bytes from the left follows the order of the values. KeyOf encodes a stored value behind an
 * untouched flag byte and returns the rest, and the tests compare that with bytes written out by
 * hand. Strings are copied up to their terminator and upper-cased on request, and BCD values are
 * rounded to four decimals.
 */
#include "engine/foundation/values/field_key.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "engine/foundation/values/bcd_conversion.h"
#include "platform/rtl/endian.h"

namespace zeltra {
namespace {

// The storage size is computed last because it depends on the type, subtype and declared size set
// before it.
TFieldDefinition Field(uint8_t type, uint16_t declaredSize = 0, uint8_t subType = 0) {
    TFieldDefinition def;
    def.SetFieldType(type);
    def.SetSubType(subType);
    def.SetDeclaredSize(declaredSize);
    CalcFieldStorageSize(def);
    return def;
}

// The key bytes after the null flag; the flag byte is never written.
std::vector<uint8_t> KeyOf(const TFieldDefinition& def, const std::vector<uint8_t>& value, int32_t locale = 0,
                           bool upperCase = false) {
    // FieldKeySize does not count the flag byte, hence the extra one. The junk fill lets the check
    // below notice a write to it.
    std::vector<uint8_t> key(1 + FieldKeySize(def), 0xAA);
    EncodeFieldKey(def, value.data(), key.data(), locale, upperCase);
    EXPECT_EQ(key[0], 0xAA);
    return {key.begin() + 1, key.end()};
}

// Gives the value as a record stores it, low byte first, so the encoder has to reverse the bytes.
template <typename T>
std::vector<uint8_t> Stored(T value) {
    std::vector<uint8_t> bytes(sizeof(T));
    rtl::StoreLE(bytes.data(), value);
    return bytes;
}

TEST(FieldKey, EncodesEachTypeWithItsSortableForm) {
    struct Case {
        const char* name;
        TFieldDefinition def;
        std::vector<uint8_t> value;
        std::vector<uint8_t> key;
    };
    TBcd bcd;
    CurrencyToBcd(2, bcd, Currency::FromRaw(123400));
    // Signed integers are written high byte first with the sign bit flipped: 738886 is 0x000B4646
    // and becomes 0x800B4646, while -1 becomes 0x7FFFFFFF and so sorts below it. Word and boolean
    // values are only reversed. A negative float has every bit inverted, so -1.0 goes from 0xBFF0
    // and zeros to 0x400F and ones. BCD is keyed as the value times 10,000, which for 12.34 is
    // 123400 or 0x1E208, again with the sign bit flipped.
    const Case cases[] = {
        {"date 2024-01-01", Field(fieldtype::Date), Stored<int32_t>(738886), {0x80, 0x0B, 0x46, 0x46}},
        {"time 12:00", Field(fieldtype::Time), Stored<int32_t>(43200000), {0x82, 0x93, 0x2E, 0x00}},
        {"integer -1", Field(fieldtype::Integer), Stored<int32_t>(-1), {0x7F, 0xFF, 0xFF, 0xFF}},
        {"small integer 1", Field(fieldtype::SmallInt), Stored<int16_t>(1), {0x80, 0x01}},
        {"boolean all ones", Field(fieldtype::Boolean), Stored<uint16_t>(65535), {0xFF, 0xFF}},
        {"word 1", Field(fieldtype::Word), Stored<uint16_t>(1), {0x00, 0x01}},
        {"float -1.0",
         Field(fieldtype::Float),
         Stored<double>(-1.0),
         {0x40, 0x0F, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
        {"timestamp 2024-01-01 12:00",
         Field(fieldtype::Timestamp),
         Stored<double>(63839793600000.0),
         {0xC2, 0xCD, 0x07, 0xEE, 0x1C, 0x2B, 0x00, 0x00}},
        {"large integer 1", Field(fieldtype::LargeInt), Stored<int64_t>(1), {0x80, 0, 0, 0, 0, 0, 0, 0x01}},
        {"BCD 12.34",
         Field(fieldtype::BCD),
         {bcd.bytes.begin(), bcd.bytes.end()},
         {0x80, 0x00, 0x00, 0x00, 0x00, 0x01, 0xE2, 0x08}},
        {"bytes copied", Field(fieldtype::Bytes, 3), {0x03, 0x00, 0xFF}, {0x03, 0x00, 0xFF}},
    };
    for (const auto& c : cases) EXPECT_EQ(KeyOf(c.def, c.value), c.key) << c.name;
}

TEST(FieldKey, StringsAreCopiedAndUpperCasedOnlyWhenAsked) {
    // A declared size of 8 is stored in 9 bytes, one of them for the terminator, and the key is as
    // long.
    const TFieldDefinition def = Field(fieldtype::String, 8);
    std::vector<uint8_t> value(def.StorageSize(), 0);
    std::memcpy(value.data(), "M\xFCller", 6);
    value[7] = 'x';  // a stale byte after the terminator never reaches the key
    const std::vector<uint8_t> asStored = {'M', 0xFC, 'l', 'l', 'e', 'r', 0, 0, 0};
    const std::vector<uint8_t> upper = {'M', 0xDC, 'L', 'L', 'E', 'R', 0, 0, 0};
    EXPECT_EQ(KeyOf(def, value), asStored);
    EXPECT_EQ(KeyOf(def, value, 0, true), upper);
    EXPECT_EQ(KeyOf(def, value, 0x0407, true), upper);
    EXPECT_EQ(value[1], 0xFC) << "the value itself is left as it is";
}

TEST(FieldKey, BcdKeysRoundToFourDecimals) {
    TBcd precise, rounded;
    // 1.00004 with five decimals keys like 1.0.
    CurrencyToBcd(4, rounded, Currency::FromRaw(10000));
    precise = rounded;
    precise.bytes[1] = 5;
    std::memset(precise.bytes.data() + 2, 0, 32);
    precise.SetNibble(26, 1);  // the units digit of 27 integer digits
    // Digits 27 to 31 are the five decimals, so this sets the last one to 4. Times 10,000 the
    // value is 10000.4, which rounds to 10000, the raw value of 1.0.
    precise.SetNibble(31, 4);
    const TFieldDefinition def = Field(fieldtype::BCD);
    EXPECT_EQ(KeyOf(def, {precise.bytes.begin(), precise.bytes.end()}),
              KeyOf(def, {rounded.bytes.begin(), rounded.bytes.end()}));
}

}  // namespace
}  // namespace zeltra
