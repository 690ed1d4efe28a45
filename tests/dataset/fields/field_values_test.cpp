// Each field class through its accessors: the native bytes a value leaves in
// the dataset and the value read back, at the limits of each type.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <limits>
#include <memory>
#include <string>

#include "dataset/support/case_name.h"
#include "dataset/support/record_dataset.h"
#include "platform/dataset/fields/field_classes.h"
#include "platform/rtl/date_time.h"
#include "platform/rtl/exceptions.h"

namespace dataset {
namespace {

using testing::TRecordDataSet;

// Two lower-case digits a byte, high half first, in memory order: the bytes 0xff 0x7f give "ff7f".
std::string Hex(const std::vector<uint8_t>& bytes) {
    static const char kDigits[] = "0123456789abcdef";
    std::string text;
    for (uint8_t b : bytes) {
        text += kDigits[b >> 4];
        text += kDigits[b & 15];
    }
    return text;
}

// Zero times gives an empty string; the expected values below use it for runs of zero bytes.
std::string Repeat(const std::string& part, int times) {
    std::string text;
    for (int i = 0; i < times; ++i) text += part;
    return text;
}

// One value written through one accessor, with what must then be found in three forms: the raw
// bytes, the variant and the text.
struct FieldCase {
    const char* what;
    // A factory rather than a field, because the parameter is shared and const while each run
    // needs a field of its own.
    std::function<std::unique_ptr<TField>()> make;
    std::function<void(TField&)> write;
    // Empty for a null field.
    std::string nativeHex;
    Variant value;
    std::string text;
};

// Builds the factory for a field class. Any negative size leaves the size the class starts with,
// so 0 would still be passed to SetSize.
template <typename F>
std::function<std::unique_ptr<TField>()> Make(int32_t size = -1) {
    // The size is captured by value, as the lambda runs long after this call has returned.
    return [size] {
        auto field = std::make_unique<F>();
        if (size >= 0) field->SetSize(size);
        return field;
    };
}

// These strings must stay above the table: objects in one source file are initialised in the order
// of their definitions, and the table copies them.
const std::string k512(512, 'x');
// -1234.5678 with four decimals: precision 32, sign and scale 4, the eight
// digits in the last eight of the 32 nibbles.
const std::string kNegativeBcd = "2084" + Repeat("00", 12) + "12345678" + Repeat("00", 16);

// Numbers are stored low byte first, so 2147483647, 0x7fffffff, reads "ffffff7f". A date is a day
// count in which 30 December 1899 is 693594, 0x0a955a, hence "5a950a00". A time counts
// milliseconds: 23:59:59.999 is 86399999, 0x05265bff. A date-time is a double holding milliseconds
// on the same day count. Strings end in a zero byte beyond their size, and variable bytes begin
// with a two-byte length.
const FieldCase kCases[] = {
    {"integer max", Make<TIntegerField>(), [](TField& f) { f.SetAsInteger(2147483647); }, "ffffff7f",
     Variant(int32_t{2147483647}), "2147483647"},
    {"integer min by text", Make<TIntegerField>(), [](TField& f) { f.SetAsString("-2147483648"); },
     "00000080", Variant(std::numeric_limits<int32_t>::min()), "-2147483648"},
    {"integer null", Make<TIntegerField>(), [](TField& f) { f.Clear(); }, "", Variant::Null(), ""},
    {"integer null by variant", Make<TIntegerField>(), [](TField& f) { f.SetAsVariant(Variant::Null()); }, "",
     Variant::Null(), ""},
    {"smallint min", Make<TSmallintField>(), [](TField& f) { f.SetAsInteger(-32768); }, "0080",
     Variant(int32_t{-32768}), "-32768"},
    {"word max", Make<TWordField>(), [](TField& f) { f.SetAsInteger(65535); }, "ffff",
     Variant(int32_t{65535}), "65535"},
    {"autoinc", Make<TAutoIncField>(), [](TField& f) { f.SetAsVariant(Variant(int16_t{7})); }, "07000000",
     Variant(int32_t{7}), "7"},
    {"largeint min", Make<TLargeintField>(),
     [](TField& f) { f.SetAsLargeInt(std::numeric_limits<int64_t>::min()); }, "0000000000000080",
     Variant(std::numeric_limits<int64_t>::min()), "-9223372036854775808"},
    {"integer from a float rounds half to even", Make<TIntegerField>(), [](TField& f) { f.SetAsFloat(2.5); },
     "02000000", Variant(int32_t{2}), "2"},
    {"boolean true", Make<TBooleanField>(), [](TField& f) { f.SetAsBoolean(true); }, "0100", Variant(true),
     "True"},
    {"boolean false by text", Make<TBooleanField>(), [](TField& f) { f.SetAsString("fALSE"); }, "0000",
     Variant(false), "False"},
    {"float", Make<TFloatField>(), [](TField& f) { f.SetAsFloat(1.5); }, "000000000000f83f", Variant(1.5),
     "1.5"},
    {"currency", Make<TCurrencyField>(), [](TField& f) { f.SetAsCurrency(rtl::Currency::FromRaw(12345678)); },
     "adfa5c6d454a9340", Variant(1234.5678), "1234.5678"},
    {"negative BCD with four decimals", Make<TBCDField>(),
     [](TField& f) { f.SetAsCurrency(rtl::Currency::FromRaw(-12345678)); }, kNegativeBcd,
     Variant(rtl::Currency::FromRaw(-12345678)), "-1234.5678"},
    {"BCD with two decimals drops the rest", Make<TBCDField>(2),
     [](TField& f) { f.SetAsString("-1234.5678"); }, "2082" + Repeat("00", 13) + "123456" + Repeat("00", 16),
     Variant(rtl::Currency::FromRaw(-12345600)), "-1234.56"},
    {"date before 30 December 1899", Make<TDateField>(),
     [](TField& f) { f.SetAsDateTime(rtl::EncodeDate(1850, 6, 15)); }, "ab4e0a00",
     Variant::FromDate(rtl::EncodeDate(1850, 6, 15)), "6/15/1850"},
    {"date keeps only the day", Make<TDateField>(),
     [](TField& f) { f.SetAsDateTime(rtl::EncodeDate(1899, 12, 30) + rtl::EncodeTime(18, 0, 0, 0)); },
     "5a950a00", Variant::FromDate(0), "12/30/1899"},
    {"time at the last millisecond", Make<TTimeField>(),
     [](TField& f) { f.SetAsDateTime(rtl::EncodeTime(23, 59, 59, 999)); }, "ff5b2605",
     Variant::FromDate(rtl::EncodeTime(23, 59, 59, 999)), "11:59:59 PM"},
    {"date-time", Make<TDateTimeField>(),
     [](TField& f) { f.SetAsDateTime(rtl::EncodeDate(2026, 12, 13) + rtl::EncodeTime(10, 30, 15, 250)); },
     "00e99b23c312cd42", Variant::FromDate(rtl::EncodeDate(2026, 12, 13) + rtl::EncodeTime(10, 30, 15, 250)),
     "12/13/2026 10:30:15 AM"},
    {"string of 512 characters", Make<TStringField>(512), [](TField& f) { f.SetAsString(k512); },
     Hex(std::vector<uint8_t>(512, 'x')) + "00", Variant(k512), k512},
    {"string cut at its size", Make<TStringField>(3), [](TField& f) { f.SetAsString("abcdef"); }, "61626300",
     Variant("abc"), "abc"},
    {"string from an integer", Make<TStringField>(5), [](TField& f) { f.SetAsInteger(-42); },
     "2d34320000"
     "00",
     Variant("-42"), "-42"},
    {"fixed characters keep their blanks",
     [] { return std::make_unique<TStringField>(nullptr, ftFixedChar); },
     [](TField& f) { f.SetAsString("ab  "); }, "6162202000" + Repeat("00", 16), Variant("ab  "), "ab  "},
    {"wide string has room for two bytes a character", Make<TWideStringField>(2),
     [](TField& f) { f.SetAsString("abcdef"); }, "6162636400", Variant("abcd"), "abcd"},
    {"bytes", Make<TBytesField>(4),
     [](TField& f) {
         // Two bytes go into a field of four: the rest is filled with zeros, and reading gives
         // back all four, not the two that were written.
         f.SetAsVariant(Variant::Bytes({1, 2}));
     },
     "01020000", Variant::Bytes({1, 2, 0, 0}), std::string("\x01\x02\0\0", 4)},
    {"variable bytes", Make<TVarBytesField>(4), [](TField& f) { f.SetAsString("abcdef"); }, "040061626364",
     Variant::Bytes({'a', 'b', 'c', 'd'}), "abcd"},
    {"memo", Make<TMemoField>(), [](TField& f) { f.SetAsString("hello"); }, "68656c6c6f", Variant("hello"),
     "hello"},
    {"BLOB cleared", Make<TBlobField>(),
     [](TField& f) {
         // The value is written first so that Clear has something to remove; otherwise the case
         // would pass on a field that was null all along.
         f.SetAsString("x");
         f.Clear();
     },
     "", Variant::Null(), ""},
};

// The leading colons are needed: inside this namespace a plain testing means dataset::testing,
// where the helpers live.
class FieldValues : public ::testing::TestWithParam<FieldCase> {};

// Writes through the field, then looks at the result from both sides: the bytes the dataset holds,
// and the field's own reading of them. Checking the bytes as well catches a write and a read that
// are wrong in matching ways.
TEST_P(FieldValues, LeaveTheirNativeBytesAndReadBack) {
    const FieldCase& c = GetParam();
    // Declared before the field so that it is destroyed after it; the field keeps a pointer to it.
    TRecordDataSet dataSet;
    std::unique_ptr<TField> field = c.make();
    field->SetFieldName("F");
    // The field must be attached before the write, since the value is kept by the dataset and not
    // by the field.
    field->SetDataSet(&dataSet);
    c.write(*field);
    auto native = dataSet.Native(*field);
    // A missing value and an empty hex text are treated as the same thing, so a null field and a
    // value of no bytes can't be told apart here; the IsNull check that follows expects null for
    // both.
    EXPECT_EQ(native ? Hex(*native) : "", c.nativeHex);
    EXPECT_EQ(field->IsNull(), c.nativeHex.empty());
    // The type name is printed on failure because two variants may show the same number and differ
    // only in type.
    EXPECT_EQ(field->AsVariant(), c.value) << field->AsVariant().TypeName();
    EXPECT_EQ(field->AsString(), c.text);
}

INSTANTIATE_TEST_SUITE_P(EachFieldClass, FieldValues, ::testing::ValuesIn(kCases),
                         testing::CaseName<::testing::TestParamInfo<FieldCase>>);

// Walks the whole range of type numbers and checks NewField against the list of types that have no
// class. The check works in both directions: a type that loses its class fails, and so does a
// listed type that gains one, which must then be taken off the list.
TEST(FieldValues, EachTypeWithAFieldClassGetsAFieldOfThatType) {
    const std::vector<TFieldType> withoutClass = {ftUnknown,   ftCursor,       ftADT,        ftArray,
                                                  ftReference, ftDataSet,      ftVariant,    ftInterface,
                                                  ftIDispatch, ftTimeStamp,    ftFMTBcd,     ftFixedWideChar,
                                                  ftWideMemo,  ftOraTimeStamp, ftOraInterval};
    // Goes by number, so it covers the types between the two ends without naming them; a type
    // added after ftOraInterval would need a new upper end.
    for (int t = ftUnknown; t <= ftOraInterval; ++t) {
        const auto type = static_cast<TFieldType>(t);
        std::unique_ptr<TField> field = NewField(type);
        const bool served = std::find(withoutClass.begin(), withoutClass.end(), type) == withoutClass.end();
        // An assertion, not an expectation: the first mismatch ends the test and prints the type's
        // number.
        ASSERT_EQ(field != nullptr, served) << t;
        if (field) {
            EXPECT_EQ(field->DataType(), type);
            EXPECT_EQ(field->IsBlob(), IsBlobType(type)) << t;
        }
    }
}

// Clears a field of each listed type and reads it through the accessors; none of these reads may
// throw.
TEST(FieldValues, NullFieldsReadAsZeroFalseAndEmpty) {
    TRecordDataSet dataSet;
    for (TFieldType type : {ftInteger, ftSmallint, ftLargeint, ftFloat, ftCurrency, ftBCD, ftBoolean, ftDate,
                            ftTime, ftDateTime, ftString}) {
        std::unique_ptr<TField> field = NewField(type);
        field->SetDataSet(&dataSet);
        field->Clear();
        EXPECT_TRUE(field->IsNull()) << type;
        EXPECT_EQ(field->AsString(), "") << type;
        EXPECT_TRUE(field->AsVariant().IsNull()) << type;
        // The Boolean and the date and time types are left out of the numeric read; for them the
        // test checks only the null flag, the text and the variant.
        if (type != ftBoolean && type != ftDate && type != ftTime && type != ftDateTime) {
            EXPECT_EQ(field->AsFloat(), 0) << type;
        }
    }
}

// One action that must raise an error, with the exact message expected from it.
struct FailureCase {
    const char* what;
    std::function<std::unique_ptr<TField>()> make;
    std::function<void(TField&)> act;
    // Empty for an EConvertError whose text is not the point.
    std::string message;
};

// The field is named F in the test, which is where the name in the messages comes from. Range
// errors lie one step beyond the limit, such as 32768 for a smallint. In the BCD case 30 of the 32
// digits are decimals, which leaves two for the whole part, and 1000 needs four.
const FailureCase kFailures[] = {
    {"integer above its range", Make<TIntegerField>(), [](TField& f) { f.SetAsLargeInt(2147483648LL); },
     "2147483648 is not a valid value for field 'F'. The allowed range is -2147483648 to 2147483647"},
    {"word below its range", Make<TWordField>(), [](TField& f) { f.SetAsInteger(-1); },
     "-1 is not a valid value for field 'F'. The allowed range is 0 to 65535"},
    {"smallint above its range", Make<TSmallintField>(), [](TField& f) { f.SetAsInteger(32768); },
     "32768 is not a valid value for field 'F'. The allowed range is -32768 to 32767"},
    {"integer as Boolean", Make<TIntegerField>(), [](TField& f) { (void)f.AsBoolean(); },
     "Cannot access field 'F' as type Boolean"},
    {"date as integer", Make<TDateField>(), [](TField& f) { f.SetAsInteger(1); },
     "Cannot access field 'F' as type Integer"},
    {"integer text", Make<TIntegerField>(), [](TField& f) { f.SetAsString("12x"); },
     "'12x' is not a valid integer value"},
    {"Boolean text", Make<TBooleanField>(), [](TField& f) { f.SetAsString("maybe"); },
     "'maybe' is not a valid boolean value"},
    {"date text", Make<TDateField>(), [](TField& f) { f.SetAsString("13/31/2026"); },
     "'13/31/2026' is not a valid date"},
    {"float text", Make<TFloatField>(), [](TField& f) { f.SetAsString("1.2.3"); },
     "'1.2.3' is not a valid floating point value"},
    {"BCD that needs more than 32 digits", Make<TBCDField>(30),
     [](TField& f) { f.SetAsCurrency(rtl::Currency::FromUnits(1000)); }, ""},
    {"integer size", Make<TIntegerField>(), [](TField& f) { f.SetSize(4); }, "Invalid field size"},
    {"string size", Make<TStringField>(), [](TField& f) { f.SetSize(-1); }, "Invalid field size"},
    {"GUID size", Make<TGuidField>(), [](TField& f) { f.SetSize(20); }, "Invalid field size"},
};

class FieldFailures : public ::testing::TestWithParam<FailureCase> {};

// Runs the action on a field that was never written and checks two things: the error, and that the
// failed call left the dataset's bytes as they were.
TEST_P(FieldFailures, RaiseAndLeaveTheValue) {
    const FailureCase& c = GetParam();
    TRecordDataSet dataSet;
    std::unique_ptr<TField> field = c.make();
    field->SetFieldName("F");
    field->SetDataSet(&dataSet);
    // Taken after attaching, because the bytes are looked up in the dataset, and before the
    // action, so that it can be compared at the end.
    const auto before = dataSet.Native(*field);
    try {
        c.act(*field);
        // FAIL records the failure and returns from the test, so the comparison at the end is not
        // reached when nothing was thrown.
        FAIL() << "no error";
    } catch (const rtl::Exception& e) {
        // The cases raise different exception classes, so the handler takes their common base;
        // only a case without a message checks the class itself.
        if (c.message.empty())
            EXPECT_NE(dynamic_cast<const rtl::EConvertError*>(&e), nullptr) << e.what();
        else
            EXPECT_EQ(e.Message(), c.message);
    }
    EXPECT_EQ(dataSet.Native(*field), before);
}

INSTANTIATE_TEST_SUITE_P(EachFieldClass, FieldFailures, ::testing::ValuesIn(kFailures),
                         testing::CaseName<::testing::TestParamInfo<FailureCase>>);

// While the handler runs, reading the field gives the value about to be written, although the
// dataset still holds the old one. An exception from the handler stops the write: 13 is seen and
// refused, and 5 stays.
TEST(FieldValues, ValidationSeesTheNewValueAndCanRefuseIt) {
    TRecordDataSet dataSet;
    TIntegerField field;
    field.SetDataSet(&dataSet);
    // Written before the handler is installed, so that there is a known value to fall back to.
    field.SetAsInteger(5);
    int seen = 0;
    field.OnValidate = [&seen](TField& f) {
        seen = f.AsInteger();
        if (seen == 13) throw rtl::EDatabaseError("unlucky");
    };
    EXPECT_THROW(field.SetAsInteger(13), rtl::EDatabaseError);
    EXPECT_EQ(seen, 13);
    EXPECT_EQ(field.AsInteger(), 5);
    // A refusal must not leave the field stuck on the rejected value: the next write passes
    // through the same handler and is stored.
    field.SetAsInteger(6);
    EXPECT_EQ(field.AsInteger(), 6);
}

// The two fields differ in type, so Assign has to convert: the text "41" arrives as the number 41.
// The target holds 41 when the source is cleared, which shows that a null replaces a value and is
// not skipped.
TEST(FieldValues, AssignCopiesAnotherFieldsValueNullIncluded) {
    TRecordDataSet dataSet;
    TStringField source;
    TIntegerField target;
    source.SetDataSet(&dataSet);
    target.SetDataSet(&dataSet);
    source.SetAsString("41");
    target.Assign(source);
    EXPECT_EQ(target.AsInteger(), 41);
    source.Clear();
    target.Assign(source);
    EXPECT_TRUE(target.IsNull());
}

// Without a dataset there is nowhere to read from. The read must raise an error that names the
// field, not return zero.
TEST(FieldValues, AFieldWithoutDatasetSaysSo) {
    TIntegerField field;
    field.SetFieldName("Orphan");
    try {
        (void)field.AsInteger();
        FAIL();
    } catch (const rtl::EDatabaseError& e) {
        EXPECT_EQ(e.Message(), "Field 'Orphan' has no dataset");
    }
}

}  // namespace
}  // namespace dataset
