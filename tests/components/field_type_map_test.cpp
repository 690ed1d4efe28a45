// The engine's field types against the dataset framework's: both maps, the
// mapping of real field definitions, default sizes and the size check.
#include "engine/components/field_type_map.h"

#include <gtest/gtest.h>

#include <functional>

#include "dataset/support/record_dataset.h"
#include "engine/foundation/values/bcd_conversion.h"
#include "platform/dataset/fields/numeric_fields.h"
#include "platform/rtl/exceptions.h"

namespace zeltra {
namespace {

using namespace dataset;

// One expectation of the map from an engine type and subtype pair to the framework's type.
struct EngineToPlatform {
    uint8_t type;
    uint8_t subType;
    TFieldType expected;
};

// Engine types 0 to 23 and above, then every subtype that changes the type,
// and the subtypes that must not.
const EngineToPlatform kEngineToPlatform[] = {
    {0, 0, ftUnknown},  {1, 0, ftString},    {2, 0, ftDate},       {3, 0, ftBlob},
    {4, 0, ftBoolean},  {5, 0, ftSmallint},  {6, 0, ftInteger},    {7, 0, ftFloat},
    {8, 0, ftBCD},      {9, 0, ftBytes},     {10, 0, ftTime},      {11, 0, ftDateTime},
    {12, 0, ftWord},    {13, 0, ftInteger},  {14, 0, ftUnknown},   {15, 0, ftVarBytes},
    {16, 0, ftUnknown}, {17, 0, ftUnknown},  {18, 0, ftLargeint},  {19, 0, ftLargeint},
    {20, 0, ftADT},     {21, 0, ftArray},    {22, 0, ftReference}, {23, 0, ftDataSet},
    {24, 0, ftUnknown}, {255, 0, ftUnknown}, {1, 31, ftFixedChar}, {1, 32, ftWideString},
    {1, 50, ftGuid},    {1, 21, ftString},   {9, 31, ftFixedChar}, {9, 32, ftWideString},
    {15, 50, ftGuid},   {6, 29, ftAutoInc},  {6, 21, ftInteger},   {7, 21, ftCurrency},
    {7, 29, ftFloat},   {8, 21, ftBCD},      {3, 21, ftBlob},      {3, 22, ftMemo},
    {3, 23, ftBlob},    {3, 24, ftMemo},     {3, 25, ftBlob},      {3, 26, ftGraphic},
    {3, 27, ftBlob},    {3, 28, ftBlob},     {3, 29, ftBlob},      {3, 30, ftBlob},
    {3, 31, ftBlob},    {3, 32, ftBlob},     {3, 33, ftMemo},      {3, 34, ftBlob},
    {3, 35, ftBlob},    {3, 36, ftBlob},     {3, 37, ftBlob},      {3, 40, ftBlob},
    {3, 50, ftBlob},    {24, 22, ftUnknown},
};

// The opposite direction, where a single framework type gives both the engine type and the
// subtype.
struct PlatformToEngine {
    TFieldType type;
    TEngineFieldType expected;
};

// Framework types without an engine form give {0, 0}. Several types share one entry, such as the
// OLE and Oracle BLOB types with the plain BLOB {3, 0}.
const PlatformToEngine kPlatformToEngine[] = {
    {ftUnknown, {0, 0}},      {ftString, {1, 0}},      {ftSmallint, {5, 0}},      {ftInteger, {6, 0}},
    {ftWord, {12, 0}},        {ftBoolean, {4, 0}},     {ftFloat, {7, 0}},         {ftCurrency, {7, 21}},
    {ftBCD, {8, 0}},          {ftDate, {2, 0}},        {ftTime, {10, 0}},         {ftDateTime, {11, 0}},
    {ftBytes, {9, 0}},        {ftVarBytes, {15, 0}},   {ftAutoInc, {6, 29}},      {ftBlob, {3, 0}},
    {ftMemo, {3, 22}},        {ftGraphic, {3, 26}},    {ftFmtMemo, {3, 22}},      {ftParadoxOle, {3, 0}},
    {ftDBaseOle, {3, 0}},     {ftTypedBinary, {3, 0}}, {ftCursor, {17, 0}},       {ftFixedChar, {1, 31}},
    {ftWideString, {1, 32}},  {ftLargeint, {18, 0}},   {ftADT, {20, 0}},          {ftArray, {21, 0}},
    {ftReference, {22, 0}},   {ftDataSet, {23, 0}},    {ftOraBlob, {3, 0}},       {ftOraClob, {3, 0}},
    {ftVariant, {0, 0}},      {ftInterface, {0, 0}},   {ftIDispatch, {0, 0}},     {ftGuid, {1, 50}},
    {ftTimeStamp, {0, 0}},    {ftFMTBcd, {0, 0}},      {ftFixedWideChar, {0, 0}}, {ftWideMemo, {0, 0}},
    {ftOraTimeStamp, {0, 0}}, {ftOraInterval, {0, 0}},
};

// The maps aren't inverses of each other. Engine types 6 and 13 both become ftInteger, which goes
// back to 6 alone, and ftFmtMemo becomes {3, 22}, which comes back as ftMemo. That is why each
// direction has its own table.
TEST(FieldTypeMap, BothDirectionsAsOneTable) {
    for (const EngineToPlatform& c : kEngineToPlatform)
        EXPECT_EQ(PlatformFieldType(c.type, c.subType), c.expected)
            << "engine type " << int(c.type) << " subtype " << int(c.subType);
    // Ties the table's length to the last value of the enumeration, so adding a framework type
    // behind it makes this fail until a row is added. It counts rows only and wouldn't notice one
    // that appears twice.
    ASSERT_EQ(std::size(kPlatformToEngine), std::size_t{ftOraInterval} + 1) << "every platform type";
    for (const PlatformToEngine& c : kPlatformToEngine)
        EXPECT_EQ(EngineFieldType(c.type), c.expected) << "platform type " << int(c.type);
}

// Types whose size isn't chosen by the user, such as integers and memos, give 0, and so does an
// unknown type.
TEST(FieldTypeMap, DefaultSizes) {
    const std::pair<TFieldType, int32_t> sizes[] = {
        {ftString, 20}, {ftFixedChar, 20}, {ftWideString, 20}, {ftBytes, 16}, {ftVarBytes, 16}, {ftBCD, 4},
        {ftArray, 10},  {ftGuid, 38},      {ftInteger, 0},     {ftMemo, 0},   {ftUnknown, 0},
    };
    for (const auto& [type, size] : sizes) EXPECT_EQ(DefaultFieldSize(type), size) << int(type);
}

// Builds a definition as the engine would hold it. The storage size is calculated last because it
// has only the finished definition to go by. The fixed number 7 and the name "Amount" are what the
// mapping test expects to find again.
TFieldDefinition Definition(uint8_t type, uint8_t subType, uint16_t size, uint8_t decimals = 0) {
    TFieldDefinition def;
    def.SetFieldNumber(7);
    def.SetName("Amount");
    def.SetFieldType(type);
    def.SetSubType(subType);
    def.SetDeclaredSize(size);
    def.SetDecimals(decimals);
    CalcFieldStorageSize(def);
    return def;
}

// Shows where the mapped size comes from, which depends on the type: the declared size for strings
// and variable bytes, the decimals for BCD, and 0 for types that have none.
TEST(FieldTypeMap, MapEngineFieldDefOnRealDefinitions) {
    struct Case {
        const char* what;
        TFieldDefinition def;
        TFieldType type;
        int32_t size;
    };
    // The auto-increment case declares a size of 4 and the unknown type one of 10; both must map
    // to 0. An unknown BLOB subtype falls back to a plain BLOB, but an unknown type becomes
    // ftUnknown.
    const Case cases[] = {
        {"wide string of 30", Definition(1, 32, 30), ftWideString, 30},
        {"BCD with 2 decimals", Definition(8, 0, 0, 2), ftBCD, 2},
        {"graphic BLOB", Definition(3, 26, 0), ftGraphic, 0},
        {"BLOB of an unknown subtype", Definition(3, 40, 0), ftBlob, 0},
        {"variable bytes keep their size", Definition(15, 0, 100), ftVarBytes, 100},
        {"an integer has no size", Definition(6, 29, 4), ftAutoInc, 0},
        {"a type the platform lacks", Definition(30, 0, 10), ftUnknown, 0},
    };
    for (const Case& c : cases) {
        // The mapping takes the type from the same pair the table test covers, and adds the size,
        // number and name.
        const TMappedFieldDef mapped = MapEngineFieldDef(c.def);
        EXPECT_EQ(mapped.DataType, c.type) << c.what;
        EXPECT_EQ(mapped.Size, c.size) << c.what;
        EXPECT_EQ(mapped.FieldNo, 7) << c.what;
        EXPECT_EQ(mapped.Name, "Amount") << c.what;
    }
}

// Each attribute gets a distinct value, so two of them swapped in the mapping would show.
TEST(FieldTypeMap, MapEngineFieldDefCopiesTheEngineAttributes) {
    TFieldDefinition def = Definition(1, 0, 30);
    def.SetRequired(true);
    // Stored as a plain number in the definition; 2 has to come out as the enumeration's upper
    // case.
    def.SetCharCase(2);
    def.SetCompressionLevel(6);
    def.SetDescription("Employee's name");
    def.SetMinValue("A");
    def.SetMaxValue("ZZZ");
    def.SetDefaultValue("Smith");
    const TMappedFieldDef mapped = MapEngineFieldDef(def);
    EXPECT_TRUE(mapped.Required);
    EXPECT_EQ(mapped.CharCase, TFieldCharCase::fcUpperCase);
    EXPECT_EQ(mapped.Compression, 6);
    EXPECT_EQ(mapped.Description, "Employee's name");
    EXPECT_EQ(mapped.MinValue, "A");
    EXPECT_EQ(mapped.MaxValue, "ZZZ");
    EXPECT_EQ(mapped.DefaultValue, "Smith");
    def.SetCharCase(9);  // damaged: no case change rather than a value outside the enumeration
    EXPECT_EQ(MapEngineFieldDef(def).CharCase, TFieldCharCase::fcNoChange);
}

// Strings take 1 to 512 characters, BCD 0 to 32 decimals, and integers and memos only 0.
TEST(FieldTypeMap, CheckFieldSizeAsATable) {
    struct Case {
        TFieldType type;
        int32_t size;
        bool valid;
    };
    // The sizes beyond 16 bits check that the whole 32-bit number is tested. Cut to 16 bits, 65537
    // would become 1 and -65024 would become 512, both valid for a string, and 65536 would become
    // 0, valid for BCD and integers.
    const Case cases[] = {
        {ftString, 0, false},      {ftString, 1, true},       {ftString, 512, true},
        {ftString, 513, false},    {ftString, 65537, false},  {ftString, -65024, false},
        {ftWideString, 512, true}, {ftFixedChar, 600, false}, {ftBytes, 0, false},
        {ftGuid, 38, true},        {ftBCD, 0, true},          {ftBCD, 32, true},
        {ftBCD, 33, false},        {ftBCD, 65536, false},     {ftInteger, 0, true},
        {ftInteger, 4, false},     {ftInteger, 65536, false}, {ftMemo, 0, true},
        {ftMemo, 240, false},      {ftUnknown, 0, true},
    };
    for (const Case& c : cases) {
        if (c.valid) {
            EXPECT_NO_THROW(CheckFieldSize(c.type, c.size)) << int(c.type) << " size " << c.size;
        } else {
            // Three outcomes are told apart: no exception is reported as a failure, a database
            // error must carry the exact message, and an exception of another type leaves the test
            // and fails it.
            try {
                CheckFieldSize(c.type, c.size);
                ADD_FAILURE() << int(c.type) << " size " << c.size << " passed";
            } catch (const rtl::EDatabaseError& e) {
                EXPECT_EQ(e.Message(), "Invalid field size");
            }
        }
    }
}

// The expected bytes come from the engine's own conversion and not from literals, so the field and
// the engine must agree on sign, zero and a value too large for 32 bits, with 0, 2 and 4 decimals
// each.
TEST(FieldTypeMap, ABcdFieldLeavesTheBytesOfTheEnginesConversion) {
    // Declared before the field that is attached to it, so the field is destroyed first.
    dataset::testing::TRecordDataSet dataSet;
    TBCDField field;
    field.SetDataSet(&dataSet);
    for (uint8_t decimals : {0, 2, 4}) {
        for (int64_t raw : {int64_t{-12345678}, int64_t{0}, int64_t{99999999999}}) {
            // For a BCD field the size is the number of decimals, so it has to be set before the
            // value is converted.
            field.SetSize(decimals);
            field.SetAsCurrency(Currency::FromRaw(raw));
            TBcd expected;
            CurrencyToBcd(decimals, expected, Currency::FromRaw(raw));
            const auto native = dataSet.Native(field);
            // A field without a value has no native bytes to look at, so the test stops here
            // before the result is dereferenced.
            ASSERT_TRUE(native.has_value());
            // The length of the native value sets how many bytes are compared, so the engine's BCD
            // must be at least that long.
            EXPECT_TRUE(std::equal(native->begin(), native->end(), expected.bytes.begin()))
                << int(decimals) << " " << raw;
        }
    }
}

}  // namespace
}  // namespace zeltra
