// Calls of declared custom functions through the engine component: the
// handler's result converted into the declared type byte by byte, a text
// result too long for its buffer refused, no handler giving NULL, and a
// function used in a table's filter and in a query receiving the row's
// values as named, typed parameters.
#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "components/support/dataset_table.h"
#include "engine/components/query_component.h"
#include "engine/components/query_params.h"
#include "engine/components/table_component.h"
#include "engine/foundation/values/field_type_codes.h"
#include "platform/dataset/fields/field.h"
#include "platform/rtl/bcd_conversion.h"
#include "platform/rtl/date_time.h"
#include "platform/rtl/endian.h"

namespace zeltra {
namespace {

using componenttest::MessageOf;
using dataset::Variant;

// The value's little-endian bytes, sizeof(T) of them, so T picks the width a case expects:
// LE<int16_t>(200) gives C8 00 and LE<int32_t>(-7) gives F9 FF FF FF.
template <typename T>
std::vector<uint8_t> LE(T value) {
    std::vector<uint8_t> bytes(sizeof(T));
    rtl::StoreLE<T>(bytes.data(), value);
    return bytes;
}

// The text followed by zeros up to size: Text("notes", 6) ends in one zero byte, Text("raw", 3)
// has none. A longer text throws, because the copy would run past the end of the vector.
std::vector<uint8_t> Text(const std::string& text, std::size_t size) {
    if (text.size() > size) throw std::length_error("text longer than its field");
    std::vector<uint8_t> bytes(size, 0);
    std::copy(text.begin(), text.end(), bytes.begin());
    return bytes;
}

class CustomFunctionCalls : public componenttest::ComponentTest {
protected:
    // Installs a handler that answers result whatever it is asked, then has the core call it for
    // the declared type. The handler holds a copy of result, since it stays installed after Call
    // has returned.
    TCustomFunctionResult Call(const Variant& result, uint8_t type, uint8_t subType = 0) {
        GlobalEngine->SetOnCustomFunction(
            [result](TZELTRAEngine&, const std::string&, TZELTRAParams&, Variant& out) { out = result; });
        // The declaration is passed in directly, so these tests add no F to the engine's
        // Functions().
        return GlobalEngine->Core().DoCustomFunction(
            {.Name = rtl::ShortString("F"), .ResultType = type, .ResultSubType = subType});
    }
};

TEST_F(CustomFunctionCalls, TheResultIsConvertedIntoTheDeclaredType) {
    const rtl::TDateTime day = rtl::EncodeDate(2024, 3, 1);
    // The raw value 12345 is converted here and handed out by the handler in the currency case, so
    // the two must agree over all 34 bytes.
    std::vector<uint8_t> money(34);
    rtl::CurrencyToStoredBcd(4, money.data(), rtl::Currency::FromRaw(12345));
    struct Case {
        const char* what;
        Variant result;
        uint8_t type, subType;
        std::optional<std::vector<uint8_t>> bytes;
    };
    // The declared type, not the variant's own kind, sets the width: a one-byte 200 declared
    // SmallInt comes back in two bytes. A String fills 513 bytes, 512 characters and a closing
    // zero, however short the text; a Memo is its text and one zero, a plain Blob the text alone.
    // The last three rows have no conversion and expect NULL, not an error.
    const Case cases[] = {
        {"null", Variant::Null(), fieldtype::Integer, 0, std::nullopt},
        {"unassigned", Variant(), fieldtype::Integer, 0, std::nullopt},
        {"small integer", Variant(int16_t{-7}), fieldtype::Integer, 0, LE<int32_t>(-7)},
        {"byte", Variant(uint8_t{200}), fieldtype::SmallInt, 0, LE<int16_t>(200)},
        {"integer", Variant(70000), fieldtype::Float, 0, LE<double>(70000)},
        {"double", Variant(2.5), fieldtype::Float, 0, LE<double>(2.5)},
        {"currency", Variant(rtl::Currency::FromRaw(12345)), fieldtype::BCD, 0, money},
        {"date", Variant::FromDate(day), fieldtype::Date, 0, LE<int32_t>(rtl::DateTimeToTimeStamp(day).Date)},
        {"boolean", Variant(true), fieldtype::Boolean, 0, LE<int16_t>(1)},
        {"string", Variant("abc"), fieldtype::String, 0, Text("abc", 513)},
        {"512 characters", Variant(std::string(512, 'k')), fieldtype::String, 0,
         Text(std::string(512, 'k'), 513)},
        {"memo", Variant("notes"), fieldtype::Blob, fieldsubtype::Memo, Text("notes", 6)},
        {"blob", Variant("raw"), fieldtype::Blob, 0, Text("raw", 3)},
        {"blob of a number", Variant(5), fieldtype::Blob, 0, std::nullopt},
        {"no conversion for the kind", Variant(int64_t{5}), fieldtype::Integer, 0, std::nullopt},
        {"text that is no number", Variant("x"), fieldtype::Integer, 0, std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(Call(c.result, c.type, c.subType), c.bytes) << c.what;
}

// 512 characters pass in the table above, so 513 is the first length refused. The refusal is an
// exception, while a value that cannot be converted quietly gives NULL.
TEST_F(CustomFunctionCalls, ATextResultOverFiveHundredTwelveCharactersIsRefused) {
    EXPECT_EQ(MessageOf([&] { Call(Variant(std::string(513, 'k')), fieldtype::String); }),
              "The result of function 'F' has 513 characters, at most 512 are allowed");
    // As a memo it has no such limit.
    EXPECT_EQ(Call(Variant(std::string(513, 'k')), fieldtype::Blob, fieldsubtype::Memo)->size(), 514u);
}

TEST_F(CustomFunctionCalls, WithoutAHandlerTheResultIsNull) {
    // Puts a handler in place first, so that the NULL below comes from taking it away and not from
    // never having set one.
    Call(Variant(1), fieldtype::Integer);
    GlobalEngine->SetOnCustomFunction({});
    EXPECT_EQ(GlobalEngine->Core().DoCustomFunction(
                  {.Name = rtl::ShortString("F"), .ResultType = fieldtype::Integer}),
              std::nullopt);
}

// A function in a filter gets each row's values; its result decides the row.
class CustomFunctionInFilter : public componenttest::DatasetTest {
protected:
    // Skips DatasetTest::SetUp and builds the database itself, so that Probe is declared before
    // anything is opened; a declaration can no longer change once the engine is active.
    void SetUp() override {
        componenttest::ComponentTest::SetUp();
        TZELTRAFunction& probe = *GlobalEngine->Functions().Add();
        probe.SetName("Probe");
        probe.SetResultType(dataset::ftString);
        // In the order of the arguments used below: EmpID, Name, DeletedBy.
        for (auto type : {dataset::ftInteger, dataset::ftString, dataset::ftString})
            probe.Params().Add()->SetDataType(type);
        database_ = std::make_unique<TZELTRADatabase>(nullptr);
        database_->SetDatabaseName("Holvane");
        database_->SetDirectory(folder_.Path());
        database_->Open();
        componenttest::CreateAbsenceTable(*database_);
    }
};

TEST_F(CustomFunctionInFilter, ArgumentsArriveAsParametersAndTheResultFilters) {
    std::vector<std::string> seen;
    // Stays installed for the query further down too. Rows of even EmpID leave the result
    // unassigned, which counts as NULL.
    GlobalEngine->SetOnCustomFunction(
        [&](TZELTRAEngine&, const std::string& name, TZELTRAParams& params, Variant& result) {
            std::string line = name;
            // Each parameter adds its type code and its value, with NULL spelled out so that it
            // differs from an empty text. In the lines expected below 3 is ftInteger and 1 is
            // ftString.
            for (int32_t i = 0; i < params.Count(); ++i)
                line += " " + std::to_string(params[i].DataType()) + ":" +
                        (params[i].IsNull() ? "NULL" : params[i].AsString());
            seen.push_back(line);
            // Rows of odd EmpID pass; a 513-character text is no result at all.
            if (params[0].AsInteger() == 5)
                result = Variant(std::string(513, 'x'));
            else if (params[0].AsInteger() % 2 == 1)
                result = Variant("yes");
        });
    TZELTRATable table(nullptr);
    table.SetDatabaseName("Holvane");
    table.SetTableName("Absence");
    table.SetFilterText("Probe(EmpID, Name, DeletedBy) = 'yes'");
    table.SetFiltered(true);
    table.Open();
    // Rows 2 and 4 gave NULL and row 5 a text too long. None of them equals 'yes', and the refused
    // text drops its row without failing the scan.
    EXPECT_EQ(componenttest::EmpIDs(table), "1,3");
    ASSERT_FALSE(seen.empty());
    // Declared as Probe, the name reaches the handler in upper case.
    EXPECT_EQ(seen.front().substr(0, 6), "PROBE ");
    // Searched for rather than taken by position, so the test does not depend on how often or in
    // which order the filter visits the rows.
    EXPECT_NE(std::find(seen.begin(), seen.end(), "PROBE 3:2 1:Brown 1:NULL"), seen.end());
    EXPECT_NE(std::find(seen.begin(), seen.end(), "PROBE 3:1 1:Adams 1:E12"), seen.end());
    table.Close();

    // The same function in an SQL statement.
    TZELTRAQuery query(nullptr);
    query.SetDatabaseName("Holvane");
    query.SQL().Add("select EmpID, Probe(EmpID, Name, DeletedBy) as P from Absence order by EmpID");
    query.Open();
    std::string results;
    for (; !query.Eof(); query.Next())
        results += (query.FieldByName("P").IsNull() ? "NULL" : query.FieldByName("P").AsString()) + ",";
    // The query has no filter, so all five rows appear, and the too long text of row 5 shows as
    // NULL instead of stopping the statement.
    EXPECT_EQ(results, "yes,NULL,yes,NULL,NULL,");
    query.Close();

    // Without a handler the function is NULL, so no row passes.
    GlobalEngine->SetOnCustomFunction({});
    // The filter text and Filtered are still set from before, so Eof right after opening means
    // that no row passed.
    table.Open();
    EXPECT_TRUE(table.Eof());
}

}  // namespace
}  // namespace zeltra
