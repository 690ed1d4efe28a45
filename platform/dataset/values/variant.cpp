/*
 * Holds one value tagged with its kind and converts it on request. The kind decides which member
 * carries the value: integers and Booleans share int_, while floats and dates share float_. Most
 * numeric conversions pass through NumberFor, which takes numbers from TryNumber and parses text;
 * whole numbers add rounding and a range check in WholeNumberFor. Null and arrays fall through
 * these steps to RaiseCannotConvert, whereas Unassigned counts as zero.
 */
#include "platform/dataset/values/variant.h"

#include <cmath>
#include <limits>

#include "platform/rtl/ansi_case.h"
#include "platform/rtl/date_format.h"
#include "platform/rtl/date_text.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/format_settings.h"
#include "platform/rtl/number_text.h"
#include "platform/rtl/rounding.h"

namespace dataset {

namespace {

// Boolean is left out although it also uses int_: it converts to numbers as -1 and to text as a
// word, so it must not take the integer shortcuts.
bool IsIntegerKind(Variant::Kind kind) {
    switch (kind) {
        case Variant::Kind::SmallInt:
        case Variant::Kind::Integer:
        case Variant::Kind::ShortInt:
        case Variant::Kind::Byte:
        case Variant::Kind::Word:
        case Variant::Kind::LongWord:
        case Variant::Kind::Int64:
            return true;
        default:
            return false;
    }
}

}  // namespace

Variant Variant::Null() {
    return Variant(Kind::Null);
}

// A date has its own factory because a plain double would get the kind Double, and AsString would
// then print a number.
Variant Variant::FromDate(rtl::TDateTime value) {
    Variant result(Kind::Date);
    result.float_ = value;
    return result;
}

Variant Variant::Array(std::vector<Variant> items) {
    Variant result(Kind::VariantArray);
    result.items_ = std::move(items);
    return result;
}

Variant Variant::Bytes(std::vector<uint8_t> bytes) {
    Variant result(Kind::ByteArray);
    result.bytes_ = std::move(bytes);
    return result;
}

std::string Variant::TypeName() const {
    switch (kind_) {
        case Kind::Unassigned:
            return "Empty";
        case Kind::Null:
            return "Null";
        case Kind::SmallInt:
            return "Smallint";
        case Kind::Integer:
            return "Integer";
        case Kind::Single:
            return "Single";
        case Kind::Double:
            return "Double";
        case Kind::Currency:
            return "Currency";
        case Kind::Date:
            return "Date";
        case Kind::Boolean:
            return "Boolean";
        case Kind::ShortInt:
            return "ShortInt";
        case Kind::Byte:
            return "Byte";
        case Kind::Word:
            return "Word";
        case Kind::LongWord:
            return "LongWord";
        case Kind::Int64:
            return "Int64";
        case Kind::String:
            return "String";
        case Kind::VariantArray:
            return "Array Variant";
        case Kind::ByteArray:
            return "Array Byte";
    }
    return "Unknown";
}

// Reading Null as an integer gives "Could not convert variant of type (Null) into type (Integer)".
void Variant::RaiseCannotConvert(const char* target) const {
    throw rtl::EConvertError("Could not convert variant of type (" + TypeName() + ") into type (" + target +
                             ")");
}

bool Variant::TryNumber(long double& value) const {
    if (IsIntegerKind(kind_)) {
        value = static_cast<long double>(int_);
        return true;
    }
    switch (kind_) {
        case Kind::Boolean:
            // True is stored as 1 but becomes -1 here, so code that needs the number must not read
            // int_ directly.
            value = int_ != 0 ? -1 : 0;
            return true;
        case Kind::Single:
        case Kind::Double:
        case Kind::Date:
            value = float_;
            return true;
        case Kind::Currency:
            value = static_cast<long double>(currency_.raw) / rtl::Currency::kScale;
            return true;
        default:
            return false;
    }
}

// The target only names the wanted type in the error message. Text is parsed with the decimal
// separator of the default format settings.
long double Variant::NumberFor(const char* target) const {
    long double value = 0;
    if (kind_ == Kind::Unassigned) return 0;
    if (TryNumber(value)) return value;
    if (kind_ == Kind::String) {
        const char separator = rtl::DefaultFormatSettings().DecimalSeparator;
        if (rtl::TryStrToFloat(text_, value, separator)) return value;
    }
    RaiseCannotConvert(target);
}

int64_t Variant::WholeNumberFor(const char* target, int64_t min, int64_t max) const {
    // For integer kinds this is already the answer, and for Unassigned it is the initial 0.
    int64_t value = int_;
    if (!IsIntegerKind(kind_) && kind_ != Kind::Unassigned) {
        // Text is tried as an integer first, so a long whole number keeps all its digits; text
        // such as "2.5" then goes through NumberFor and rounds to 2.
        if (kind_ != Kind::String || !rtl::TryStrToInt64(text_, value)) {
            const long double number = NumberFor(target);
            // The check comes before the conversion because infinities, NaN and numbers too large
            // for 64 bits have no whole-number result.
            if (!std::isfinite(number) || !rtl::FitsInt64(std::nearbyint(number))) RaiseCannotConvert(target);
            value = rtl::RoundToInt64(number);
        }
    }
    // The limits apply after rounding and to every kind: 3000000000 passes for AsInt64 but raises
    // for AsInteger.
    if (value < min || value > max) RaiseCannotConvert(target);
    return value;
}

int64_t Variant::AsInt64() const {
    return WholeNumberFor("Int64", std::numeric_limits<int64_t>::min(), std::numeric_limits<int64_t>::max());
}

int32_t Variant::AsInteger() const {
    // The range check has already run, so the cast cannot cut off digits.
    return static_cast<int32_t>(
        WholeNumberFor("Integer", std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

// A large Int64 can lose precision here: 9007199254740993 becomes 9007199254740992.
double Variant::AsDouble() const {
    return static_cast<double>(NumberFor("Double"));
}

rtl::Currency Variant::AsCurrency() const {
    // An amount that is already Currency is returned as it is, without scaling or rounding. Text
    // is tried as an amount next, and only then as a general number.
    if (kind_ == Kind::Currency) return currency_;
    if (kind_ == Kind::String) {
        rtl::Currency value;
        if (rtl::TryStrToCurr(text_, value, rtl::DefaultFormatSettings().DecimalSeparator)) return value;
    }
    const long double scaled = NumberFor("Currency") * rtl::Currency::kScale;
    // The scaled value is tested, since that is what the raw 64-bit integer must hold; a number
    // can fit by itself and overflow once multiplied.
    if (!std::isfinite(scaled) || !rtl::FitsInt64(std::nearbyint(scaled))) RaiseCannotConvert("Currency");
    return rtl::Currency::FromRaw(rtl::RoundToInt64(scaled));
}

rtl::TDateTime Variant::AsDateTime() const {
    if (kind_ == Kind::String) {
        rtl::TDateTime value = 0;
        // Text that does not read as a date falls through to NumberFor, which accepts a plain
        // number as the date value or raises.
        if (rtl::TryStrToDateTime(text_, value, rtl::DefaultFormatSettings())) return value;
    }
    return static_cast<rtl::TDateTime>(NumberFor("Date"));
}

bool Variant::AsBoolean() const {
    if (kind_ == Kind::String) {
        if (rtl::AnsiSameText(text_, "True")) return true;
        if (rtl::AnsiSameText(text_, "False")) return false;
    }
    // Text other than the two words must be a number: "2" gives true, "0" gives false, and "yes"
    // raises.
    return NumberFor("Boolean") != 0;
}

std::string Variant::AsString() const {
    const rtl::TFormatSettings& settings = rtl::DefaultFormatSettings();
    if (IsIntegerKind(kind_)) return std::to_string(int_);
    switch (kind_) {
        case Kind::Unassigned:
            return {};
        case Kind::String:
            return text_;
        case Kind::Boolean:
            return int_ != 0 ? "True" : "False";
        case Kind::Single:
        case Kind::Double:
            return rtl::FloatToStrGeneral(float_, settings.DecimalSeparator);
        case Kind::Currency:
            return rtl::CurrToStrGeneral(currency_, settings.DecimalSeparator);
        case Kind::Date:
            return rtl::FormatDateTime("c", float_, settings);
        default:
            // Null arrives here too, so callers that may hold Null must test for it before asking
            // for text.
            RaiseCannotConvert("String");
    }
}

// The reference points into this variant, so it must not outlive it.
const std::vector<Variant>& Variant::Items() const {
    if (kind_ != Kind::VariantArray) RaiseCannotConvert("Array Variant");
    return items_;
}

const std::vector<uint8_t>& Variant::ByteArray() const {
    if (kind_ != Kind::ByteArray) RaiseCannotConvert("Array Byte");
    return bytes_;
}

bool operator==(const Variant& a, const Variant& b) {
    // Kinds are compared before values, with no conversion: an Integer 1 differs from an Int64 1,
    // and Null differs from Unassigned.
    if (a.kind_ != b.kind_) return false;
    switch (a.kind_) {
        case Variant::Kind::Unassigned:
        case Variant::Kind::Null:
            return true;
        case Variant::Kind::Single:
        case Variant::Kind::Double:
        case Variant::Kind::Date:
            return a.float_ == b.float_;
        case Variant::Kind::Currency:
            return a.currency_ == b.currency_;
        case Variant::Kind::String:
            return a.text_ == b.text_;
        case Variant::Kind::VariantArray:
            return a.items_ == b.items_;
        case Variant::Kind::ByteArray:
            return a.bytes_ == b.bytes_;
        default:
            // The integer kinds and Boolean remain, all of them held in int_.
            return a.int_ == b.int_;
    }
}

}  // namespace dataset
