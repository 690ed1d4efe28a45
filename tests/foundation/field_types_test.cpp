/*
 * Fixes the sizes, the byte layout and the accepted value texts of the field types. Tables of
 * cases drive the size and text checks, while the layout test reads the raw bytes of a definition
 * at fixed offsets. The final test changes the process-wide format settings to show that decimal
 * texts do not follow them, and puts the defaults back.
 */
#include "engine/foundation/values/field_types.h"

#include <gtest/gtest.h>

#include "platform/rtl/format_settings.h"

namespace zeltra {
namespace {

// Leaves the storage size uncomputed; tests that look at it call CalcFieldStorageSize themselves.
TFieldDefinition Def(uint8_t type, uint8_t subType = 0, uint16_t declared = 0, uint8_t decimals = 0) {
    TFieldDefinition def;
    def.SetFieldType(type);
    def.SetSubType(subType);
    def.SetDeclaredSize(declared);
    def.SetDecimals(decimals);
    return def;
}

TEST(FieldTypes, StorageMaximumAndKeySizes) {
    struct Case {
        uint8_t type, subType;
        uint16_t declared;
        uint16_t storage, maxValue, key;
    };
    // The last three columns are the storage, maximum value and key sizes. A wide string of 20
    // characters takes 2 * 20 + 1 = 41 bytes; one of 40000 would need 80001 and is held at 65535.
    // BCD is stored in 34 bytes but keyed in 8. Types 13, 17 and 200 use the declared size for
    // storage and key and report a maximum of 0, while type 0 stores nothing even with a declared
    // size of 5.
    const Case cases[] = {
        {fieldtype::String, 0, 20, 21, 513, 21},
        {fieldtype::String, fieldsubtype::WideChar, 20, 41, 256, 41},
        {fieldtype::String, fieldsubtype::GUID, 38, 39, 39, 39},
        {fieldtype::String, fieldsubtype::FixedChar, 10, 11, 513, 11},
        {fieldtype::Date, 0, 0, 4, 4, 4},
        {fieldtype::Blob, fieldsubtype::Memo, 0, 8, 513, 8},
        {fieldtype::Boolean, 0, 0, 2, 2, 2},
        {fieldtype::SmallInt, 0, 0, 2, 2, 2},
        {fieldtype::Integer, fieldsubtype::AutoInc, 0, 4, 4, 4},
        {fieldtype::Float, 0, 0, 8, 8, 8},
        {fieldtype::BCD, fieldsubtype::Money, 0, 34, 34, 8},
        {fieldtype::Bytes, 0, 16, 16, 513, 16},
        {fieldtype::Time, 0, 0, 4, 4, 4},
        {fieldtype::Timestamp, 0, 0, 8, 8, 8},
        {fieldtype::Word, 0, 0, 2, 2, 2},
        {fieldtype::VarBytes, 0, 100, 100, 513, 100},
        {fieldtype::LargeInt, 0, 0, 8, 8, 8},
        {13, 0, 12, 12, 0, 12},
        {17, 0, 3, 3, 0, 3},
        {200, 0, 7, 7, 0, 7},
        {0, 0, 5, 0, 0, 0},
        {fieldtype::String, fieldsubtype::WideChar, 40000, 65535, 256,
         65535},  // saturates instead of wrapping
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.type) << "/" << int(c.subType) << "/" << c.declared);
        TFieldDefinition def = Def(c.type, c.subType, c.declared);
        CalcFieldStorageSize(def);
        EXPECT_EQ(def.StorageSize(), c.storage);
        EXPECT_EQ(MaxValueSize(c.type, c.subType), c.maxValue);
        EXPECT_EQ(FieldKeySize(def), c.key);
    }
}

