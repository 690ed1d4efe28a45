#pragma once
// Number fields. Native forms: small integers and words 2 bytes, integers 4,
// large integers 8 (little-endian, as the engine keeps them); floats and
// currency values an 8-byte double; BCD values the 34-byte BCD form with the
// field's Size as its decimals. A value outside a whole-number field's range
// raises "%s is not a valid value for field '%s'. The allowed range is %s to %s".
#include <cstdint>

#include "platform/dataset/fields/field.h"

namespace dataset {

// The whole-number fields: one class serves every width.
class TWholeNumberField : public TField {
public:
    int32_t DataSize() const override { return width_; }
    int64_t MinRange() const { return min_; }
    int64_t MaxRange() const { return max_; }

    Variant AsVariant() const override;
    std::string AsString() const override;
    void SetAsString(std::string_view value) override;
    int32_t AsInteger() const override;
    void SetAsInteger(int32_t value) override { SetAsLargeInt(value); }
    int64_t AsLargeInt() const override;
    void SetAsLargeInt(int64_t value) override;
    double AsFloat() const override { return static_cast<double>(AsLargeInt()); }
    void SetAsFloat(double value) override;

protected:
    TWholeNumberField(TComponent* owner, TFieldType dataType, int32_t width, int64_t min, int64_t max);
    void SetVarValue(const Variant& value) override { SetAsLargeInt(value.AsInt64()); }

private:
    bool ReadValue(int64_t& value) const;

    int32_t width_;
    int64_t min_;
    int64_t max_;
};

class TIntegerField : public TWholeNumberField {
public:
    explicit TIntegerField(TComponent* owner = nullptr);

protected:
    using TWholeNumberField::TWholeNumberField;
};

class TSmallintField : public TIntegerField {
public:
    explicit TSmallintField(TComponent* owner = nullptr);
};

class TWordField : public TIntegerField {
public:
    explicit TWordField(TComponent* owner = nullptr);
};

class TAutoIncField : public TIntegerField {
public:
    explicit TAutoIncField(TComponent* owner = nullptr);
};

class TLargeintField : public TWholeNumberField {
public:
    explicit TLargeintField(TComponent* owner = nullptr);
};

class TFloatField : public TField {
public:
    explicit TFloatField(TComponent* owner = nullptr) : TFloatField(owner, ftFloat) {}

    int32_t DataSize() const override { return sizeof(double); }
    Variant AsVariant() const override;
    std::string AsString() const override;
    void SetAsString(std::string_view value) override;
    int32_t AsInteger() const override { return Variant(AsFloat()).AsInteger(); }
    void SetAsInteger(int32_t value) override { SetAsFloat(value); }
    int64_t AsLargeInt() const override { return Variant(AsFloat()).AsInt64(); }
    void SetAsLargeInt(int64_t value) override { SetAsFloat(static_cast<double>(value)); }
    double AsFloat() const override;
    void SetAsFloat(double value) override { SetNative(value); }
    rtl::Currency AsCurrency() const override { return Variant(AsFloat()).AsCurrency(); }
    void SetAsCurrency(rtl::Currency value) override { SetAsFloat(Variant(value).AsDouble()); }

protected:
    TFloatField(TComponent* owner, TFieldType dataType) : TField(owner, dataType) {}
    void SetVarValue(const Variant& value) override { SetAsFloat(value.AsDouble()); }
};

// A money amount kept as a float.
class TCurrencyField : public TFloatField {
public:
    explicit TCurrencyField(TComponent* owner = nullptr) : TFloatField(owner, ftCurrency) {}
};

class TBCDField : public TField {
public:
    static constexpr int32_t kMaxDecimals = 32;

    // Size 4: four decimals.
    explicit TBCDField(TComponent* owner = nullptr);

    int32_t DataSize() const override;
    Variant AsVariant() const override;
    std::string AsString() const override;
    void SetAsString(std::string_view value) override;
    int32_t AsInteger() const override { return Variant(AsCurrency()).AsInteger(); }
    void SetAsInteger(int32_t value) override { SetAsCurrency(rtl::Currency::FromUnits(value)); }
    int64_t AsLargeInt() const override { return Variant(AsCurrency()).AsInt64(); }
    void SetAsLargeInt(int64_t value) override { SetAsCurrency(Variant(value).AsCurrency()); }
    double AsFloat() const override { return Variant(AsCurrency()).AsDouble(); }
    void SetAsFloat(double value) override { SetAsCurrency(Variant(value).AsCurrency()); }
    rtl::Currency AsCurrency() const override;
    // Decimals beyond Size are dropped; EConvertError when the value needs
    // more than 32 digits.
    void SetAsCurrency(rtl::Currency value) override;

protected:
    void SetVarValue(const Variant& value) override { SetAsCurrency(value.AsCurrency()); }
    bool IsValidSize(int32_t size) const override { return size >= 0 && size <= kMaxDecimals; }
};

}  // namespace dataset
