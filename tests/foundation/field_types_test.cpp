#include "engine/foundation/field_types.h"

#include <gtest/gtest.h>

#include "platform/rtl/format_settings.h"

namespace zeltra {
namespace {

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
    const Case cases[] = {
        {ftString, 0, 20, 21, 513, 21},
        {ftString, fstWideChar, 20, 41, 256, 41},
        {ftString, fstGUID, 38, 39, 39, 39},
        {ftString, fstFixedChar, 10, 11, 513, 11},
        {ftDate, 0, 0, 4, 4, 4},
        {ftBlob, fstMemo, 0, 8, 513, 8},
        {ftBoolean, 0, 0, 2, 2, 2},
        {ftSmallInt, 0, 0, 2, 2, 2},
        {ftInteger, fstAutoInc, 0, 4, 4, 4},
        {ftFloat, 0, 0, 8, 8, 8},
        {ftBCD, fstMoney, 0, 34, 34, 8},
        {ftBytes, 0, 16, 16, 513, 16},
        {ftTime, 0, 0, 4, 4, 4},
        {ftTimestamp, 0, 0, 8, 8, 8},
        {ftWord, 0, 0, 2, 2, 2},
        {ftVarBytes, 0, 100, 100, 513, 100},
        {ftLargeInt, 0, 0, 8, 8, 8},
        {13, 0, 12, 12, 0, 12},
        {17, 0, 3, 3, 0, 3},
        {200, 0, 7, 7, 0, 7},
        {0, 0, 5, 0, 0, 0},
        {ftString, fstWideChar, 40000, 65535, 256, 65535},  // saturates instead of wrapping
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
    TFieldDefinition def = Def(ftBCD, fstMoney, 0x1234, 4);
    CalcFieldStorageSize(def);
    CopyFieldDecimals(def);
    EXPECT_EQ(def.bytes[164], ftBCD);
    EXPECT_EQ(def.bytes[165], fstMoney);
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
    const Case cases[] = {
        {"", ftDate, true},
        {"", ftBlob, true},
        {"", ftLargeInt, true},
        {"anything", ftString, true},
        {"anything", ftBytes, true},
        {"anything", ftVarBytes, true},
        {"x", ftBlob, false},
        {"anything", 13, true},
        {"current_date", ftDate, true},
        {"CURRENT_TIMESTAMP", ftDate, false},
        {"CURRENT_TIME", ftDate, false},
        {"2024-02-29", ftDate, true},
        {"2024-02-30", ftDate, false},
        {"current_time", ftTime, true},
        {"CURRENT_DATE", ftTime, false},
        {"10:30 PM", ftTime, true},
        {"Current_Timestamp", ftTimestamp, true},
        {"current_date", ftTimestamp, true},
        {"CURRENT_TIME", ftTimestamp, true},
        {"2024-02-29 10:30", ftTimestamp, true},
        {"2024-02-29", ftTimestamp, true},
        {"10:30", ftTimestamp, true},
        {"CURRENT_DATE ", ftTimestamp, false},
        {"TRUE", ftBoolean, true},
        {"1", ftBoolean, false},
        {"-32768", ftSmallInt, true},
        {"32768", ftSmallInt, false},
        {"2147483647", ftInteger, true},
        {"2147483648", ftInteger, false},
        {"1.5e3", ftFloat, true},
        {"1,5", ftFloat, false},
        {"12.3456", ftBCD, true},
        {"12,5", ftBCD, false},
        {"65535", ftWord, true},
        {"-1", ftWord, false},
        {"-9223372036854775808", ftLargeInt, true},
        {"1.0", ftLargeInt, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IsValidFieldValueText(c.text, c.type), c.valid)
            << "'" << c.text << "' type " << int(c.type);
    }
}

TEST(FieldTypes, DecimalTextsAcceptOnlyThePointWhateverTheProcessSeparator) {
    rtl::TFormatSettings comma;
    comma.DecimalSeparator = ',';
    rtl::SetDefaultFormatSettings(comma);
    EXPECT_TRUE(IsValidFieldValueText("1.5", ftFloat));
    EXPECT_FALSE(IsValidFieldValueText("1,5", ftFloat));
    EXPECT_FALSE(IsValidFieldValueText("1,5", ftBCD));
    rtl::SetDefaultFormatSettings(rtl::TFormatSettings{});
}

}  // namespace
}  // namespace zeltra
