#pragma once
// The framework's variant: one value of any of the kinds that field values,
// parameters and key values take, with the conversions between them. A value
// that cannot be converted to the kind asked for raises EConvertError, so a
// caller never reads a silently wrong number.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/rtl/currency.h"
#include "platform/rtl/date_time.h"

namespace dataset {

class Variant {
public:
    enum class Kind {
        Unassigned,
        Null,
        SmallInt,
        Integer,
        Single,
        Double,
        Currency,
        Date,
        Boolean,
        ShortInt,
        Byte,
        Word,
        LongWord,
        Int64,
        String,
        VariantArray,
        ByteArray,
    };

    Variant() = default;
    Variant(bool value) : kind_(Kind::Boolean), int_(value ? 1 : 0) {}
    Variant(int8_t value) : kind_(Kind::ShortInt), int_(value) {}
    Variant(uint8_t value) : kind_(Kind::Byte), int_(value) {}
    Variant(int16_t value) : kind_(Kind::SmallInt), int_(value) {}
    Variant(uint16_t value) : kind_(Kind::Word), int_(value) {}
    Variant(int32_t value) : kind_(Kind::Integer), int_(value) {}
    Variant(uint32_t value) : kind_(Kind::LongWord), int_(value) {}
    Variant(int64_t value) : kind_(Kind::Int64), int_(value) {}
    Variant(float value) : kind_(Kind::Single), float_(value) {}
    Variant(double value) : kind_(Kind::Double), float_(value) {}
    Variant(rtl::Currency value) : kind_(Kind::Currency), currency_(value) {}
    Variant(std::string value) : kind_(Kind::String), text_(std::move(value)) {}
    Variant(std::string_view value) : Variant(std::string(value)) {}
    Variant(const char* value) : Variant(std::string(value)) {}

    static Variant Null();
    static Variant FromDate(rtl::TDateTime value);
    static Variant Array(std::vector<Variant> items);
    static Variant Bytes(std::vector<uint8_t> bytes);

    Kind GetKind() const { return kind_; }
    bool IsUnassigned() const { return kind_ == Kind::Unassigned; }
    bool IsNull() const { return kind_ == Kind::Null; }
    // Null or Unassigned: no value at all.
    bool IsEmpty() const { return IsNull() || IsUnassigned(); }
    bool IsArray() const { return kind_ == Kind::VariantArray || kind_ == Kind::ByteArray; }
    // The kind's name as conversion errors show it ("Integer", "Null").
    std::string TypeName() const;

    // Unassigned converts to 0, False or the empty text; Null to nothing.
    int32_t AsInteger() const;
    int64_t AsInt64() const;
    double AsDouble() const;
    rtl::Currency AsCurrency() const;
    rtl::TDateTime AsDateTime() const;
    bool AsBoolean() const;
    std::string AsString() const;
    // The items of a variant array; EConvertError for any other kind.
    const std::vector<Variant>& Items() const;
    // The bytes of a byte array; EConvertError for any other kind.
    const std::vector<uint8_t>& ByteArray() const;

    // The same kind and the same value.
    friend bool operator==(const Variant& a, const Variant& b);

private:
    Variant(Kind kind) : kind_(kind) {}
    [[noreturn]] void RaiseCannotConvert(const char* target) const;
    // The value of a number, date or Boolean (True is -1) as it converts to
    // other numbers; False for the kinds that are not numeric.
    bool TryNumber(long double& value) const;
    long double NumberFor(const char* target) const;
    // A whole number between Min and Max, rounded half to even.
    int64_t WholeNumberFor(const char* target, int64_t min, int64_t max) const;

    Kind kind_ = Kind::Unassigned;
    int64_t int_ = 0;
    double float_ = 0;
    rtl::Currency currency_;
    std::string text_;
    std::vector<Variant> items_;
    std::vector<uint8_t> bytes_;
};

}  // namespace dataset