TEST(FieldTypes, DefinitionFieldsSitAtTheirOffsets) {
    // The declared size 0x1234 has two different bytes, so the checks at 166 and 167 prove that
    // the low byte comes first. BCD ignores that size for storage, which is why 169 and 170 hold
    // 34 and 0. The decimals appear twice, at 168 as set and at 171 as copied by
    // CopyFieldDecimals.
    TFieldDefinition def = Def(fieldtype::BCD, fieldsubtype::Money, 0x1234, 4);
    CalcFieldStorageSize(def);
    CopyFieldDecimals(def);
    EXPECT_EQ(def.bytes[164], fieldtype::BCD);
    EXPECT_EQ(def.bytes[165], fieldsubtype::Money);
    EXPECT_EQ(def.bytes[166], 0x34);
    EXPECT_EQ(def.bytes[167], 0x12);
    EXPECT_EQ(def.bytes[168], 4);
    EXPECT_EQ(def.bytes[169], 34);
    EXPECT_EQ(def.bytes[170], 0);
    EXPECT_EQ(def.bytes[171], 4);
}

TEST(FieldTypes, DefaultMinimumAndMaximumTexts) {
    struct Case {
        const char* text;
        uint8_t type;
        bool valid;
    };
    // The keywords match in either case but not with a trailing space. A date takes only
    // CURRENT_DATE and a time rejects it, while a timestamp takes all three keywords as well as a
    // date or a time alone. Integer limits are tested at the edge, such as 32768, one above the
    // SmallInt maximum. 2024 is a leap year, so February 29 is valid and 30 is not.
    const Case cases[] = {
        {"", fieldtype::Date, true},
        {"", fieldtype::Blob, true},
        {"", fieldtype::LargeInt, true},
        {"anything", fieldtype::String, true},
        {"anything", fieldtype::Bytes, true},
        {"anything", fieldtype::VarBytes, true},
        {"x", fieldtype::Blob, false},
        {"anything", 13, true},
        {"current_date", fieldtype::Date, true},
        {"CURRENT_TIMESTAMP", fieldtype::Date, false},
        {"CURRENT_TIME", fieldtype::Date, false},
        {"2024-02-29", fieldtype::Date, true},
        {"2024-02-30", fieldtype::Date, false},
        {"current_time", fieldtype::Time, true},
        {"CURRENT_DATE", fieldtype::Time, false},
        {"10:30 PM", fieldtype::Time, true},
        {"Current_Timestamp", fieldtype::Timestamp, true},
        {"current_date", fieldtype::Timestamp, true},
        {"CURRENT_TIME", fieldtype::Timestamp, true},
        {"2024-02-29 10:30", fieldtype::Timestamp, true},
        {"2024-02-29", fieldtype::Timestamp, true},
        {"10:30", fieldtype::Timestamp, true},
        {"CURRENT_DATE ", fieldtype::Timestamp, false},
        {"TRUE", fieldtype::Boolean, true},
        {"1", fieldtype::Boolean, false},
        {"-32768", fieldtype::SmallInt, true},
        {"32768", fieldtype::SmallInt, false},
        {"2147483647", fieldtype::Integer, true},
        {"2147483648", fieldtype::Integer, false},
        {"1.5e3", fieldtype::Float, true},
        {"1,5", fieldtype::Float, false},
        {"12.3456", fieldtype::BCD, true},
        {"12,5", fieldtype::BCD, false},
        {"65535", fieldtype::Word, true},
        {"-1", fieldtype::Word, false},
        {"-9223372036854775808", fieldtype::LargeInt, true},
        {"1.0", fieldtype::LargeInt, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IsValidFieldValueText(c.text, c.type), c.valid)
            << "'" << c.text << "' type " << int(c.type);
    }
}

TEST(FieldTypes, DecimalTextsAcceptOnlyThePointWhateverTheProcessSeparator) {
    rtl::TFormatSettings comma;
    comma.DecimalSeparator = ',';
    // The setting applies to the whole process, so the defaults are restored at the end of the
    // test to keep the comma away from later ones. The checks between use EXPECT, which lets a
    // failure still reach that line.
    rtl::SetDefaultFormatSettings(comma);
    EXPECT_TRUE(IsValidFieldValueText("1.5", fieldtype::Float));
    EXPECT_FALSE(IsValidFieldValueText("1,5", fieldtype::Float));
    EXPECT_FALSE(IsValidFieldValueText("1,5", fieldtype::BCD));
    rtl::SetDefaultFormatSettings(rtl::TFormatSettings{});
}

}  // namespace
}  // namespace zeltra
