// Variant conversions: every kind to every target, Null and Unassigned
// included; a conversion that cannot be made raises EConvertError.
#include "platform/dataset/values/variant.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>

#include "dataset/support/case_name.h"
#include "platform/rtl/date_time.h"
#include "platform/rtl/exceptions.h"

namespace dataset {
namespace {

enum class Target { Integer, Int64, Double, Currency, DateTime, Boolean, String };

// The converted value written as text, so one table holds every target.
std::string Convert(const Variant& value, Target target) {
    // Integer targets are printed directly; the floating, currency and date results go back
    // through a Variant, so those rows also depend on its conversion to text.
    switch (target) {
        case Target::Integer:
            return std::to_string(value.AsInteger());
        case Target::Int64:
            return std::to_string(value.AsInt64());
        case Target::Double:
            return Variant(value.AsDouble()).AsString();
        case Target::Currency:
            return Variant(value.AsCurrency()).AsString();
        case Target::DateTime:
            // FromDate keeps the value a date. Wrapped as a plain double, 12/13/2026 would come
            // out as a day number.
            return Variant::FromDate(value.AsDateTime()).AsString();
        case Target::Boolean:
            // Lower case on purpose of the table: a Boolean target gives "true", while the
            // variant's own text for the same value is "True".
            return value.AsBoolean() ? "true" : "false";
        case Target::String:
            return value.AsString();
    }
    return {};
}

// One row of the table. The description also becomes the test's name with each character that is
// not a letter or digit replaced by "_", so two descriptions must still differ after that
// replacement.
struct ConversionCase {
    const char* what;
    Variant value;
    Target target;
    // None when the conversion fails.
    std::optional<std::string> result;
};

// Must stay above the table that uses it: objects at namespace scope in one source file are
// initialised in the order of their definitions.
const rtl::TDateTime kDecember13 = rtl::EncodeDate(2026, 12, 13);

// Ties go to the even neighbour: 2.5 gives 2 and 3.5 gives 4. 0.03125 is exact in binary, so at
// four decimals it is a true tie between 0.0312 and 0.0313 and gives 0.0312. FromRaw counts
// ten-thousandths, so 125000 is 12.5 and becomes 12. The "beyond" rows sit outside their target's
// range: 4294967295 exceeds 2147483647, and 1e16 times 10000 no longer fits in 64 bits. Unassigned
// converts to the target's zero or empty value, whereas Null raises.
const ConversionCase kConversions[] = {
    {"unassigned to integer", Variant(), Target::Integer, "0"},
    {"unassigned to string", Variant(), Target::String, ""},
    {"unassigned to boolean", Variant(), Target::Boolean, "false"},
    {"null to integer", Variant::Null(), Target::Integer, std::nullopt},
    {"null to string", Variant::Null(), Target::String, std::nullopt},
    {"null to boolean", Variant::Null(), Target::Boolean, std::nullopt},
    {"null to date", Variant::Null(), Target::DateTime, std::nullopt},
    {"smallint to string", Variant(int16_t{-5}), Target::String, "-5"},
    {"byte to double", Variant(uint8_t{200}), Target::Double, "200"},
    {"shortint to integer", Variant(int8_t{-128}), Target::Integer, "-128"},
    {"word to integer", Variant(uint16_t{65535}), Target::Integer, "65535"},
    {"longword beyond integer", Variant(uint32_t{4294967295u}), Target::Integer, std::nullopt},
    {"longword to int64", Variant(uint32_t{4294967295u}), Target::Int64, "4294967295"},
    {"int64 beyond integer", Variant(int64_t{10000000000}), Target::Integer, std::nullopt},
    {"single rounds half to even", Variant(2.5f), Target::Integer, "2"},
    {"double rounds half to even", Variant(3.5), Target::Integer, "4"},
    {"negative double rounds half to even", Variant(-2.5), Target::Integer, "-2"},
    {"double beyond int64", Variant(1e20), Target::Int64, std::nullopt},
    {"double to currency rounds half to even at four decimals", Variant(0.03125), Target::Currency, "0.0312"},
    {"double beyond currency", Variant(1e16), Target::Currency, std::nullopt},
    {"currency to string", Variant(rtl::Currency::FromRaw(123456)), Target::String, "12.3456"},
    {"currency to integer", Variant(rtl::Currency::FromRaw(125000)), Target::Integer, "12"},
    {"currency to double", Variant(rtl::Currency::FromRaw(-123456)), Target::Double, "-12.3456"},
    {"date to string", Variant::FromDate(kDecember13), Target::String, "12/13/2026"},
    {"date and time to string", Variant::FromDate(kDecember13 + rtl::EncodeTime(10, 30, 0, 0)),
     Target::String, "12/13/2026 10:30:00 AM"},
    {"date to double", Variant::FromDate(2.75), Target::Double, "2.75"},
    {"true to integer", Variant(true), Target::Integer, "-1"},
    {"true to string", Variant(true), Target::String, "True"},
    {"integer to boolean", Variant(int32_t{2}), Target::Boolean, "true"},
    {"zero to boolean", Variant(0.0), Target::Boolean, "false"},
    {"text to integer", Variant("42"), Target::Integer, "42"},
    {"decimal text to integer", Variant("4.5"), Target::Integer, "4"},
    {"text to double", Variant("-0.25"), Target::Double, "-0.25"},
    {"text to currency", Variant("1234.5678"), Target::Currency, "1234.5678"},
    {"text to boolean ignores case", Variant("tRUE"), Target::Boolean, "true"},
    {"number text to boolean", Variant("0"), Target::Boolean, "false"},
    {"text to date", Variant("12/13/2026"), Target::DateTime, "12/13/2026"},
    {"word text to integer", Variant("abc"), Target::Integer, std::nullopt},
    {"word text to boolean", Variant("yes"), Target::Boolean, std::nullopt},
    {"word text to date", Variant("soon"), Target::DateTime, std::nullopt},
    {"array to integer", Variant::Array({Variant(1)}), Target::Integer, std::nullopt},
    {"bytes to string", Variant::Bytes({65}), Target::String, std::nullopt},
};

// Adds nothing to the base; it only gives the parameterised test its own suite to be instantiated
// from.
class VariantConversions : public ::testing::TestWithParam<ConversionCase> {};

TEST_P(VariantConversions, GiveTheValueOrRaiseEConvertError) {
    const ConversionCase& c = GetParam();
    if (c.result) {
        // The comparison is between texts, so a wrong digit, a lost fraction or a changed date
        // layout fails the row as well as a wrong value.
        EXPECT_EQ(Convert(c.value, c.target), *c.result);
    } else {
        // Only EConvertError passes; a conversion that returns a value or throws an unrelated type
        // fails the row.
        EXPECT_THROW(Convert(c.value, c.target), rtl::EConvertError);
    }
}

// CaseName turns "null to integer" into "null_to_integer", which is how a failing row is found in
// the test output.
INSTANTIATE_TEST_SUITE_P(Table, VariantConversions, ::testing::ValuesIn(kConversions),
                         testing::CaseName<::testing::TestParamInfo<ConversionCase>>);

TEST(Variant, AFailedConversionNamesBothTypes) {
    try {
        (void)Variant::Null().AsInteger();
        // Fails the test when no exception came. FAIL returns from the function and throws
        // nothing, so the handler below cannot swallow it.
        FAIL();
    } catch (const rtl::EConvertError& e) {
        EXPECT_EQ(e.Message(), "Could not convert variant of type (Null) into type (Integer)");
    }
}

// Equality makes no conversion between kinds: a 32-bit 1 differs from a 64-bit 1, and the double
// 1.0 differs from the date whose day number is 1.0. Null equals Null, unlike in SQL, but not
// Unassigned. Arrays compare element by element, nulls included.
TEST(Variant, EqualityNeedsTheSameKindAndValue) {
    EXPECT_EQ(Variant(int32_t{1}), Variant(int32_t{1}));
    EXPECT_NE(Variant(int32_t{1}), Variant(int64_t{1}));
    EXPECT_NE(Variant(1.0), Variant::FromDate(1.0));
    EXPECT_EQ(Variant::Null(), Variant::Null());
    EXPECT_NE(Variant::Null(), Variant());
    EXPECT_EQ(Variant::Array({Variant("a"), Variant::Null()}),
              Variant::Array({Variant("a"), Variant::Null()}));
    EXPECT_NE(Variant::Bytes({1, 2}), Variant::Bytes({1, 3}));
}

}  // namespace
}  // namespace dataset
