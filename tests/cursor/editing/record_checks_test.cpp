// What a new record starts with and what a write refuses: defaults of every
// type (the CURRENT_ texts in any case, a blank string default giving NULL),
// required fields and the bounds of strings, numbers, dates and booleans.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "cursor/support/editing_fixture.h"
#include "engine/foundation/core/engine_error.h"
#include "engine/foundation/values/bcd_conversion.h"
#include "engine/storage/tables/data_table.h"
#include "platform/rtl/clock.h"
#include "platform/rtl/date_time.h"
#include "platform/rtl/endian.h"
#include "support/temp_folder.h"

namespace zeltra {
namespace {

using cursortest::Field;

// 2026-03-14 09:30 on the fixed clock.
const rtl::TDateTime kNow = rtl::EncodeDate(2026, 3, 14) + rtl::EncodeTime(9, 30, 0, 0);

// One row gives one field of the test table: its definition, the default as text, and how to read
// the stored value back. The row's place in kDefaults is also the field's place in the table.
struct TDefaultCase {
    const char* Name;
    uint8_t Type;
    uint16_t Size;
    uint8_t SubType;
    const char* Default;
    // The stored value as its engine form reads, or empty for NULL.
    std::function<std::string(const uint8_t*)> Read;
    // Empty stands for NULL, so a row can't expect a value that is stored but reads as empty text.
    std::string Expected;
};

// Reads up to the first zero byte, so a stored string must carry its terminator. For "Cut", of
// size 4, the text "abcd" fills the field and the zero has to follow it.
std::string Text(const uint8_t* value) {
    return reinterpret_cast<const char*>(value);
}
// Makes a reader for a little-endian integer. T has to match the width and sign of the stored
// type: SmallInt read as uint16_t would turn -3 into 65533.
template <typename T>
std::function<std::string(const uint8_t*)> Number() {
    return [](const uint8_t* value) { return std::to_string(rtl::LoadLE<T>(value)); };
}
// Gives the day as a distance from the fixed clock's day, so today reads "0" and 2026-03-16 reads
// "2".
std::string DateOf(const uint8_t* value) {
    return std::to_string(rtl::LoadLE<int32_t>(value) -
                          rtl::DateTimeToTimeStamp(rtl::EncodeDate(2026, 3, 14)).Date);
}

// Times are milliseconds since midnight: 09:30 is 570 minutes of 60,000, or 34,200,000. The BCD
// value reads through a currency scaled by 10,000, so 7.5 gives 75000.
const TDefaultCase kDefaults[] = {
    {"Title", fieldtype::String, 10, 0, "  Leave   ", Text, "  Leave"},
    {"Blank", fieldtype::String, 10, 0, "   ", Text, ""},
    {"Fixed", fieldtype::String, 10, fieldsubtype::FixedChar, "ab  ", Text, "ab  "},
    {"Cut", fieldtype::String, 4, 0, "abcdefg", Text, "abcd"},
    {"Guid", fieldtype::String, 39, 0, "current_guid",
     [](const uint8_t* v) { return std::to_string(strlen(Text(v).c_str())); }, "38"},
    {"Today", fieldtype::Date, 0, 0, "current_date", DateOf, "0"},
    {"TodayUpper", fieldtype::Date, 0, 0, "CURRENT_DATE", DateOf, "0"},
    {"Literal", fieldtype::Date, 0, 0, "2026-03-16", DateOf, "2"},
    {"Flag", fieldtype::Boolean, 0, 0, "TRUE", Number<uint16_t>(), "1"},
    {"Small", fieldtype::SmallInt, 0, 0, "-3", Number<int16_t>(), "-3"},
    {"Whole", fieldtype::Integer, 0, 0, "40000", Number<int32_t>(), "40000"},
    {"Count", fieldtype::Word, 0, 0, "65535", Number<uint16_t>(), "65535"},
    {"Large", fieldtype::LargeInt, 0, 0, "9000000000", Number<int64_t>(), "9000000000"},
    {"Rate", fieldtype::Float, 0, 0, "1.25",
     [](const uint8_t* v) { return std::to_string(rtl::LoadLE<double>(v)); }, "1.250000"},
    {"Hours", fieldtype::BCD, 0, 0, "7.5",
     [](const uint8_t* v) { return std::to_string(StoredBcdToCurrency(v).raw); }, "75000"},
    {"Start", fieldtype::Time, 0, 0, "Current_Time", Number<int32_t>(),
     std::to_string((9 * 60 + 30) * 60'000)},
    {"Noon", fieldtype::Time, 0, 0, "12:00", Number<int32_t>(), std::to_string(12 * 3'600'000)},
    {"StampDay", fieldtype::Timestamp, 0, 0, "current_date",
     [](const uint8_t* v) {
         // A timestamp is a double counting milliseconds. Taking off midnight of the fixed day
         // leaves zero only when current_date stored the day without its 09:30.
         return std::to_string(rtl::LoadLE<double>(v) -
                               rtl::TimeStampToMSecs(rtl::DateTimeToTimeStamp(rtl::EncodeDate(2026, 3, 14))));
     },
     "0.000000"},
    {"StampTime", fieldtype::Timestamp, 0, 0, "CURRENT_TIME",
     [](const uint8_t* v) { return std::to_string(rtl::MSecsToTimeStamp(rtl::LoadLE<double>(v)).Time); },
     std::to_string((9 * 60 + 30) * 60'000)},
    {"NoDefault", fieldtype::Integer, 0, 0, "", Number<int32_t>(), ""},
};

class RecordChecks : public ::testing::Test {
protected:
    void SetUp() override { cursortest::StartedEngine(); }
    // The cursor that creates the table is the one the tests go on to use; they make no OpenCursor
    // call of their own.
    std::unique_ptr<TDataCursor> Create(TTableDesign design) {
        std::unique_ptr<TDataCursor> cursor = database_.NewCursor("Checks");
        cursor->Exclusive = true;
        cursor->CreateTable(design, true);
        return cursor;
    }
    // Declared before database_, whose initializer takes its path. Members are destroyed in
    // reverse order, so the folder outlasts the database.
    ostest::TempFolder folder_;
    cursortest::TDatabase database_{folder_.Path()};
};

TEST_F(RecordChecks, ANewRecordHoldsEveryDefaultInItsStoredForm) {
    // Has to stand before InitRecord fills in the CURRENT_ defaults, since the expected values are
    // worked out from kNow.
    rtl::TScopedFixedClock clock(kNow);
    TTableDesign design;
    int16_t number = 1;
    for (const TDefaultCase& c : kDefaults) {
        // Field numbers start at 1 and follow the rows, so row i becomes field i + 1 and lies at
        // index i of FieldDefs.
        design.Fields.push_back(Field(number++, c.Name, c.Type, c.Size, c.SubType));
        design.Fields.back().SetDefaultValue(c.Default);
        if (c.Type == fieldtype::BCD) design.Fields.back().SetDecimals(2);
    }
    std::unique_ptr<TDataCursor> cursor = Create(design);
    cursortest::TImage image(*cursor);
    // Fills the image with bytes that are not zero, so that whatever InitRecord fails to set
    // shows: a null flag left at 0xAA would make NoDefault read as holding a value.
    std::memset(image.data(), 0xAA, cursor->RecordSize());
    cursor->InitRecord(image.data());
    EXPECT_EQ(image.RecordID(), 0u);
    for (const TDefaultCase& c : kDefaults) {
        SCOPED_TRACE(c.Name);
        // The row's address gives its index, which works only because the loop takes c by
        // reference; a copy would lie outside the array.
        const TFieldDefinition& def = cursor->FieldDefs()[&c - kDefaults];
        // A field begins with a flag byte, 0 for NULL, and its value starts one byte further on.
        const bool isNull = image.data()[def.Offset()] == 0;
        EXPECT_EQ(isNull, c.Expected.empty());
        if (!isNull) {
            EXPECT_EQ(c.Read(image.data() + def.Offset() + 1), c.Expected);
        }
    }
    // Two new records never share an identifier.
    cursortest::TImage other(*cursor);
    cursor->InitRecord(other.data());
    EXPECT_NE(image.Text("Guid"), other.Text("Guid"));
}

// One change made to a record that is otherwise within its bounds, with the error code and the
// field name the refusal must carry. Field isn't compared when the write succeeds.
struct TCheckCase {
    const char* Name;
    std::function<void(cursortest::TImage&)> Set;
    uint16_t Expected;  // 0: written
    const char* Field;
};

TEST_F(RecordChecks, AWriteIsRefusedByTheFirstFieldOutOfItsBounds) {
    // The upper bound of Taken is CURRENT_DATE, so the fixed clock makes 14 March the last day
    // accepted and 15 March the first refused.
    rtl::TScopedFixedClock clock(kNow);
    TTableDesign design;
    design.Fields = {Field(1, "Name", fieldtype::String, 10), Field(2, "Days", fieldtype::Integer),
                     Field(3, "Paid", fieldtype::Boolean),    Field(4, "Closed", fieldtype::Boolean),
                     Field(5, "Taken", fieldtype::Date),      Field(6, "Code", fieldtype::String, 10)};
    design.Fields[0].SetRequired(true);
    design.Fields[1].SetMinValue("-2");
    design.Fields[1].SetMaxValue("30");
    design.Fields[2].SetMinValue("TRUE");
    design.Fields[3].SetMaxValue("FALSE");
    design.Fields[4].SetMinValue("2026-01-01");
    design.Fields[4].SetMaxValue("CURRENT_DATE");
    // Text bounds compare as strings: "C" lies inside, "Ma" comes after "M" because it is longer,
    // and the empty text comes before "B".
    design.Fields[5].SetMinValue("B");
    design.Fields[5].SetMaxValue("M");
    std::unique_ptr<TDataCursor> cursor = Create(design);
    // The lambda keeps a string_view, so the name passed in must outlive it, as the literals below
    // do.
    auto boolean = [](std::string_view field, bool value) {
        return [=](cursortest::TImage& image) { image.SetInt(field, value ? 1 : 0); };
    };
    auto date = [](rtl::TDateTime value) {
        return
            [=](cursortest::TImage& image) { image.SetInt("Taken", rtl::DateTimeToTimeStamp(value).Date); };
    };
    const TCheckCase cases[] = {
        {"every value inside", [](cursortest::TImage&) {}, 0, ""},
        {"required missing", [](cursortest::TImage& i) { i.SetNull("Name"); }, ZELTRA_REQDERR, "Name"},
        {"required empty text", [](cursortest::TImage& i) { i.SetText("Name", ""); }, ZELTRA_REQDERR, "Name"},
        {"at the minimum", [](cursortest::TImage& i) { i.SetInt("Days", -2); }, 0, ""},
        {"below the minimum", [](cursortest::TImage& i) { i.SetInt("Days", -3); }, ZELTRA_MINVALERR, "Days"},
        {"at the maximum", [](cursortest::TImage& i) { i.SetInt("Days", 30); }, 0, ""},
        {"above the maximum", [](cursortest::TImage& i) { i.SetInt("Days", 31); }, ZELTRA_MAXVALERR, "Days"},
        {"a NULL number has no bounds", [](cursortest::TImage& i) { i.SetNull("Days"); }, 0, ""},
        {"minimum TRUE refuses FALSE", boolean("Paid", false), ZELTRA_MINVALERR, "Paid"},
        {"maximum FALSE refuses TRUE", boolean("Closed", true), ZELTRA_MAXVALERR, "Closed"},
        {"a date before the minimum", date(rtl::EncodeDate(2025, 12, 31)), ZELTRA_MINVALERR, "Taken"},
        {"today is the maximum", date(rtl::EncodeDate(2026, 3, 14)), 0, ""},
        {"a date after today", date(rtl::EncodeDate(2026, 3, 15)), ZELTRA_MAXVALERR, "Taken"},
        {"a NULL string is the empty text", [](cursortest::TImage& i) { i.SetNull("Code"); },
         ZELTRA_MINVALERR, "Code"},
        {"a text above the maximum", [](cursortest::TImage& i) { i.SetText("Code", "Ma"); }, ZELTRA_MAXVALERR,
         "Code"},
        {"the first failure in field order",
         [](cursortest::TImage& i) {
             // Both fields are wrong, 99 being above 30, yet the error must name Name: it is field
             // 1 and Days is field 2, whatever the order they were set in.
             i.SetInt("Days", 99);
             i.SetNull("Name");
         },
         ZELTRA_REQDERR, "Name"},
    };
    for (const TCheckCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // Each case gets its own image with every field set within its bounds, so that a refusal
        // can come only from what Set changes afterwards.
        cursortest::TImage image(*cursor);
        image.SetText("Name", "Jones");
        image.SetInt("Days", 3);
        image.SetInt("Paid", 1);
        image.SetInt("Closed", 0);
        image.SetInt("Taken", rtl::DateTimeToTimeStamp(rtl::EncodeDate(2026, 2, 1)).Date);
        image.SetText("Code", "C");
        c.Set(image);
        // Read anew for each case, because accepted rows stay in the table and the count grows
        // from case to case.
        const int32_t before = cursor->GetTableRecordCount();
        try {
            cursor->AppendRecord(image.data(), {.SkipUniqueCheck = true});
            // Reached only when the append did not throw, so a case that expected a refusal fails
            // here.
            EXPECT_EQ(c.Expected, 0);
            EXPECT_EQ(cursor->GetTableRecordCount(), before + 1);
        } catch (const EZELTRAEngineError& error) {
            // A case that should have been written has 0 here, so an unexpected refusal fails on
            // this comparison.
            EXPECT_EQ(error.ErrorCode, c.Expected);
            EXPECT_EQ(error.FieldName, c.Field);
            EXPECT_EQ(error.TableName, "Checks");
            // A refused append must not have counted its record.
            EXPECT_EQ(cursor->GetTableRecordCount(), before);
        }
    }
}

}  // namespace
}  // namespace zeltra
