/*
 * Rounds, truncates and raises to powers in extended floating point and in four-decimal fixed
 * point. The fixed-point functions compute products in 128 bits, bring them back to scale and pass
 * the result through CheckedRaw, so an oversized result raises instead of wrapping. The float
 * functions scale by a power of ten, drop the fraction and scale back.
 */
#include "engine/foundation/values/numeric.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "platform/rtl/exceptions.h"
#include "platform/rtl/rounding.h"

namespace zeltra {

namespace {

constexpr uint8_t kMaxFloatDecimals = 20;
constexpr uint8_t kMaxCurrencyDecimals = 4;
constexpr int64_t kRawOne = Currency::kScale;

// No overflow check: the one caller passes exponents from 0 to 3.
int64_t PowerOfTen(int exponent) {
    int64_t p = 1;
    while (exponent-- > 0) p *= 10;
    return p;
}

}  // namespace

int64_t CheckedRaw(__int128 Raw) {
    if (Raw < std::numeric_limits<int64_t>::min() || Raw > std::numeric_limits<int64_t>::max())
        throw rtl::EOverflow("Arithmetic overflow");
    return static_cast<int64_t>(Raw);
}

__int128 DivideRounded(__int128 A, __int128 B) {
    __int128 q = A / B, r = A % B;
    __int128 twice = (r < 0 ? -r : r) * 2, divisor = B < 0 ? -B : B;
    // The remainder is doubled to compare it with half the divisor without a fraction: 5 / 2 ties
    // and stays at the even 2, 7 / 2 ties and goes from 3 to 4. The step's direction comes from
    // the operands, since a quotient of 0 has no sign: -3 / 4 gives -1.
    if (twice > divisor || (twice == divisor && q % 2 != 0)) q += ((A < 0) != (B < 0)) ? -1 : 1;
    return q;
}

// Count is tested first, so 0 to the power 0 is 1.
long double IntPower(uint8_t Count, long double X) {
    if (Count == 0) return 1.0L;
    if (X == 0 || Count == 1) return X;
    long double result = X;
    for (uint8_t i = 1; i < Count; ++i) result *= X;
    return result;
}

long double IntPart(long double X) {
    return std::trunc(X);
}

long double TruncateFloat(uint8_t Decimals, long double X) {
    if (X == 0) return 0;
    uint8_t d = std::min(Decimals, kMaxFloatDecimals);
    if (d == 0) return static_cast<long double>(rtl::TruncToInt64(X));
    long double p = IntPower(d, 10.0L);
    // The scaled value must fit 64 bits, so at 20 places only magnitudes below about 0.092 pass.
    // RoundFloat has no such limit, as it truncates in floating point.
    return static_cast<long double>(rtl::TruncToInt64(X * p)) / p;
}

long double RoundFloat(uint8_t Decimals, long double X) {
    if (X == 0) return 0;
    uint8_t d = std::min(Decimals, kMaxFloatDecimals);
    long double half = X > 0 ? 0.5L : -0.5L;
    // Powers of ten up to 10^20 are exact in extended precision, so a tie such
    // as 2.125 stays a tie and goes away from zero; a division by a power of
    // 0.1 would carry that factor's binary error and round 2.125 down.
    long double p = IntPower(d, 10.0L);
    return IntPart(X * p + half) / p;
}

Currency CurrencyIntPower(uint8_t Count, Currency Base) {
    if (Count == 0) return Currency::FromRaw(kRawOne);
    if (Base.raw == 0 || Count == 1) return Base;
    int64_t acc = kRawOne;
    // A raw product carries the scale twice, so each step divides one out, rounding to four
    // decimals: 1.5 squared is 15000 x 15000 / 10000 = 22500, or 2.25.
    for (uint8_t i = 0; i < Count; ++i)
        acc = CheckedRaw(DivideRounded(static_cast<__int128>(acc) * Base.raw, kRawOne));
    return Currency::FromRaw(acc);
}

Currency CurrencyIntPart(Currency Value) {
    // The remainder takes the value's sign, so the raw -27500 (-2.75) becomes -20000.
    return Currency::FromRaw(Value.raw - Value.raw % kRawOne);
}

Currency TruncateCurrency(uint8_t Decimals, Currency Value) {
    if (Value.raw == 0) return Value;
    uint8_t d = std::min(Decimals, kMaxCurrencyDecimals);
    if (d == 0) return CurrencyIntPart(Value);
    // Value x 10^d as a whole number, then back to d places.
    int64_t p = CurrencyIntPower(d, Currency::FromUnits(10)).raw;
    // Both factors carry the scale of 10,000, hence the divisor. For 2.1299 at 2 places, 21299 x
    // 1,000,000 / 100,000,000 leaves 212, and the next line makes it 21200.
    __int128 scaled = static_cast<__int128>(Value.raw) * p / 100'000'000;
    return Currency::FromRaw(CheckedRaw(scaled * PowerOfTen(kMaxCurrencyDecimals - d)));
}

Currency RoundCurrency(uint8_t Decimals, Currency Value) {
    if (Value.raw == 0) return Value;
    uint8_t d = std::min(Decimals, kMaxCurrencyDecimals);
    const int64_t half = Value.raw > 0 ? kRawOne / 2 : -kRawOne / 2;
    if (d == 0)
        return CurrencyIntPart(Currency::FromRaw(CheckedRaw(static_cast<__int128>(Value.raw) + half)));
    Currency q = CurrencyIntPower(d, Currency::FromRaw(kRawOne / 10));
    // w := Value / q + 0.5 is itself a fixed-point value and may overflow as one.
    int64_t quotient = CheckedRaw(DivideRounded(static_cast<__int128>(Value.raw) * kRawOne, q.raw));
    Currency w = Currency::FromRaw(CheckedRaw(static_cast<__int128>(quotient) + half));
    // For 2.125 at 2 places, q is 100 and w is 2,130,000; its whole part 213 times 100 gives
    // 21300, or 2.13.
    return Currency::FromRaw(CheckedRaw(static_cast<__int128>(CurrencyIntPart(w).raw / kRawOne) * q.raw));
}

}  // namespace zeltra
