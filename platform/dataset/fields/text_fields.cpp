/*
 * Moves text and Boolean values between a field's native bytes and the forms callers ask for. Text
 * reads go through ReadText, which returns false for a null field; AsVariant then gives Null,
 * AsString the empty text and TextValue Unassigned. Values of other types written to a text field
 * become text first and end in SetAsString. Buffers are sized from DataSize and Room, so
 * overriding Room changes reading and writing together.
 */
#include "platform/dataset/fields/text_fields.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/rtl/ansi_case.h"
#include "platform/rtl/exceptions.h"

namespace dataset {

TStringField::TStringField(TComponent* owner, TFieldType dataType) : TStringField(owner, dataType, 20) {}

TStringField::TStringField(TComponent* owner, TFieldType dataType, int32_t size)
    : TField(owner, dataType, size) {}

bool TStringField::ReadText(std::string& text) const {
    std::vector<char> buffer(static_cast<std::size_t>(DataSize()) + 1, '\0');
    if (!GetData(buffer.data())) return false;
    // The terminator ends the text; the extra zero byte stops a damaged
    // buffer without one from reading past its end.
    text.assign(buffer.data(), strnlen(buffer.data(), static_cast<std::size_t>(Room())));
    return true;
}

// Unassigned lets the numeric getters give 0 for a null field, where Null would raise
// EConvertError.
Variant TStringField::TextValue() const {
    std::string text;
    return ReadText(text) ? Variant(std::move(text)) : Variant();
}

Variant TStringField::AsVariant() const {
    std::string text;
    return ReadText(text) ? Variant(std::move(text)) : Variant::Null();
}

std::string TStringField::AsString() const {
    std::string text;
    ReadText(text);
    return text;
}

void TStringField::SetAsString(std::string_view value) {
    // The zero fill supplies the terminator. A wide field of Size 20 takes at most 40 bytes of
    // text into its 41-byte buffer, so the last byte stays zero.
    std::vector<char> buffer(static_cast<std::size_t>(DataSize()), '\0');
    std::memcpy(buffer.data(), value.data(), std::min(value.size(), static_cast<std::size_t>(Room())));
    SetData(buffer.data());
}

TWideStringField::TWideStringField(TComponent* owner) : TStringField(owner, ftWideString) {}

TGuidField::TGuidField(TComponent* owner) : TStringField(owner, ftGuid, kGuidSize) {}

Variant TBooleanField::AsVariant() const {
    int16_t value = 0;
    return GetNative(value) ? Variant(value != 0) : Variant::Null();
}

std::string TBooleanField::AsString() const {
    int16_t value = 0;
    if (!GetNative(value)) return {};
    return value != 0 ? "True" : "False";
}

void TBooleanField::SetAsString(std::string_view value) {
    if (value.empty()) return Clear();
    if (rtl::AnsiSameText(value, "True")) return SetAsBoolean(true);
    if (rtl::AnsiSameText(value, "False")) return SetAsBoolean(false);
    // Other text, "1" included, raises before the field is touched.
    throw rtl::EConvertError("'" + std::string(value) + "' is not a valid boolean value");
}

bool TBooleanField::AsBoolean() const {
    int16_t value = 0;
    GetNative(value);
    return value != 0;
}

}  // namespace dataset
