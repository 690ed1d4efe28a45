/*
 * Converts whole, floating point and BCD values between their native bytes and the kinds callers
 * ask for. The whole-number classes differ in type, width and range: reads widen to int64_t in
 * ReadValue, and text and float writes end in SetAsLargeInt, which checks the range before
 * narrowing. Float fields hold a double, while BCD fields exchange their value as Currency. Empty
 * text clears a field, and a null reads back as zero, empty text or a null Variant.
 */
#include "platform/dataset/fields/numeric_fields.h"

#include <limits>
#include <string>

#include "platform/rtl/bcd_conversion.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/format_settings.h"
#include "platform/rtl/number_text.h"

namespace dataset {

namespace {

// Fetched on each call and used for both parsing and formatting, so text written by AsString is
// read back with the same separator while the settings stay unchanged.
char DecimalSeparator() {
    return rtl::DefaultFormatSettings().DecimalSeparator;
}

[[noreturn]] void RaiseNotAFloat(std::string_view text) {
    throw rtl::EConvertError("'" + std::string(text) + "' is not a valid floating point value");
}

}  // namespace

TWholeNumberField::TWholeNumberField(TComponent* owner, TFieldType dataType, int32_t width, int64_t min,
                                     int64_t max)
    : TField(owner, dataType), width_(width), min_(min), max_(max) {}

bool TWholeNumberField::ReadValue(int64_t& value) const {
    bool present = false;
    switch (width_) {
        case 2:
            // Width 2 serves signed and unsigned fields, told apart by the sign of min_: the bytes
            // FF FF read as -1 in a smallint and as 65535 in a word.
            if (min_ < 0) {
                int16_t v;
                // GetNative zeroes v before it reads, so a null leaves value at 0.
                present = GetNative(v);
                value = v;
            } else {
                uint16_t v;
                present = GetNative(v);
                value = v;
            }
            break;
        case 4: {
            int32_t v;
            present = GetNative(v);
            value = v;
            break;
        }
        // Width 8 lands here; any other width would be read as 8 bytes too.
        default:
            present = GetNative(value);
    }
    return present;
}

Variant TWholeNumberField::AsVariant() const {
    int64_t value = 0;
    if (!ReadValue(value)) return Variant::Null();
    // Only the 8-byte field gives a 64-bit Variant; the narrower ones fit int32_t, even a word's
    // 65535.
    return width_ == 8 ? Variant(value) : Variant(static_cast<int32_t>(value));
}

std::string TWholeNumberField::AsString() const {
    int64_t value = 0;
    return ReadValue(value) ? std::to_string(value) : std::string();
}

void TWholeNumberField::SetAsString(std::string_view value) {
    if (value.empty()) return Clear();
    int64_t number = 0;
    if (!rtl::TryStrToInt64(value, number))
        throw rtl::EConvertError("'" + std::string(value) + "' is not a valid integer value");
    // Parsing accepts 64-bit numbers and the field's own range is applied here: 40000 parses for a
    // smallint, then raises the range error.
    SetAsLargeInt(number);
}

int32_t TWholeNumberField::AsInteger() const {
    // Narrowing to 32 bits is left to Variant's conversion instead of a plain cast, which matters
    // for 8-byte fields.
    return Variant(AsLargeInt()).AsInteger();
}

int64_t TWholeNumberField::AsLargeInt() const {
    int64_t value = 0;
    // The result can be ignored because a null has already set value to 0.
    ReadValue(value);
    return value;
}

void TWholeNumberField::SetAsLargeInt(int64_t value) {
    // Past this check the casts below keep the value: 70000 in a word field raises, where a bare
    // cast would store 4464.
    if (value < min_ || value > max_)
        RangeError(std::to_string(value), std::to_string(min_), std::to_string(max_));
    switch (width_) {
        case 2:
            if (min_ < 0)
                SetNative(static_cast<int16_t>(value));
            else
                SetNative(static_cast<uint16_t>(value));
            break;
        case 4:
            SetNative(static_cast<int32_t>(value));
            break;
        default:
            SetNative(value);
    }
}

void TWholeNumberField::SetAsFloat(double value) {
    // Variant decides how a fraction becomes whole; the range check then applies to the result.
    SetAsLargeInt(Variant(value).AsInt64());
}

TIntegerField::TIntegerField(TComponent* owner)
    : TWholeNumberField(owner, ftInteger, 4, std::numeric_limits<int32_t>::min(),
                        std::numeric_limits<int32_t>::max()) {}

TSmallintField::TSmallintField(TComponent* owner)
    : TIntegerField(owner, ftSmallint, 2, std::numeric_limits<int16_t>::min(),
                    std::numeric_limits<int16_t>::max()) {}

// The minimum of 0 is more than a limit: it makes the two bytes be read and written as uint16_t.
TWordField::TWordField(TComponent* owner)
    : TIntegerField(owner, ftWord, 2, 0, std::numeric_limits<uint16_t>::max()) {}

TAutoIncField::TAutoIncField(TComponent* owner)
    : TIntegerField(owner, ftAutoInc, 4, std::numeric_limits<int32_t>::min(),
                    std::numeric_limits<int32_t>::max()) {}

// The range is that of int64_t itself, so the check in SetAsLargeInt cannot fail for this class.
TLargeintField::TLargeintField(TComponent* owner)
    : TWholeNumberField(owner, ftLargeint, 8, std::numeric_limits<int64_t>::min(),
                        std::numeric_limits<int64_t>::max()) {}

Variant TFloatField::AsVariant() const {
    double value = 0;
    return GetNative(value) ? Variant(value) : Variant::Null();
}

std::string TFloatField::AsString() const {
    double value = 0;
    return GetNative(value) ? rtl::FloatToStrGeneral(value, DecimalSeparator()) : std::string();
}

void TFloatField::SetAsString(std::string_view value) {
    if (value.empty()) return Clear();
    long double number = 0;
    if (!rtl::TryStrToFloat(value, number, DecimalSeparator())) RaiseNotAFloat(value);
    // The parser fills a long double, which is narrowed here to the stored double.
    SetAsFloat(static_cast<double>(number));
}

double TFloatField::AsFloat() const {
    double value = 0;
    GetNative(value);
    return value;
}

// The 4 is the initial Size, the number of decimals used for encoding in SetAsCurrency.
TBCDField::TBCDField(TComponent* owner) : TField(owner, ftBCD, 4) {}

int32_t TBCDField::DataSize() const {
    // GetData copies this many bytes into a TBcd during validation, so it must not exceed the size
    // of that type.
    return static_cast<int32_t>(rtl::TBcd::kSize);
}

Variant TBCDField::AsVariant() const {
    rtl::TBcd bcd;
    // Callers get a Currency, so they see no more digits than that type holds.
    return GetNative(bcd) ? Variant(rtl::BcdToCurrency(bcd)) : Variant::Null();
}

std::string TBCDField::AsString() const {
    rtl::TBcd bcd;
    return GetNative(bcd) ? rtl::CurrToStrGeneral(rtl::BcdToCurrency(bcd), DecimalSeparator())
                          : std::string();
}

void TBCDField::SetAsString(std::string_view value) {
    if (value.empty()) return Clear();
    rtl::Currency amount;
    if (!rtl::TryStrToCurr(value, amount, DecimalSeparator())) RaiseNotAFloat(value);
    SetAsCurrency(amount);
}

rtl::Currency TBCDField::AsCurrency() const {
    rtl::TBcd bcd;
    return GetNative(bcd) ? rtl::BcdToCurrency(bcd) : rtl::Currency{};
}

void TBCDField::SetAsCurrency(rtl::Currency value) {
    rtl::TBcd bcd;
    // The decimals come from Size(), so changing the size can change how the same amount is
    // stored.
    rtl::CurrencyToBcd(static_cast<uint8_t>(Size()), bcd, value);
    SetNative(bcd);
}

}  // namespace dataset
