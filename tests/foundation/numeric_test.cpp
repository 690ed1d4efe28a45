/*
 * Checks rounding, truncation and whole-number powers for long double and for Currency, and a few
 * small integer helpers. Currency is a fixed-point number held as a 64-bit count of
 * ten-thousandths, so the tests compare its raw integers exactly, while most floating results get
 * a small tolerance. Values that don't fit raise exceptions instead of wrapping.
 */
#include "engine/foundation/values/numeric.h"

#include <gtest/gtest.h>

#include <cmath>

#include "platform/rtl/exceptions.h"

namespace zeltra {
namespace {

// The argument counts ten-thousandths: C(15000) is 1.5.
Currency C(int64_t raw) {
    return Currency::FromRaw(raw);
}

TEST(Numeric, FloatRoundingIsHalfAwayFromZeroAndTruncationTowardZero) {
    struct Case {
        uint8_t decimals;
        long double x;
        long double rounded;
        long double truncated;
    };
    // 2.125 has an exact binary form, so 2.125 * 100 = 212.5 is a true half: it rounds away from
    // zero to 2.13 and truncates to 2.12. Negative values mirror this.
    const Case cases[] = {
        {2, 2.125L, 2.13L, 2.12L},
        {2, -2.125L, -2.13L, -2.12L},
        {0, 0.5L, 1, 0},
        {0, -0.5L, -1, 0},
        {0, 2.5L, 3, 2},
        {0, -2.5L, -3, -2},
        {2, 2.349L, 2.35L, 2.34L},
        {2, -2.349L, -2.35L, -2.34L},
        {1, 0.05L, 0.1L, 0},
        {3, 1.0625L, 1.063L, 1.062L},
        {0, 0, 0, 0},
        {4, -0.00005L, -0.0001L, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.decimals) << " " << static_cast<double>(c.x));
        EXPECT_NEAR(RoundFloat(c.decimals, c.x), c.rounded, 1e-15L);
        EXPECT_NEAR(TruncateFloat(c.decimals, c.x), c.truncated, 1e-15L);
    }
    // More than 20 places behave as 20.
    EXPECT_EQ(TruncateFloat(25, 0.0125L), TruncateFloat(20, 0.0125L));
    EXPECT_EQ(RoundFloat(25, 0.125L), RoundFloat(20, 0.125L));
    // The truncation goes through a 64-bit integer; rounding goes through IntPart and never overflows.
    EXPECT_THROW(TruncateFloat(2, 1e20L), rtl::EInvalidOp);
    // NaN has no integer value and raises the same exception as 1e20 with two places, which would
    // need 1e22 in 64 bits.
    EXPECT_THROW(TruncateFloat(0, std::nanl("")), rtl::EInvalidOp);
    EXPECT_EQ(RoundFloat(2, 1e30L), 1e30L);
}

TEST(Numeric, PowersAndIntegerParts) {
    EXPECT_EQ(IntPower(0, 7.5L), 1.0L);
    EXPECT_EQ(IntPower(1, 7.5L), 7.5L);
    EXPECT_EQ(IntPower(5, 0.0L), 0.0L);
    // The exponent comes first and the base second: this is -2 to the power 3.
    EXPECT_EQ(IntPower(3, -2.0L), -8.0L);
    EXPECT_EQ(IntPower(10, 10.0L), 1e10L);
    EXPECT_EQ(IntPart(-2.7L), -2.0L);
    EXPECT_EQ(IntPart(1e30L), 1e30L);

    // Fixed-point powers of ten and of one tenth are exact.
    for (uint8_t n = 0; n <= 10; ++n) {
        // 10000 is the raw form of 1, the power for n = 0. Each further factor of ten appends a
        // zero.
        int64_t expected = 10000;
        for (uint8_t i = 0; i < n; ++i) expected *= 10;
        EXPECT_EQ(CurrencyIntPower(n, Currency::FromUnits(10)).raw, expected) << int(n);
    }
    // The base is 0.1. Each power moves one place right until the fourth reaches the smallest raw
    // step, and the fifth falls to 0.
    EXPECT_EQ(CurrencyIntPower(1, C(1000)).raw, 1000);
    EXPECT_EQ(CurrencyIntPower(2, C(1000)).raw, 100);
    EXPECT_EQ(CurrencyIntPower(3, C(1000)).raw, 10);
    EXPECT_EQ(CurrencyIntPower(4, C(1000)).raw, 1);
    EXPECT_EQ(CurrencyIntPower(5, C(1000)).raw, 0);
    // The raw product is divided by the scale: 15000 * 15000 / 10000 = 22500.
    EXPECT_EQ(CurrencyIntPower(2, C(15000)).raw, 22500);  // 1.5^2
    EXPECT_EQ(CurrencyIntPower(3, C(-20000)).raw, -80000);
    EXPECT_EQ(CurrencyIntPower(7, C(0)).raw, 0);
    // Ten to the 16th needs a raw value of 10^20, above the 64-bit limit of about 9.2 * 10^18.
    EXPECT_THROW(CurrencyIntPower(16, Currency::FromUnits(10)), rtl::EOverflow);
}

TEST(Numeric, CurrencyRoundingAndTruncation) {
    struct Case {
        uint8_t decimals;
        int64_t value;
        int64_t rounded;
        int64_t truncated;
    };
    // Two decimals keep multiples of 100 raw: 23450 is halfway, so it rounds to 23500 and
    // truncates to 23400. With four or more decimals nothing is dropped.
    const Case cases[] = {
        {2, 23450, 23500, 23400},
        {2, -23450, -23500, -23400},
        {2, 10050, 10100, 10000},
        {0, -19999, -20000, -10000},
        {0, 5000, 10000, 0},
        {0, -5000, -10000, 0},
        {0, 4999, 0, 0},
        {1, 14999, 15000, 14000},
        {3, 12345, 12350, 12340},
        {3, -12345, -12350, -12340},
        {6, 12345, 12345, 12345},
        {4, -1, -1, -1},
        {0, 0, 0, 0},
        {1, 1, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.decimals) << " " << c.value);
        EXPECT_EQ(RoundCurrency(c.decimals, C(c.value)).raw, c.rounded);
        EXPECT_EQ(TruncateCurrency(c.decimals, C(c.value)).raw, c.truncated);
    }
    EXPECT_EQ(CurrencyIntPart(C(-19999)).raw, -10000);
    // The raw minimum ends in 5808. Dropping the final 08 toward zero adds 8, and no negation that
    // would overflow may happen on the way.
    EXPECT_EQ(TruncateCurrency(2, C(INT64_MIN)).raw, INT64_MIN + 8);
    EXPECT_THROW(RoundCurrency(0, C(INT64_MAX)), rtl::EOverflow);
}

TEST(Numeric, SmallValueHelpers) {
    EXPECT_EQ(NormalizeBoolean(0), 0);
    EXPECT_EQ(NormalizeBoolean(1), 1);
    EXPECT_EQ(NormalizeBoolean(65535), 1);
    EXPECT_EQ(CompareSign(-17), -1);
    EXPECT_EQ(CompareSign(0), 0);
    EXPECT_EQ(CompareSign(INT32_MAX), 1);
    uint32_t rights = 0;
    // Bit numbers are taken modulo 32, so 33 means bit 1 and 63 means bit 31.
    SetBit(rights, 33, true);  // bit 1
    EXPECT_EQ(rights, 2u);
    EXPECT_TRUE(IsBitSet(rights, 1));
    EXPECT_TRUE(IsBitSet(rights, 33));
    SetBit(rights, 31, true);
    EXPECT_TRUE(IsBitSet(rights, 63));
    SetBit(rights, 1, false);
    EXPECT_EQ(rights, 0x80000000u);
}

}  // namespace
}  // namespace zeltra
