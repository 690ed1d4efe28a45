#pragma once
// Rounding, truncation and powers in the engine's two number kinds: extended
// floating point (the evaluator's working type) and fixed point with four
// decimals, the latter computed on the raw integer so that money never passes
// through binary fractions.
#include <cstdint>

#include "platform/rtl/currency.h"

namespace zeltra {

using rtl::Currency;

// X truncated toward zero to Decimals places (at most 20); EInvalidOp when
// X x 10^Decimals does not fit 64 bits.
long double TruncateFloat(uint8_t Decimals, long double X);
// X rounded half away from zero to Decimals places (at most 20).
long double RoundFloat(uint8_t Decimals, long double X);
// X to the power Count by repeated multiplication.
long double IntPower(uint8_t Count, long double X);
// X truncated toward zero, without overflow.
long double IntPart(long double X);

// The fixed-point forms; EOverflow when a result leaves the raw 64-bit range.
Currency TruncateCurrency(uint8_t Decimals, Currency Value);  // at most 4 places
Currency RoundCurrency(uint8_t Decimals, Currency Value);     // half away from zero, at most 4 places
Currency CurrencyIntPower(uint8_t Count, Currency Base);      // exact for powers of 10.0 and 0.1
Currency CurrencyIntPart(Currency Value);

// Exact fixed-point intermediates: a raw value computed in 128 bits fits the
// 64-bit raw range or raises EOverflow, so no result wraps into another value.
int64_t CheckedRaw(__int128 Raw);
// A / B rounded to the nearest whole number, ties to even, as fixed-point
// results are rounded. B is not 0.
__int128 DivideRounded(__int128 A, __int128 B);

// Value rounded up to a multiple of Multiple (above 0), in 64 bits so that
// no value near the top of the range wraps.
inline int64_t RoundUpToMultiple(int64_t Value, int64_t Multiple) {
    const int64_t rest = Value % Multiple;
    return rest <= 0 ? Value - rest : Value + (Multiple - rest);
}

// Every truth value stored or returned as a boolean passes through here: 0 or 1.
inline uint16_t NormalizeBoolean(uint16_t Value) {
    return Value == 0 ? 0 : 1;
}
inline int32_t CompareSign(int32_t Value) {
    return Value < 0 ? -1 : (Value > 0 ? 1 : 0);
}

// Rights masks: bit (Bit mod 32).
inline bool IsBitSet(uint32_t Value, uint8_t Bit) {
    return (Value >> (Bit % 32) & 1u) != 0;
}
inline void SetBit(uint32_t& Value, uint8_t Bit, bool On) {
    uint32_t mask = 1u << (Bit % 32);
    Value = On ? (Value | mask) : (Value & ~mask);
}

}  // namespace zeltra
