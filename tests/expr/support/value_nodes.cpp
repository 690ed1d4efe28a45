/*
 * Makes typed values for tests and reads them back as text. The builders encode a value into the
 * bytes of a Val, little-endian for the fixed-size types written by Typed. MakeNode copies those
 * bytes into a new constant node, while ResultNode makes a node with a size and no value copied
 * in. Show decodes a node by its DataType, so the width a builder writes has to match the width
 * Show loads.
 */
#include "expr/support/value_nodes.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "engine/foundation/values/bcd_conversion.h"
#include "engine/foundation/values/field_type_codes.h"
#include "engine/foundation/values/field_types.h"
#include "platform/rtl/bcd.h"
#include "platform/rtl/date_time.h"
#include "platform/rtl/endian.h"
#include "platform/rtl/number_text.h"

namespace zeltra::fixtures {

namespace {

// The width of T becomes the stored size, so the parameter type of each builder matters: Bool
// takes a uint16_t and therefore gives two bytes.
template <typename T>
Val Typed(uint8_t type, T value) {
    Val v{.type = type, .bytes = std::vector<uint8_t>(sizeof(T))};
    rtl::StoreLE<T>(v.bytes.data(), value);
    return v;
}

int32_t DayNumber(int32_t year, int32_t month, int32_t day) {
    return rtl::DateTimeToTimeStamp(rtl::EncodeDate(year, month, day)).Date;
}

// Expects a value of zero or more; ShowTime removes the sign beforehand. Values from 100 up keep
// all their digits.
std::string TwoDigits(int64_t value) {
    return (value < 10 ? "0" : "") + std::to_string(value);
}

// Day numbers of zero or below are shown raw instead of being decoded into a calendar date.
std::string ShowDay(int32_t dayNumber) {
    if (dayNumber <= 0) return "day " + std::to_string(dayNumber);
    rtl::TDateParts parts = rtl::DecodeDate(rtl::TimeStampToDateTime({0, dayNumber}));
    char text[16];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d", parts.Year, parts.Month, parts.Day);
    return text;
}

// The sign is taken off first so that the divisions work on a positive number. For example
// 37,230,005 gives 10 hours, 620 % 60 = 20 minutes, 37,230 % 60 = 30 seconds and 5 milliseconds:
// "10:20:30.005". Hours are not wrapped at 24.
std::string ShowTime(int64_t msecs) {
    std::string sign = msecs < 0 ? "-" : "";
    int64_t m = msecs < 0 ? -msecs : msecs;
    char millis[8];
    std::snprintf(millis, sizeof millis, ".%03d", static_cast<int>(m % 1000));
    return sign + TwoDigits(m / 3'600'000) + ":" + TwoDigits(m / 60'000 % 60) + ":" +
           TwoDigits(m / 1000 % 60) + millis;
}

// to_chars gives the shortest text that reads back as the same double and writes no terminating
// zero, so the end comes from result.ptr.
std::string ShowDouble(double value) {
    char text[32];
    auto result = std::to_chars(text, text + sizeof text, value);
    return std::string(text, result.ptr);
}

// Splits the milliseconds into whole days and the rest of the day. Negative or fractional values
// are shown as a plain number, so that a fraction is not lost in the integer cast.
std::string ShowTimestamp(double msecs) {
    if (msecs < 0 || msecs != std::floor(msecs)) return "ms " + ShowDouble(msecs);
    auto total = static_cast<int64_t>(msecs);
    return ShowDay(static_cast<int32_t>(total / rtl::kMSecsPerDay)) + " " +
           ShowTime(total % rtl::kMSecsPerDay);
}

std::string ShowBcd(const uint8_t* value) {
    rtl::TBcd bcd;
    std::memcpy(bcd.bytes.data(), value, rtl::TBcd::kSize);
    return rtl::CurrToStrFixed(BcdToCurrency(bcd), bcd.Scale(), '.');
}

}  // namespace

Val Small(int16_t value) {
    return Typed(fieldtype::SmallInt, value);
}
Val Int(int32_t value) {
    return Typed(fieldtype::Integer, value);
}
Val Word(uint16_t value) {
    return Typed(fieldtype::Word, value);
}
Val Large(int64_t value) {
    return Typed(fieldtype::LargeInt, value);
}
Val Flt(double value) {
    return Typed(fieldtype::Float, value);
}
Val Bool(uint16_t value) {
    return Typed(fieldtype::Boolean, value);
}

// The scale is counted from the text: "12.50" has its point at index 2 and a length of 5, so 5 - 2
// - 1 = 2. Without a point it is 0. Text that does not parse throws.
Val Bcd(std::string_view text) {
    rtl::Currency value;
    if (!rtl::TryStrToCurr(text, value, '.')) throw std::invalid_argument("not a BCD text");
    std::size_t point = text.find('.');
    auto scale = static_cast<uint8_t>(point == std::string_view::npos ? 0 : text.size() - point - 1);
    Val v{.type = fieldtype::BCD, .bytes = std::vector<uint8_t>(rtl::TBcd::kSize), .scale = scale};
    CurrencyToStoredBcd(scale, v.bytes.data(), value);
    return v;
}

// The terminating zero is part of the bytes, so "ab" is stored in three.
Val Str(std::string_view text) {
    Val v{.type = fieldtype::String, .bytes = std::vector<uint8_t>(text.begin(), text.end())};
    v.bytes.push_back(0);
    return v;
}

Val Memo(std::string_view text) {
    Val v = Str(text);
    v.type = fieldtype::Blob;
    v.subType = fieldsubtype::Memo;
    return v;
}

Val Bytes(std::vector<uint8_t> bytes) {
    return Val{.type = fieldtype::Bytes, .bytes = std::move(bytes)};
}

Val Date(int32_t year, int32_t month, int32_t day) {
    return Typed(fieldtype::Date, DayNumber(year, month, day));
}

Val Time(int32_t hour, int32_t minute, int32_t second, int32_t msec) {
    // 10:30 becomes (10 * 60 + 30) * 60 * 1000 = 37,800,000. The sum is a 32-bit number and holds
    // a little over 596 hours.
    return Typed(fieldtype::Time, ((hour * 60 + minute) * 60 + second) * 1000 + msec);
}

Val Stamp(int32_t year, int32_t month, int32_t day, int32_t hour, int32_t minute, int32_t second,
          int32_t msec) {
    // The day number is made a double before multiplying, since the milliseconds of a present-day
    // date are far beyond 32 bits.
    double msecs = static_cast<double>(DayNumber(year, month, day)) * rtl::kMSecsPerDay +
                   ((hour * 60 + minute) * 60 + second) * 1000 + msec;
    return StampMSecs(msecs);
}

Val StampMSecs(double msecs) {
    return Typed(fieldtype::Timestamp, msecs);
}

Val Null(uint8_t type) {
    // A text or blob gets one byte, the terminating zero of an empty text; other types get their
    // value size.
    std::size_t size = type == fieldtype::String || type == fieldtype::Blob ? 1 : MaxValueSize(type, 0);
    return Val{.type = type, .bytes = std::vector<uint8_t>(size), .isNull = true};
}

Val NullConstant() {
    return Val{.isNull = true};
}

Val Untyped() {
    return Val{};
}

ExpressionHolder MakeNode(const Val& value) {
    ExpressionHolder node(new TExpToken);
    node->TokenClass = tokenclass::Constant;
    node->DataType = value.type;
    node->SubType = value.subType;
    node->Scale = value.scale;
    node->IsNull = value.isNull;
    // The size is set before the copy so that Value() has room for the bytes. An empty Val skips
    // the copy, as its data pointer may be null.
    node->SetDataSize(static_cast<uint32_t>(value.bytes.size()));
    if (!value.bytes.empty()) std::memcpy(node->Value(), value.bytes.data(), value.bytes.size());
    return node;
}

// Unlike MakeNode, this leaves TokenClass as a new token has it.
ExpressionHolder ResultNode(uint8_t type, uint32_t size, uint8_t scale, uint8_t subType) {
    ExpressionHolder node(new TExpToken);
    node->DataType = type;
    node->SubType = subType;
    node->Scale = scale;
    node->SetDataSize(size);
    return node;
}

std::string Show(const TExpToken& node) {
    if (node.IsNull) return "NULL";
    const uint8_t* value = node.Value();
    if (value == nullptr) return "no buffer";
    switch (node.DataType) {
        case fieldtype::String:
        case fieldtype::Blob: {
            std::span<const uint8_t> bytes = node.ValueBytes();
            const auto* text = reinterpret_cast<const char*>(bytes.data());
            // The search for the terminating zero stops at the end of the value, so a blob without
            // one is read no further than its size.
            return "'" + std::string(text, strnlen(text, bytes.size())) + "'";
        }
        case fieldtype::Date:
            return ShowDay(rtl::LoadLE<int32_t>(value));
        case fieldtype::Boolean: {
            auto truth = rtl::LoadLE<uint16_t>(value);
            // Values other than 0 and 1 are shown with their number, so a test can tell a stored 2
            // ("bool 2") from a plain TRUE.
            return truth == 0 ? "FALSE" : (truth == 1 ? "TRUE" : "bool " + std::to_string(truth));
        }
        case fieldtype::SmallInt:
            return std::to_string(rtl::LoadLE<int16_t>(value));
        case fieldtype::Integer:
            return std::to_string(rtl::LoadLE<int32_t>(value));
        case fieldtype::Word:
            return std::to_string(rtl::LoadLE<uint16_t>(value));
        case fieldtype::LargeInt:
            return std::to_string(rtl::LoadLE<int64_t>(value));
        case fieldtype::Float:
            return ShowDouble(rtl::LoadLE<double>(value));
        case fieldtype::BCD:
            return ShowBcd(value);
        case fieldtype::Time:
            return ShowTime(rtl::LoadLE<int32_t>(value));
        case fieldtype::Timestamp:
            return ShowTimestamp(rtl::LoadLE<double>(value));
        case fieldtype::Bytes:
        case fieldtype::VarBytes: {
            std::string hex;
            char pair[3];
            for (uint8_t b : node.ValueBytes()) {
                std::snprintf(pair, sizeof pair, "%02x", b);
                hex += pair;
            }
            return hex;
        }
        default:
            return "untyped";
    }
}

}  // namespace zeltra::fixtures
