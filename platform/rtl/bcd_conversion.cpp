#include "platform/rtl/bcd_conversion.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <string>

#include "platform/rtl/exceptions.h"

namespace rtl {

namespace {

constexpr uint8_t kBcdPrecision = 32;
constexpr int kCurrencyDecimals = 4;

[[noreturn]] void RaiseMalformedBcd() {
    throw rtl::EConvertError("Invalid BCD value");
}

}  // namespace

void CurrencyToBcd(uint8_t Decimals, TBcd& Bcd, Currency Value) {
    uint64_t magnitude =
        Value.raw < 0 ? 0 - static_cast<uint64_t>(Value.raw) : static_cast<uint64_t>(Value.raw);
    // A value below 1 has no integer digits: its leading zero would only be a
    // zero nibble, and leaving it out lets such values take all 32 as decimals.
    uint64_t units = magnitude / Currency::kScale;
    std::string integerDigits = units == 0 ? "" : std::to_string(units);
    std::string decimals = std::to_string(magnitude % Currency::kScale + Currency::kScale).substr(1);
    // Every digit must land inside the 32 nibbles of the precision; a value
    // that does not fit is refused rather than written in front of the digits.
    if (integerDigits.size() + Decimals > kBcdPrecision)
        throw rtl::EConvertError("The value " + integerDigits + " does not fit a BCD number with " +
                                 std::to_string(Decimals) + " decimals");
    TBcd result;
    result.bytes[0] = kBcdPrecision;
    result.bytes[1] = static_cast<uint8_t>(Decimals | (Value.raw < 0 ? 0x80 : 0));
    std::size_t nibble = kBcdPrecision - Decimals - integerDigits.size();
    for (char c : integerDigits) result.SetNibble(nibble++, static_cast<uint8_t>(c - '0'));
    for (std::size_t i = 0; i < Decimals && i < decimals.size(); ++i)
        result.SetNibble(nibble++, static_cast<uint8_t>(decimals[i] - '0'));
    Bcd = result;
}

Currency BcdToCurrency(const TBcd& Bcd) {
    const int precision = Bcd.Precision();
    if (precision == 0) return Currency{};
    const int scale = Bcd.Scale();
    if (precision > static_cast<int>(TBcd::kNibbles) || scale > precision) RaiseMalformedBcd();
    // Digits up to the fourth decimal accumulate into the raw value; the fifth
    // decimal and those after it only decide the rounding.
    const int kept = precision - scale + std::min(scale, kCurrencyDecimals);
    unsigned __int128 raw = 0;
    const unsigned __int128 limit = static_cast<unsigned __int128>(std::numeric_limits<int64_t>::max()) + 1;
    for (int k = 0; k < precision; ++k) {
        uint8_t digit = Bcd.Nibble(static_cast<std::size_t>(k));
        if (digit > 9) RaiseMalformedBcd();
        if (k < kept) {
            raw = raw * 10 + digit;
            if (raw > limit) throw rtl::EOverflow("Arithmetic overflow");
        }
    }
    for (int missing = std::min(scale, kCurrencyDecimals); missing < kCurrencyDecimals; ++missing) raw *= 10;
    if (scale > kCurrencyDecimals) {
        uint8_t fifth = Bcd.Nibble(static_cast<std::size_t>(kept));
        bool laterDigit = false;
        for (int k = kept + 1; k < precision; ++k) laterDigit = laterDigit || Bcd.Nibble(k) != 0;
        if (fifth > 5 || (fifth == 5 && laterDigit)) ++raw;
    }
    const bool negative = Bcd.IsNegative();
    if (raw > limit || (!negative && raw == limit)) throw rtl::EOverflow("Arithmetic overflow");
    return Currency::FromRaw(negative ? static_cast<int64_t>(0 - static_cast<uint64_t>(raw))
                                      : static_cast<int64_t>(raw));
}

Currency StoredBcdToCurrency(const uint8_t* Value) {
    TBcd bcd;
    std::memcpy(bcd.bytes.data(), Value, TBcd::kSize);
    return BcdToCurrency(bcd);
}

void CurrencyToStoredBcd(uint8_t Decimals, uint8_t* Value, Currency Amount) {
    TBcd bcd;
    CurrencyToBcd(Decimals, bcd, Amount);
    std::memcpy(Value, bcd.bytes.data(), TBcd::kSize);
}

}  // namespace rtl
