/*
 * Runs ConvertFieldData over a table of type pairs and compares both its return value and the
 * bytes it leaves behind. The conversion works in place: a row's source bytes are laid at the
 * start of a buffer, and the result is read from the same spot. Small helpers build source and
 * expected bytes in the stored form, so a row reads as values, not as byte lists. The clock is
 * fixed while the table runs, because a time turned into a timestamp takes today's date. Two
 * shorter tests cover the decimal separator and buffers too small for the declared sizes.
 */
#include "engine/foundation/values/value_conversion.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "engine/foundation/values/bcd_conversion.h"
#include "engine/foundation/values/field_types.h"
#include "foundation/support/day_number.h"
#include "platform/rtl/clock.h"
#include "platform/rtl/endian.h"

namespace zeltra {
namespace {

using Bytes = std::vector<uint8_t>;

// The width follows from T, so a bare literal would give the four bytes of an int. The wrappers
// below pin the type through their parameter: I16(-2) gives the two bytes FE FF.
template <typename T>
Bytes LE(T value) {
    Bytes b(sizeof(T));
    rtl::StoreLE<T>(b.data(), value);
    return b;
}
Bytes I16(int16_t v) {
    return LE(v);
}
// Serves words and booleans alike. A boolean is two bytes, and true has more than one stored form:
// the rows expect 1 from the text "true" but 65535 from a nonzero number.
Bytes U16(uint16_t v) {
    return LE(v);
}
// Besides integers this is the stored form of a date, as a day number, and of a time, as
// milliseconds since midnight.
Bytes I32(int32_t v) {
    return LE(v);
}
Bytes I64(int64_t v) {
    return LE(v);
}
// Also the stored form of a timestamp: day number times 86,400,000 plus the milliseconds of the
// day.
Bytes F64(double v) {
    return LE(v);
}
Bytes Text(const std::string& s) {
    return Bytes(s.begin(), s.end() + 1);
}  // with the terminator
// What a refused conversion to BCD (34 bytes) or BLOB (8 bytes) is expected to leave.
Bytes Zeros(std::size_t n) {
    return Bytes(n, 0);
}
// Takes the value in ten-thousandths, whatever the scale: Bcd(125000, 2) is 12.50. The bytes come
// from CurrencyToBcd, so the rows show that a conversion agrees with that function, not that the
// byte layout itself is right.
Bytes Bcd(int64_t raw, uint8_t scale) {
    TBcd bcd;
    CurrencyToBcd(scale, bcd, Currency::FromRaw(raw));
    return Bytes(bcd.bytes.begin(), bcd.bytes.end());
}

using testdates::DayNumber;
const int32_t kDay = DayNumber(2024, 2, 9);
const int32_t kToday = DayNumber(2025, 11, 11);  // the fixed clock's day
// 10:30 as milliseconds since midnight: 10.5 * 3,600,000.
constexpr int32_t k1030 = 37'800'000;
// A double, so that kDay * kDayMs is computed in floating point; the product is far beyond 32
// bits, yet a whole number that a double holds exactly.
constexpr double kDayMs = 86'400'000.0;

// One conversion with its outcome. The types, sizes and scales are passed on as they stand; the
// sizes are those declared for the fields, and the source may hold fewer bytes, as Text("x") does
// in a string of 20.
struct Row {
    const char* name;
    uint8_t sourceType;
    uint16_t sourceSize;
    uint8_t sourceScale;
    Bytes source;
    uint8_t destType;
    // For a string the size counts the terminator: a destination of 10 keeps nine characters.
    uint16_t destSize;
    uint8_t destScale;
    // True also where nothing is converted: a BLOB source, the unknown type 13 and bytes to
    // integer report success and leave the buffer as it was.
    bool ok;
    // Its length sets how much is compared, and it may reach past the destination. "string to
    // bytes, zero-padded" lists eight bytes for a field of six, to show that the last two, 1 and
    // 2, stay.
    Bytes expected;  // the leading bytes of the buffer afterwards
};

// The rows are built on the first call, from within a test, when kDay and kToday already have
// their values. They are grouped by source type, and a group mixes values that fit, values out of
// range and pairs that have no conversion. A refused conversion still has a defined result: an
// empty text, day 693,594 for a bad date text, that day's midnight for a bad timestamp text, and
// zeros in the other refused rows.
const std::vector<Row>& Matrix() {
    // Fractions are treated differently by target. To whole numbers they are dropped toward zero:
    // -2.7 gives -2, and the BCD -1.9999 gives -1. To a time, a timestamp is rounded: 50,400,000.6
    // gives 50,400,001. BCD cuts to the destination scale, so "12.345" at scale 2 is 12.34. A word
    // of 40000 read as a small integer is 40000 - 65536 = -25536, while an integer of 40000 is
    // refused. 2^53 + 1 loses its last unit as a float, since doubles of that size lie two apart.
    static const std::vector<Row> rows = {
        // Same type, and sources without a row.
        {"string cut to the smaller size", fieldtype::String, 20, 0, Text("abcdefghijklmnop"),
         fieldtype::String, 10, 0, true, Text("abcdefghi")},
        {"integer to integer", fieldtype::Integer, 4, 0, I32(-7), fieldtype::Integer, 4, 0, true, I32(-7)},
        {"BLOB source untouched", fieldtype::Blob, 8, 0, I64(0x1122334455667788), fieldtype::Integer, 4, 0,
         true, I64(0x1122334455667788)},
        {"unknown source untouched", 13, 4, 0, I32(99), fieldtype::String, 10, 0, true, I32(99)},
        // From string.
        {"string to date", fieldtype::String, 20, 0, Text("2024-02-09"), fieldtype::Date, 4, 0, true,
         I32(kDay)},
        {"bad string to date", fieldtype::String, 20, 0, Text("2024-02-30"), fieldtype::Date, 4, 0, false,
         I32(693'594)},
        {"string to boolean", fieldtype::String, 20, 0, Text("true"), fieldtype::Boolean, 2, 0, true, U16(1)},
        {"bad string to boolean", fieldtype::String, 20, 0, Text("yes"), fieldtype::Boolean, 2, 0, false,
         U16(0)},
        {"string to small integer", fieldtype::String, 20, 0, Text("-123"), fieldtype::SmallInt, 2, 0, true,
         I16(-123)},
        {"string beyond small integer", fieldtype::String, 20, 0, Text("70000"), fieldtype::SmallInt, 2, 0,
         false, I16(0)},
        {"string to integer", fieldtype::String, 20, 0, Text("$7FFFFFFF"), fieldtype::Integer, 4, 0, true,
         I32(INT32_MAX)},
        {"bad string to integer", fieldtype::String, 20, 0, Text("12a"), fieldtype::Integer, 4, 0, false,
         I32(0)},
        {"string beyond integer", fieldtype::String, 20, 0, Text("3000000000"), fieldtype::Integer, 4, 0,
         false, I32(0)},
        {"string to word", fieldtype::String, 20, 0, Text("65535"), fieldtype::Word, 2, 0, true, U16(65535)},
        {"string beyond word", fieldtype::String, 20, 0, Text("70000"), fieldtype::Word, 2, 0, false, U16(0)},
        {"negative string to word", fieldtype::String, 20, 0, Text("-1"), fieldtype::Word, 2, 0, false,
         U16(0)},
        {"string to large integer", fieldtype::String, 30, 0, Text("-9223372036854775808"),
         fieldtype::LargeInt, 8, 0, true, I64(INT64_MIN)},
        {"string to float", fieldtype::String, 20, 0, Text("1.5"), fieldtype::Float, 8, 0, true, F64(1.5)},
        {"bad string to float", fieldtype::String, 20, 0, Text("1.5.1"), fieldtype::Float, 8, 0, false,
         F64(0)},
        {"string to BCD", fieldtype::String, 20, 0, Text("12.345"), fieldtype::BCD, 34, 2, true,
         Bcd(123400, 2)},
        {"bad string to BCD", fieldtype::String, 20, 0, Text("12,5"), fieldtype::BCD, 34, 2, false,
         Zeros(34)},
        {"string to bytes, zero-padded", fieldtype::String, 8, 0, Bytes{'a', 'b', 0, 'x', 'y', 'z', 1, 2},
         fieldtype::Bytes, 6, 0, true, Bytes{'a', 'b', 0, 0, 0, 0, 1, 2}},
        {"string to time", fieldtype::String, 20, 0, Text("10:30"), fieldtype::Time, 4, 0, true, I32(k1030)},
        {"bad string to time", fieldtype::String, 20, 0, Text("24:00"), fieldtype::Time, 4, 0, false, I32(0)},
        {"string to timestamp", fieldtype::String, 30, 0, Text("2024-02-09 10:30"), fieldtype::Timestamp, 8,
         0, true, F64(kDay * kDayMs + k1030)},
        {"bad string to timestamp", fieldtype::String, 20, 0, Text("soon"), fieldtype::Timestamp, 8, 0, false,
         F64(59'926'521'600'000.0)},
        {"string to BLOB", fieldtype::String, 20, 0, Text("x"), fieldtype::Blob, 8, 0, false, Zeros(8)},
        // From date.
        {"date to string", fieldtype::Date, 4, 0, I32(kDay), fieldtype::String, 11, 0, true,
         Text("2024-02-09")},
        {"day 0 to string", fieldtype::Date, 4, 0, I32(0), fieldtype::String, 11, 0, false, Text("")},
        {"date to timestamp", fieldtype::Date, 4, 0, I32(kDay), fieldtype::Timestamp, 8, 0, true,
         F64(kDay * kDayMs)},
        {"date to bytes", fieldtype::Date, 4, 0, I32(kDay), fieldtype::Bytes, 4, 0, true, I32(kDay)},
        {"date to integer", fieldtype::Date, 4, 0, I32(kDay), fieldtype::Integer, 4, 0, false, I32(0)},
        {"date to time", fieldtype::Date, 4, 0, I32(kDay), fieldtype::Time, 4, 0, false, I32(0)},
        // From boolean.
        {"boolean to string", fieldtype::Boolean, 2, 0, U16(7), fieldtype::String, 6, 0, true, Text("True")},
        {"boolean to small integer", fieldtype::Boolean, 2, 0, U16(65535), fieldtype::SmallInt, 2, 0, true,
         I16(1)},
        {"boolean to large integer", fieldtype::Boolean, 2, 0, U16(0), fieldtype::LargeInt, 8, 0, true,
         I64(0)},
        {"boolean to float", fieldtype::Boolean, 2, 0, U16(1), fieldtype::Float, 8, 0, true, F64(1.0)},
        {"boolean to BCD", fieldtype::Boolean, 2, 0, U16(1), fieldtype::BCD, 34, 3, true, Bcd(10000, 3)},
        {"boolean to date", fieldtype::Boolean, 2, 0, U16(1), fieldtype::Date, 4, 0, false, I32(0)},
        // From the whole numbers.
        {"integer to string", fieldtype::Integer, 4, 0, I32(-42), fieldtype::String, 12, 0, true,
         Text("-42")},
        {"large integer to string", fieldtype::LargeInt, 8, 0, I64(INT64_MAX), fieldtype::String, 21, 0, true,
         Text("9223372036854775807")},
        {"integer to boolean", fieldtype::Integer, 4, 0, I32(5), fieldtype::Boolean, 2, 0, true, U16(65535)},
        {"integer to small integer", fieldtype::Integer, 4, 0, I32(-32768), fieldtype::SmallInt, 2, 0, true,
         I16(-32768)},
        {"integer beyond small integer", fieldtype::Integer, 4, 0, I32(40000), fieldtype::SmallInt, 2, 0,
         false, I16(0)},
        // A word keeps its bits and reads as signed: stored words are reinterpreted, not narrowed.
        {"word beyond small integer", fieldtype::Word, 2, 0, U16(40000), fieldtype::SmallInt, 2, 0, true,
         I16(-25536)},
        {"small integer to integer", fieldtype::SmallInt, 2, 0, I16(-2), fieldtype::Integer, 4, 0, true,
         I32(-2)},
        {"word to integer", fieldtype::Word, 2, 0, U16(65535), fieldtype::Integer, 4, 0, true, I32(65535)},
        {"large integer beyond integer", fieldtype::LargeInt, 8, 0, I64(3'000'000'000), fieldtype::Integer, 4,
         0, false, I32(0)},
        {"integer to word", fieldtype::Integer, 4, 0, I32(65535), fieldtype::Word, 2, 0, true, U16(65535)},
        {"integer beyond word", fieldtype::Integer, 4, 0, I32(70000), fieldtype::Word, 2, 0, false, U16(0)},
        {"negative small integer to word", fieldtype::SmallInt, 2, 0, I16(-1), fieldtype::Word, 2, 0, false,
         U16(0)},
        {"small integer to large integer", fieldtype::SmallInt, 2, 0, I16(-2), fieldtype::LargeInt, 8, 0,
         true, I64(-2)},
        {"integer to float", fieldtype::Integer, 4, 0, I32(-3), fieldtype::Float, 8, 0, true, F64(-3.0)},
        {"large integer to float", fieldtype::LargeInt, 8, 0, I64((1LL << 53) + 1), fieldtype::Float, 8, 0,
         true, F64(9007199254740992.0)},
        {"integer to BCD", fieldtype::Integer, 4, 0, I32(-125), fieldtype::BCD, 34, 1, true,
         Bcd(-1'250'000, 1)},
        {"large integer beyond BCD", fieldtype::LargeInt, 8, 0, I64(INT64_MAX), fieldtype::BCD, 34, 0, false,
         Zeros(34)},
        {"word to bytes", fieldtype::Word, 2, 0, U16(0xBEEF), fieldtype::VarBytes, 2, 0, true, U16(0xBEEF)},
        {"integer to date", fieldtype::Integer, 4, 0, I32(kDay), fieldtype::Date, 4, 0, false, I32(0)},
        {"integer to BLOB", fieldtype::Integer, 4, 0, I32(1), fieldtype::Blob, 8, 0, false, Zeros(8)},
        // From float.
        {"float to string", fieldtype::Float, 8, 0, F64(-2.5), fieldtype::String, 30, 0, true, Text("-2.5")},
        {"float to boolean", fieldtype::Float, 8, 0, F64(0.25), fieldtype::Boolean, 2, 0, true, U16(65535)},
        {"float to integer", fieldtype::Float, 8, 0, F64(-2.7), fieldtype::Integer, 4, 0, true, I32(-2)},
        {"float beyond integer", fieldtype::Float, 8, 0, F64(3e9), fieldtype::Integer, 4, 0, false, I32(0)},
        {"float beyond 64 bits", fieldtype::Float, 8, 0, F64(1e30), fieldtype::Integer, 4, 0, false, I32(0)},
        {"float to word", fieldtype::Float, 8, 0, F64(65535.9), fieldtype::Word, 2, 0, true, U16(65535)},
        {"float to large integer", fieldtype::Float, 8, 0, F64(-1e18), fieldtype::LargeInt, 8, 0, true,
         I64(-1'000'000'000'000'000'000)},
        {"float to BCD, truncated to the scale", fieldtype::Float, 8, 0, F64(2.5), fieldtype::BCD, 34, 0,
         true, Bcd(20000, 0)},
        {"float beyond BCD", fieldtype::Float, 8, 0, F64(1e20), fieldtype::BCD, 34, 0, false, Zeros(34)},
        {"float to time", fieldtype::Float, 8, 0, F64(1), fieldtype::Time, 4, 0, false, I32(0)},
        // From BCD.
        {"BCD to string with its scale", fieldtype::BCD, 34, 2, Bcd(125000, 2), fieldtype::String, 30, 0,
         true, Text("12.50")},
        {"BCD to boolean", fieldtype::BCD, 34, 2, Bcd(1, 4), fieldtype::Boolean, 2, 0, true, U16(65535)},
        {"BCD to integer", fieldtype::BCD, 34, 2, Bcd(-19999, 4), fieldtype::Integer, 4, 0, true, I32(-1)},
        {"BCD beyond small integer", fieldtype::BCD, 34, 0, Bcd(400'000'000, 0), fieldtype::SmallInt, 2, 0,
         false, I16(0)},
        {"BCD to float", fieldtype::BCD, 34, 2, Bcd(-12500, 2), fieldtype::Float, 8, 0, true, F64(-1.25)},
        {"BCD to date", fieldtype::BCD, 34, 2, Bcd(1, 2), fieldtype::Date, 4, 0, false, I32(0)},
        // From bytes.
        {"bytes to integer untouched", fieldtype::Bytes, 4, 0, Bytes{1, 2, 3, 4}, fieldtype::Integer, 4, 0,
         true, Bytes{1, 2, 3, 4}},
        {"bytes cut for a string", fieldtype::VarBytes, 10, 0, Bytes{'a', 'b', 'c', 'd', 'e', 'f'},
         fieldtype::String, 4, 0, true, Bytes{'a', 'b', 'c', 0, 'e', 'f'}},
        {"bytes to BLOB", fieldtype::Bytes, 4, 0, Bytes{1, 2, 3, 4}, fieldtype::Blob, 8, 0, false, Zeros(8)},
        // From time.
        {"time to string", fieldtype::Time, 4, 0, I32(k1030 + 15'005), fieldtype::String, 20, 0, true,
         Text("10:30:15.5")},
        {"time to timestamp lands today", fieldtype::Time, 4, 0, I32(k1030), fieldtype::Timestamp, 8, 0, true,
         F64(kToday * kDayMs + k1030)},
        {"negative time to string", fieldtype::Time, 4, 0, I32(-1), fieldtype::String, 20, 0, false,
         Text("")},
        {"time to date", fieldtype::Time, 4, 0, I32(k1030), fieldtype::Date, 4, 0, false, I32(0)},
        // From timestamp.
        {"timestamp to string", fieldtype::Timestamp, 8, 0, F64(kDay * kDayMs + 50'400'000),
         fieldtype::String, 30, 0, true, Text("2024-02-09 14:00")},
        {"timestamp to date", fieldtype::Timestamp, 8, 0, F64(kDay * kDayMs + 50'400'000.4), fieldtype::Date,
         4, 0, true, I32(kDay)},
        {"timestamp to time", fieldtype::Timestamp, 8, 0, F64(kDay * kDayMs + 50'400'000.6), fieldtype::Time,
         4, 0, true, I32(50'400'001)},
        {"timestamp 0 to string", fieldtype::Timestamp, 8, 0, F64(0), fieldtype::String, 30, 0, false,
         Text("")},
        {"timestamp to integer", fieldtype::Timestamp, 8, 0, F64(kDay * kDayMs), fieldtype::Integer, 4, 0,
         false, I32(0)},
    };
    return rows;
}

TEST(ValueConversion, Matrix) {
    // The date must stay the one in kToday, or the row "time to timestamp lands today" fails. The
    // half day sets the clock to noon; that row still expects 10:30, so just the clock's day
    // enters the result.
    rtl::TScopedFixedClock clock(rtl::EncodeDate(2025, 11, 11) + 0.5);
    for (const Row& row : Matrix()) {
        SCOPED_TRACE(row.name);
        std::array<uint8_t, 513> buffer;
        // A filler that is not zero, so that expected zeros count only if the conversion wrote
        // them. In "boolean to BCD" the source covers two bytes, and the other 32 of the result
        // would otherwise start out as zeros.
        buffer.fill(0xAA);
        // Copies just the bytes the row lists; the rest of a string field stays filler, so a
        // conversion that read past the terminator would pick up 0xAA bytes.
        std::memcpy(buffer.data(), row.source.data(), row.source.size());
        EXPECT_EQ(ConvertFieldData(row.sourceType, row.sourceSize, row.sourceScale, row.destType,
                                   row.destSize, row.destScale, buffer),
                  row.ok);
        // Compared after a refusal too, which pins the fallback value and not just the return
        // value.
        EXPECT_EQ(Bytes(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(row.expected.size())),
                  row.expected);
    }
}

// With a comma as decimal separator, float text keeps its point while BCD text needs the comma,
// both when read and when written. The steps share one buffer, so their order matters.
TEST(ValueConversion, BcdTextFollowsTheProcessSeparator) {
    rtl::TFormatSettings comma;
    comma.DecimalSeparator = ',';
    std::array<uint8_t, 513> buffer{};
    std::memcpy(buffer.data(), "1.5", 4);
    EXPECT_TRUE(ConvertFieldData(fieldtype::String, 4, 0, fieldtype::Float, 8, 0, buffer, comma));
    EXPECT_EQ(rtl::LoadLE<double>(buffer.data()), 1.5);
    // The text has to be laid in again, because the double has overwritten it.
    std::memcpy(buffer.data(), "1.5", 4);
    EXPECT_FALSE(ConvertFieldData(fieldtype::String, 4, 0, fieldtype::BCD, 34, 2, buffer, comma));
    std::memcpy(buffer.data(), "1,5", 4);
    EXPECT_TRUE(ConvertFieldData(fieldtype::String, 4, 0, fieldtype::BCD, 34, 2, buffer, comma));
    // Works on the BCD the line before left in the buffer. That was stored at scale 2, but the
    // source scale passed here is 3, and the text gets three decimals: "1,500".
    EXPECT_TRUE(ConvertFieldData(fieldtype::BCD, 34, 3, fieldtype::String, 34, 0, buffer, comma));
    EXPECT_STREQ(reinterpret_cast<const char*>(buffer.data()), "1,500");
}

// Sizes that do not fit the buffer are an error of the caller and throw, unlike a value that does
// not convert, which returns false.
TEST(ValueConversion, RefusesABufferTooSmallForItsSizes) {
    std::array<uint8_t, 8> buffer{};
    // The source fits, but the 34 bytes of the result do not fit into eight.
    EXPECT_THROW(ConvertFieldData(fieldtype::Integer, 4, 0, fieldtype::BCD, 34, 2, buffer),
                 std::invalid_argument);
    // The limit itself is allowed: an eight-byte result in an eight-byte buffer.
    EXPECT_TRUE(ConvertFieldData(fieldtype::Integer, 4, 0, fieldtype::LargeInt, 8, 0, buffer));
}

}  // namespace
}  // namespace zeltra
