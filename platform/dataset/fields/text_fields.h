#pragma once
// Text and Boolean fields. A string's native form is its Size characters and
// a terminating zero (Size + 1 bytes; a longer text is cut at Size); a wide
// string has room for Size two-byte characters, as the engine keeps them;
// a Boolean is 2 bytes, 0 or 1, and any other value reads as True.
#include <string>

#include "platform/dataset/fields/field.h"

namespace dataset {

class TStringField : public TField {
public:
    static constexpr int32_t kMaxSize = 8192;

    // ftString, or ftFixedChar for a field whose trailing blanks count. Size 20.
    explicit TStringField(TComponent* owner = nullptr, TFieldType dataType = ftString);

    int32_t DataSize() const override { return Room() + 1; }
    Variant AsVariant() const override;
    std::string AsString() const override;
    void SetAsString(std::string_view value) override;
    int32_t AsInteger() const override { return TextValue().AsInteger(); }
    void SetAsInteger(int32_t value) override { SetAsString(std::to_string(value)); }
    int64_t AsLargeInt() const override { return TextValue().AsInt64(); }
    void SetAsLargeInt(int64_t value) override { SetAsString(std::to_string(value)); }
    double AsFloat() const override { return TextValue().AsDouble(); }
    void SetAsFloat(double value) override { SetAsString(Variant(value).AsString()); }
    rtl::Currency AsCurrency() const override { return TextValue().AsCurrency(); }
    void SetAsCurrency(rtl::Currency value) override { SetAsString(Variant(value).AsString()); }
    bool AsBoolean() const override { return TextValue().AsBoolean(); }
    void SetAsBoolean(bool value) override { SetAsString(value ? "True" : "False"); }
    rtl::TDateTime AsDateTime() const override { return TextValue().AsDateTime(); }
    void SetAsDateTime(rtl::TDateTime value) override { SetAsString(Variant::FromDate(value).AsString()); }

protected:
    TStringField(TComponent* owner, TFieldType dataType, int32_t size);
    // The characters the native form holds before its terminating zero.
    virtual int32_t Room() const { return Size(); }
    void SetVarValue(const Variant& value) override { SetAsString(value.AsString()); }
    bool IsValidSize(int32_t size) const override { return size >= 0 && size <= kMaxSize; }

private:
    bool ReadText(std::string& text) const;
    // The text as a variant; Unassigned (0, False) for a null field.
    Variant TextValue() const;
};

class TWideStringField : public TStringField {
public:
    explicit TWideStringField(TComponent* owner = nullptr);

protected:
    int32_t Room() const override { return Size() * 2; }
};

// A GUID in its 38-character text form with braces.
class TGuidField : public TStringField {
public:
    static constexpr int32_t kGuidSize = 38;

    explicit TGuidField(TComponent* owner = nullptr);

protected:
    bool IsValidSize(int32_t size) const override { return size == kGuidSize; }
};

class TBooleanField : public TField {
public:
    explicit TBooleanField(TComponent* owner = nullptr) : TField(owner, ftBoolean) {}

    int32_t DataSize() const override { return sizeof(int16_t); }
    Variant AsVariant() const override;
    // "True" or "False".
    std::string AsString() const override;
    // "True" or "False" in any case; the empty text clears the field.
    void SetAsString(std::string_view value) override;
    bool AsBoolean() const override;
    void SetAsBoolean(bool value) override { SetNative(static_cast<int16_t>(value ? 1 : 0)); }

protected:
    void SetVarValue(const Variant& value) override { SetAsBoolean(value.AsBoolean()); }
};

}  // namespace dataset
