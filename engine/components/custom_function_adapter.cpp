// The engine component's answer to a call of a declared custom function:
// the arguments become a parameter collection, the application's handler
// computes a variant, and the variant is converted into the declared result
// type. A text result has a buffer of 513 bytes; a longer one is refused
// rather than cut or written beyond it.
#include "engine/components/component_messages.h"
#include "engine/components/engine_component.h"
#include "engine/components/query_params.h"
#include "engine/foundation/values/field_type_codes.h"
#include "engine/foundation/values/value_conversion.h"
#include "platform/dataset/components/database_error.h"
#include "platform/rtl/bcd_conversion.h"
#include "platform/rtl/endian.h"

namespace zeltra {

namespace {

using dataset::Variant;

constexpr std::size_t kResultBufferSize = 513;
// One byte is left for the terminating zero: 512 characters fill the 513 bytes exactly.
constexpr std::size_t kMaxTextResult = kResultBufferSize - 1;
// Serves both as the scale in which a currency value is stored and as the target scale of a BCD
// result; the two uses change together.
constexpr uint8_t kCurrencyDecimals = 4;

// Only a string variant can become a BLOB; a number, date or other kind gives no result rather
// than being turned into text.
TCustomFunctionResult BlobResult(const Variant& result, uint8_t subType) {
    if (result.GetKind() != Variant::Kind::String) return std::nullopt;
    const std::string text = result.AsString();
    std::vector<uint8_t> bytes(text.begin(), text.end());
    // A memo's value keeps its terminating zero.
    if (subType == fieldsubtype::Memo) bytes.push_back(0);
    return bytes;
}

// The value in the engine form of the variant's own type.
struct TypedValue {
    // None is the mark of a variant kind that StoreVariant does not handle; ConvertResult turns it
    // into no result.
    uint8_t Type = fieldtype::None;
    uint16_t Size = 0;
    uint8_t Scale = 0;
};

// Expects a zeroed buffer of kResultBufferSize bytes, because the text case relies on the zeros
// already there. The returned type, size and scale describe what was written, as the source side
// of the conversion.
TypedValue StoreVariant(const Variant& result, const std::string& functionName, uint8_t* buffer) {
    switch (result.GetKind()) {
        case Variant::Kind::SmallInt:
        case Variant::Kind::Byte:
            // A byte shares the 16-bit form without loss: 200 would not fit a signed byte but fits
            // here.
            rtl::StoreLE<int16_t>(buffer, static_cast<int16_t>(result.AsInteger()));
            return {fieldtype::SmallInt, 2};
        case Variant::Kind::Integer:
            rtl::StoreLE<int32_t>(buffer, result.AsInteger());
            return {fieldtype::Integer, 4};
        case Variant::Kind::Single:
        case Variant::Kind::Double:
            rtl::StoreLE<double>(buffer, result.AsDouble());
            return {fieldtype::Float, 8};
        case Variant::Kind::Currency:
            rtl::CurrencyToStoredBcd(kCurrencyDecimals, buffer, result.AsCurrency());
            return {fieldtype::BCD, 34, kCurrencyDecimals};
        case Variant::Kind::Date:
            // The date is stored as a count of milliseconds held in a double, not as the variant's
            // own date number.
            rtl::StoreLE<double>(buffer,
                                 rtl::TimeStampToMSecs(rtl::DateTimeToTimeStamp(result.AsDateTime())));
            return {fieldtype::Timestamp, 8};
        case Variant::Kind::Boolean:
            rtl::StoreLE<int16_t>(buffer, result.AsBoolean() ? 1 : 0);
            return {fieldtype::Boolean, 2};
        case Variant::Kind::String: {
            const std::string text = result.AsString();
            if (text.size() > kMaxTextResult)
                dataset::DatabaseErrorFmt(messages::kFunctionResultTooLong,
                                          {functionName, std::to_string(text.size())});
            std::copy(text.begin(), text.end(), buffer);
            // The size includes the terminating zero, which the zeroed buffer supplies: "abc"
            // gives 4.
            return {fieldtype::String, static_cast<uint16_t>(text.size() + 1)};
        }
        default:
            return {};
    }
}

TCustomFunctionResult ConvertResult(const Variant& result, const TCustomFunctionCall& call) {
    if (result.IsEmpty()) return std::nullopt;
    // Taken before the fixed buffer comes into play, so a BLOB result is not held to 512
    // characters.
    if (call.ResultType == fieldtype::Blob) return BlobResult(result, call.ResultSubType);
    std::vector<uint8_t> buffer(kResultBufferSize, 0);
    const TypedValue value = StoreVariant(result, call.Name.str(), buffer.data());
    if (value.Type == fieldtype::None) return std::nullopt;
    const uint16_t size = MaxValueSize(call.ResultType, call.ResultSubType);
    const uint8_t scale = call.ResultType == fieldtype::BCD ? kCurrencyDecimals : 0;
    // Converts in place: the buffer holds the variant's own form before the call and the declared
    // type's form after it. A value that cannot be converted gives no result.
    if (!ConvertFieldData(value.Type, value.Size, value.Scale, call.ResultType, size, scale, buffer))
        return std::nullopt;
    // Cuts the working buffer to the declared type's size, so the caller does not get the unused
    // rest of the 513 bytes.
    buffer.resize(size);
    return buffer;
}

}  // namespace

TCustomFunctionResult TZELTRAEngine::DoCustomFunction(const TCustomFunctionCall& call) {
    if (!onCustomFunction_) return std::nullopt;
    TZELTRAParams params(this);
    // The argument count is held to the length of the span, since first() must not be asked for
    // more: a count of 3 over 2 arguments loads 2. BLOB arguments are fetched through the call by
    // their handle.
    params.LoadFromParamDefs(
        call.Arguments.first(std::min<std::size_t>(call.ArgumentCount, call.Arguments.size())), call.Record,
        [&call](uint32_t handle) { return call.BlobValue(handle); });
    // A handler that leaves the variant untouched thus ends as no result, not as a zero or an
    // empty text.
    Variant result = Variant::Null();
    onCustomFunction_(*this, call.Name.str(), params, result);
    return ConvertResult(result, call);
}

}  // namespace zeltra
