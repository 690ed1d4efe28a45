/*
 * Checks the conversions between a fixed-point currency, whose raw integer counts ten-thousandths,
 * and a packed decimal made of a precision byte, a sign-and-scale byte and 64 digit nibbles.
 * Writing is compared with literal layouts, reading with values built by hand, and a round trip
 * ties the two together. The last tests cover input that must be refused and an older integer form
 * whose final digit gives the number of decimals.
 */
#include "engine/foundation/values/bcd_conversion.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/rtl/exceptions.h"

namespace zeltra {
namespace {

Currency C(int64_t raw) {
    return Currency::FromRaw(raw);
}

// The 32 digit bytes written as hex, so a layout reads as its nibbles.
std::string DigitBytes(const TBcd& bcd) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string text;
    // Bytes 0 and 1 hold the precision and the sign with the scale, so the digits start at byte 2,
    // high nibble first.
    for (std::size_t i = 2; i < TBcd::kSize; ++i) {
        text += kHex[bcd.bytes[i] >> 4];
        text += kHex[bcd.bytes[i] & 15];
    }
    return text;
}

// Digits go in from nibble 0, the most significant. The value is the first precision nibbles, the
// last scale of them being decimals: precision 6, scale 2 and "001234" give 12.34. The characters
// must be '0' to '9'; the top bit of signScale is the sign.
TBcd Make(uint8_t precision, uint8_t signScale, const std::string& nibbles) {
    TBcd bcd;
    bcd.bytes[0] = precision;
    bcd.bytes[1] = signScale;
    for (std::size_t i = 0; i < nibbles.size(); ++i) bcd.SetNibble(i, static_cast<uint8_t>(nibbles[i] - '0'));
    return bcd;
}

TEST(BcdConversion, WritesTheStorageLayout) {
    struct Case {
        uint8_t decimals;
        int64_t raw;
        uint8_t signScale;
        const char* digits;  // 64 nibbles
    };
    const std::string z30(30, '0');
    // Digits end at nibble 31, the last one within the precision of 32. Raw -123450 is -12.345:
    // two decimals keep 1234, cut rather than rounded, and the sign byte is 128 + 2 = 130.
    const Case cases[] = {
        {2, 123400, 2, "0000000000000000000000000000123400000000000000000000000000000000"},
        {2, -123450, 130, "0000000000000000000000000000123400000000000000000000000000000000"},
        {2, 12345, 2, "0000000000000000000000000000012300000000000000000000000000000000"},
        {0, 70000, 0, "0000000000000000000000000000000700000000000000000000000000000000"},
        {4, -1, 132, "0000000000000000000000000000000100000000000000000000000000000000"},
        {6, 15000, 6, "0000000000000000000000000150000000000000000000000000000000000000"},
        {2, 0, 2, "0000000000000000000000000000000000000000000000000000000000000000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.raw);
        TBcd bcd;
        // Stale bytes would show up in the comparison, because the expected text covers the unused
        // nibbles too.
        bcd.bytes.fill(0xEE);
        CurrencyToBcd(c.decimals, bcd, C(c.raw));
        EXPECT_EQ(bcd.bytes[0], 32);
        EXPECT_EQ(bcd.bytes[1], c.signScale);
        EXPECT_EQ(DigitBytes(bcd), c.digits);
    }
}

TEST(BcdConversion, RoundTripsThroughFixedPoint) {
    const int64_t raws[] = {0, 1, -1, 5, 123400, -123450, 99999999, INT64_MAX, INT64_MIN, 10000, -70000};
    for (int64_t raw : raws) {
        // Four decimals are the fewest that lose nothing. INT64_MIN matters because its magnitude
        // does not fit in an int64_t.
        for (uint8_t scale : {4, 6, 10}) {
            TBcd bcd;
            CurrencyToBcd(scale, bcd, C(raw));
            EXPECT_EQ(BcdToCurrency(bcd).raw, raw) << raw << " scale " << int(scale);
        }
    }
    // A smaller scale truncates the decimals it has no room for.
    TBcd bcd;
    CurrencyToBcd(1, bcd, C(-19999));
    EXPECT_EQ(BcdToCurrency(bcd).raw, -19000);
}

TEST(BcdConversion, ReadsDigitsBeyondTheFourthDecimalAsRounding) {
    struct Case {
        TBcd bcd;
        int64_t raw;
    };
    // Rounding works on the magnitude, so -1.00009 moves away from zero to -10001.
    const Case cases[] = {
        {Make(32, 5, std::string(26, '0') + "100005"), 10000},   // 1.00005: a lone 5 adds nothing
        {Make(32, 6, std::string(25, '0') + "1000051"), 10001},  // 1.000051
        {Make(32, 5, std::string(26, '0') + "100006"), 10001},   // 1.00006
        {Make(32, 5 | 0x80, std::string(26, '0') + "100009"), -10001},
        {Make(6, 2, "001234"), 123400},  // a short precision
        {Make(4, 0, "0012"), 120000},
        {Make(0, 0x85, "999"), 0},  // precision 0 is zero
    };
    for (const Case& c : cases) EXPECT_EQ(BcdToCurrency(c.bcd).raw, c.raw);
}

TEST(BcdConversion, RefusesWhatDoesNotFit) {
    TBcd bcd;
    bcd.bytes.fill(0xEE);
    const TBcd untouched = bcd;
    // 15 integer digits and 20 decimals need 35 nibbles of the 32.
    EXPECT_THROW(CurrencyToBcd(20, bcd, C(INT64_MAX)), rtl::EConvertError);
    // One integer digit and 32 decimals need 33 nibbles.
    EXPECT_THROW(CurrencyToBcd(32, bcd, C(10000)), rtl::EConvertError);
    EXPECT_EQ(bcd, untouched);
    // Values below 1 may take all 32 nibbles as decimals.
    CurrencyToBcd(32, bcd, C(-5000));
    EXPECT_EQ(BcdToCurrency(bcd).raw, -5000);
    EXPECT_EQ(bcd.Nibble(0), 5);

    // All 32 nibbles are integer digits here, far beyond the currency range.
    EXPECT_THROW(BcdToCurrency(Make(32, 0, std::string(20, '9'))), rtl::EOverflow);
    EXPECT_THROW(BcdToCurrency(Make(70, 0, "1")), rtl::EConvertError);
    TBcd badDigit = Make(2, 0, "1");
    // Make only takes decimal characters, so the invalid digit is set directly, inside the
    // precision of 2 where it is read.
    badDigit.SetNibble(1, 0xC);
    EXPECT_THROW(BcdToCurrency(badDigit), rtl::EConvertError);
}

TEST(BcdConversion, LegacyDecimalsAreReadExactly) {
    struct Case {
        int64_t value;
        int64_t raw;
    };
    // 123452 is 12345 with 2 decimals, 123.45, hence raw 1234500. In the same way 5 is no digits
    // with 5 decimals, which is zero, and 14 is 0.0001, the smallest raw step.
    const Case cases[] = {
        {123452, 1234500},
        {-52, -500},
        {70, 70000},
        {0, 0},
        {5, 0},
        {14, 1},
        // 16 and more significant digits: every digit counts.
        {12345678901234564, 1234567890123456},
        {-12345678901234564, -1234567890123456},
        {9223372036854775807, 922337203685478},  // 92233720368.5477580 rounded to 4 decimals
        {1000000000000000019, 1000000000000},
        {123456789012345678, 1234567890123},
        {9999999999999994, 999999999999999},
    };
    for (const Case& c : cases) EXPECT_EQ(LegacyDecimalToCurrency(c.value).raw, c.raw) << c.value;
    // Beyond the fixed-point range with no decimals.
    EXPECT_THROW(LegacyDecimalToCurrency(9223372036854775800), rtl::EConvertError);
}

}  // namespace
}  // namespace zeltra
