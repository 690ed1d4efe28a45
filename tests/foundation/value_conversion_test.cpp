#include "engine/foundation/value_conversion.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "engine/foundation/bcd_conversion.h"
#include "engine/foundation/field_types.h"
#include "platform/rtl/clock.h"
#include "platform/rtl/endian.h"

namespace zeltra {
namespace {

using Bytes = std::vector<uint8_t>;

template <typename T>
Bytes LE(T value) {
    Bytes b(sizeof(T));
    rtl::StoreLE<T>(b.data(), value);
    return b;
}
Bytes I16(int16_t v) {
    return LE(v);
}
Bytes U16(uint16_t v) {
    return LE(v);
}
Bytes I32(int32_t v) {
    return LE(v);
}
Bytes I64(int64_t v) {
    return LE(v);
}
Bytes F64(double v) {
    return LE(v);
}
Bytes Text(const std::string& s) {
    return Bytes(s.begin(), s.end() + 1);
}  // with the terminator
Bytes Zeros(std::size_t n) {
    return Bytes(n, 0);
}
Bytes Bcd(int64_t raw, uint8_t scale) {
    TBcd bcd;
    CurrencyToBcd(scale, bcd, Currency::FromRaw(raw));
    return Bytes(bcd.bytes.begin(), bcd.bytes.end());
}

int32_t DayNumber(int y, int m, int d) {
    return rtl::DateTimeToTimeStamp(rtl::EncodeDate(y, m, d)).Date;
}
const int32_t kDay = DayNumber(2024, 2, 9);
const int32_t kToday = DayNumber(2025, 11, 11);  // the fixed clock's day
constexpr int32_t k1030 = 37'800'000;
constexpr double kDayMs = 86'400'000.0;

struct Row {
    const char* name;
    uint8_t sourceType;
    uint16_t sourceSize;
    uint8_t sourceScale;
    Bytes source;
    uint8_t destType;
    uint16_t destSize;
    uint8_t destScale;
    bool ok;
    Bytes expected;  // the leading bytes of the buffer afterwards
};

const std::vector<Row>& Matrix() {
    static const std::vector<Row> rows = {
        // Same type, and sources without a row.
        {"string cut to the smaller size", ftString, 20, 0, Text("abcdefghijklmnop"), ftString, 10, 0, true,
         Text("abcdefghi")},
        {"integer to integer", ftInteger, 4, 0, I32(-7), ftInteger, 4, 0, true, I32(-7)},
        {"BLOB source untouched", ftBlob, 8, 0, I64(0x1122334455667788), ftInteger, 4, 0, true,
         I64(0x1122334455667788)},
        {"unknown source untouched", 13, 4, 0, I32(99), ftString, 10, 0, true, I32(99)},
        // From string.
        {"string to date", ftString, 20, 0, Text("2024-02-09"), ftDate, 4, 0, true, I32(kDay)},
        {"bad string to date", ftString, 20, 0, Text("2024-02-30"), ftDate, 4, 0, false, I32(693'594)},
        {"string to boolean", ftString, 20, 0, Text("true"), ftBoolean, 2, 0, true, U16(1)},
        {"bad string to boolean", ftString, 20, 0, Text("yes"), ftBoolean, 2, 0, false, U16(0)},
        {"string to small integer", ftString, 20, 0, Text("-123"), ftSmallInt, 2, 0, true, I16(-123)},
        {"string beyond small integer", ftString, 20, 0, Text("70000"), ftSmallInt, 2, 0, false, I16(0)},
        {"string to integer", ftString, 20, 0, Text("$7FFFFFFF"), ftInteger, 4, 0, true, I32(INT32_MAX)},
        {"bad string to integer", ftString, 20, 0, Text("12a"), ftInteger, 4, 0, false, I32(0)},
        {"string beyond integer", ftString, 20, 0, Text("3000000000"), ftInteger, 4, 0, false, I32(0)},
        {"string to word", ftString, 20, 0, Text("65535"), ftWord, 2, 0, true, U16(65535)},
        {"string beyond word", ftString, 20, 0, Text("70000"), ftWord, 2, 0, false, U16(0)},
        {"negative string to word", ftString, 20, 0, Text("-1"), ftWord, 2, 0, false, U16(0)},
        {"string to large integer", ftString, 30, 0, Text("-9223372036854775808"), ftLargeInt, 8, 0, true,
         I64(INT64_MIN)},
        {"string to float", ftString, 20, 0, Text("1.5"), ftFloat, 8, 0, true, F64(1.5)},
        {"bad string to float", ftString, 20, 0, Text("1.5.1"), ftFloat, 8, 0, false, F64(0)},
        {"string to BCD", ftString, 20, 0, Text("12.345"), ftBCD, 34, 2, true, Bcd(123400, 2)},
        {"bad string to BCD", ftString, 20, 0, Text("12,5"), ftBCD, 34, 2, false, Zeros(34)},
        {"string to bytes, zero-padded", ftString, 8, 0, Bytes{'a', 'b', 0, 'x', 'y', 'z', 1, 2}, ftBytes, 6,
         0, true, Bytes{'a', 'b', 0, 0, 0, 0, 1, 2}},
        {"string to time", ftString, 20, 0, Text("10:30"), ftTime, 4, 0, true, I32(k1030)},
        {"bad string to time", ftString, 20, 0, Text("24:00"), ftTime, 4, 0, false, I32(0)},
        {"string to timestamp", ftString, 30, 0, Text("2024-02-09 10:30"), ftTimestamp, 8, 0, true,
         F64(kDay * kDayMs + k1030)},
        {"bad string to timestamp", ftString, 20, 0, Text("soon"), ftTimestamp, 8, 0, false,
         F64(59'926'521'600'000.0)},
        {"string to BLOB", ftString, 20, 0, Text("x"), ftBlob, 8, 0, false, Zeros(8)},
        // From date.
        {"date to string", ftDate, 4, 0, I32(kDay), ftString, 11, 0, true, Text("2024-02-09")},
        {"day 0 to string", ftDate, 4, 0, I32(0), ftString, 11, 0, false, Text("")},
        {"date to timestamp", ftDate, 4, 0, I32(kDay), ftTimestamp, 8, 0, true, F64(kDay * kDayMs)},
        {"date to bytes", ftDate, 4, 0, I32(kDay), ftBytes, 4, 0, true, I32(kDay)},
        {"date to integer", ftDate, 4, 0, I32(kDay), ftInteger, 4, 0, false, I32(0)},
        {"date to time", ftDate, 4, 0, I32(kDay), ftTime, 4, 0, false, I32(0)},
        // From boolean.
        {"boolean to string", ftBoolean, 2, 0, U16(7), ftString, 6, 0, true, Text("True")},
        {"boolean to small integer", ftBoolean, 2, 0, U16(65535), ftSmallInt, 2, 0, true, I16(1)},
        {"boolean to large integer", ftBoolean, 2, 0, U16(0), ftLargeInt, 8, 0, true, I64(0)},
        {"boolean to float", ftBoolean, 2, 0, U16(1), ftFloat, 8, 0, true, F64(1.0)},
        {"boolean to BCD", ftBoolean, 2, 0, U16(1), ftBCD, 34, 3, true, Bcd(10000, 3)},
        {"boolean to date", ftBoolean, 2, 0, U16(1), ftDate, 4, 0, false, I32(0)},
        // From the whole numbers.
        {"integer to string", ftInteger, 4, 0, I32(-42), ftString, 12, 0, true, Text("-42")},
        {"large integer to string", ftLargeInt, 8, 0, I64(INT64_MAX), ftString, 21, 0, true,
         Text("9223372036854775807")},
        {"integer to boolean", ftInteger, 4, 0, I32(5), ftBoolean, 2, 0, true, U16(65535)},
        {"integer to small integer", ftInteger, 4, 0, I32(-32768), ftSmallInt, 2, 0, true, I16(-32768)},
        {"integer beyond small integer", ftInteger, 4, 0, I32(40000), ftSmallInt, 2, 0, false, I16(0)},
        {"word beyond small integer", ftWord, 2, 0, U16(40000), ftSmallInt, 2, 0, false, I16(0)},
        {"small integer to integer", ftSmallInt, 2, 0, I16(-2), ftInteger, 4, 0, true, I32(-2)},
        {"word to integer", ftWord, 2, 0, U16(65535), ftInteger, 4, 0, true, I32(65535)},
        {"large integer beyond integer", ftLargeInt, 8, 0, I64(3'000'000'000), ftInteger, 4, 0, false,
         I32(0)},
        {"integer to word", ftInteger, 4, 0, I32(65535), ftWord, 2, 0, true, U16(65535)},
        {"integer beyond word", ftInteger, 4, 0, I32(70000), ftWord, 2, 0, false, U16(0)},
        {"negative small integer to word", ftSmallInt, 2, 0, I16(-1), ftWord, 2, 0, false, U16(0)},
        {"small integer to large integer", ftSmallInt, 2, 0, I16(-2), ftLargeInt, 8, 0, true, I64(-2)},
        {"integer to float", ftInteger, 4, 0, I32(-3), ftFloat, 8, 0, true, F64(-3.0)},
        {"large integer to float", ftLargeInt, 8, 0, I64((1LL << 53) + 1), ftFloat, 8, 0, true,
         F64(9007199254740992.0)},
        {"integer to BCD", ftInteger, 4, 0, I32(-125), ftBCD, 34, 1, true, Bcd(-1'250'000, 1)},
        {"large integer beyond BCD", ftLargeInt, 8, 0, I64(INT64_MAX), ftBCD, 34, 0, false, Zeros(34)},
        {"word to bytes", ftWord, 2, 0, U16(0xBEEF), ftVarBytes, 2, 0, true, U16(0xBEEF)},
        {"integer to date", ftInteger, 4, 0, I32(kDay), ftDate, 4, 0, false, I32(0)},
        {"integer to BLOB", ftInteger, 4, 0, I32(1), ftBlob, 8, 0, false, Zeros(8)},
        // From float.
        {"float to string", ftFloat, 8, 0, F64(-2.5), ftString, 30, 0, true, Text("-2.5")},
        {"float to boolean", ftFloat, 8, 0, F64(0.25), ftBoolean, 2, 0, true, U16(65535)},
        {"float to integer", ftFloat, 8, 0, F64(-2.7), ftInteger, 4, 0, true, I32(-2)},
        {"float beyond integer", ftFloat, 8, 0, F64(3e9), ftInteger, 4, 0, false, I32(0)},
        {"float beyond 64 bits", ftFloat, 8, 0, F64(1e30), ftInteger, 4, 0, false, I32(0)},
        {"float to word", ftFloat, 8, 0, F64(65535.9), ftWord, 2, 0, true, U16(65535)},
        {"float to large integer", ftFloat, 8, 0, F64(-1e18), ftLargeInt, 8, 0, true,
         I64(-1'000'000'000'000'000'000)},
        {"float to BCD, truncated to the scale", ftFloat, 8, 0, F64(2.5), ftBCD, 34, 0, true, Bcd(20000, 0)},
        {"float beyond BCD", ftFloat, 8, 0, F64(1e20), ftBCD, 34, 0, false, Zeros(34)},
        {"float to time", ftFloat, 8, 0, F64(1), ftTime, 4, 0, false, I32(0)},
        // From BCD.
        {"BCD to string with its scale", ftBCD, 34, 2, Bcd(125000, 2), ftString, 30, 0, true, Text("12.50")},
        {"BCD to boolean", ftBCD, 34, 2, Bcd(1, 4), ftBoolean, 2, 0, true, U16(65535)},
        {"BCD to integer", ftBCD, 34, 2, Bcd(-19999, 4), ftInteger, 4, 0, true, I32(-1)},
        {"BCD beyond small integer", ftBCD, 34, 0, Bcd(400'000'000, 0), ftSmallInt, 2, 0, false, I16(0)},
        {"BCD to float", ftBCD, 34, 2, Bcd(-12500, 2), ftFloat, 8, 0, true, F64(-1.25)},
        {"BCD to date", ftBCD, 34, 2, Bcd(1, 2), ftDate, 4, 0, false, I32(0)},
        // From bytes.
        {"bytes to integer untouched", ftBytes, 4, 0, Bytes{1, 2, 3, 4}, ftInteger, 4, 0, true,
         Bytes{1, 2, 3, 4}},
        {"bytes cut for a string", ftVarBytes, 10, 0, Bytes{'a', 'b', 'c', 'd', 'e', 'f'}, ftString, 4, 0,
         true, Bytes{'a', 'b', 'c', 0, 'e', 'f'}},
        {"bytes to BLOB", ftBytes, 4, 0, Bytes{1, 2, 3, 4}, ftBlob, 8, 0, false, Zeros(8)},
        // From time.
        {"time to string", ftTime, 4, 0, I32(k1030 + 15'005), ftString, 20, 0, true, Text("10:30:15.5")},
        {"time to timestamp lands today", ftTime, 4, 0, I32(k1030), ftTimestamp, 8, 0, true,
         F64(kToday * kDayMs + k1030)},
        {"negative time to string", ftTime, 4, 0, I32(-1), ftString, 20, 0, false, Text("")},
        {"time to date", ftTime, 4, 0, I32(k1030), ftDate, 4, 0, false, I32(0)},
        // From timestamp.
        {"timestamp to string", ftTimestamp, 8, 0, F64(kDay * kDayMs + 50'400'000), ftString, 30, 0, true,
         Text("2024-02-09 14:00")},
        {"timestamp to date", ftTimestamp, 8, 0, F64(kDay * kDayMs + 50'400'000.4), ftDate, 4, 0, true,
         I32(kDay)},
        {"timestamp to time", ftTimestamp, 8, 0, F64(kDay * kDayMs + 50'400'000.6), ftTime, 4, 0, true,
         I32(50'400'001)},
        {"timestamp 0 to string", ftTimestamp, 8, 0, F64(0), ftString, 30, 0, false, Text("")},
        {"timestamp to integer", ftTimestamp, 8, 0, F64(kDay * kDayMs), ftInteger, 4, 0, false, I32(0)},
    };
    return rows;
}

TEST(ValueConversion, Matrix) {
    rtl::TScopedFixedClock clock(rtl::EncodeDate(2025, 11, 11) + 0.5);
    for (const Row& row : Matrix()) {
        SCOPED_TRACE(row.name);
        std::array<uint8_t, 513> buffer;
        buffer.fill(0xAA);
        std::memcpy(buffer.data(), row.source.data(), row.source.size());
        EXPECT_EQ(ConvertFieldData(row.sourceType, row.sourceSize, row.sourceScale, row.destType,
                                   row.destSize, row.destScale, buffer),
                  row.ok);
        EXPECT_EQ(Bytes(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(row.expected.size())),
                  row.expected);
    }
}

TEST(ValueConversion, BcdTextFollowsTheProcessSeparator) {
    rtl::TFormatSettings comma;
    comma.DecimalSeparator = ',';
    std::array<uint8_t, 513> buffer{};
    std::memcpy(buffer.data(), "1.5", 4);
    EXPECT_TRUE(ConvertFieldData(ftString, 4, 0, ftFloat, 8, 0, buffer, comma));
    EXPECT_EQ(rtl::LoadLE<double>(buffer.data()), 1.5);
    std::memcpy(buffer.data(), "1.5", 4);
    EXPECT_FALSE(ConvertFieldData(ftString, 4, 0, ftBCD, 34, 2, buffer, comma));
    std::memcpy(buffer.data(), "1,5", 4);
    EXPECT_TRUE(ConvertFieldData(ftString, 4, 0, ftBCD, 34, 2, buffer, comma));
    EXPECT_TRUE(ConvertFieldData(ftBCD, 34, 3, ftString, 34, 0, buffer, comma));
    EXPECT_STREQ(reinterpret_cast<const char*>(buffer.data()), "1,500");
}

TEST(ValueConversion, RefusesABufferTooSmallForItsSizes) {
    std::array<uint8_t, 8> buffer{};
    EXPECT_THROW(ConvertFieldData(ftInteger, 4, 0, ftBCD, 34, 2, buffer), std::invalid_argument);
    EXPECT_TRUE(ConvertFieldData(ftInteger, 4, 0, ftLargeInt, 8, 0, buffer));
}

}  // namespace
}  // namespace zeltra
