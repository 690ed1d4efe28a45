#pragma once
// A field: one column of a dataset's current record, read and written in the
// value kinds its accessors offer (AsInteger, AsString, AsVariant ...). A
// field keeps no value of its own: each accessor converts between the kind it
// offers and the field's native form, the bytes the dataset keeps for the
// column, and reaches the dataset through GetData and SetData. An accessor a
// field class does not offer raises "Cannot access field '%s' as type %s".
//
// A field reads as null (and its accessors give 0, False or the empty text)
// when the dataset says so; a null write is Clear.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <type_traits>

#include "platform/dataset/components/component.h"
#include "platform/dataset/field_type.h"
#include "platform/dataset/values/variant.h"
#include "platform/rtl/currency.h"
#include "platform/rtl/date_time.h"

namespace dataset {

class TDataSetBase;

class TField : public TComponent {
public:
    TField(TComponent* owner, TFieldType dataType, int32_t size = 0);

    TFieldType DataType() const { return dataType_; }
    const std::string& FieldName() const { return fieldName_; }
    void SetFieldName(const std::string& name) { fieldName_ = name; }
    // The dataset's number of the column; 0 or less for a field the dataset computes.
    int32_t FieldNo() const { return fieldNo_; }
    void SetFieldNo(int32_t fieldNo) { fieldNo_ = fieldNo; }
    int32_t Size() const { return size_; }
    // "Invalid field size" for a size the field class cannot take.
    void SetSize(int32_t size);
    // Bytes of the native form; 0 for a field whose value is kept outside the record.
    virtual int32_t DataSize() const { return 0; }
    virtual bool IsBlob() const { return false; }

    TFieldKind FieldKind() const { return fieldKind_; }
    void SetFieldKind(TFieldKind kind) { fieldKind_ = kind; }
    bool Calculated() const { return fieldKind_ == TFieldKind::fkCalculated; }
    bool Lookup() const { return fieldKind_ == TFieldKind::fkLookup; }
    // Where a computed field keeps its value in the dataset's record buffer.
    int32_t Offset() const { return offset_; }
    void SetOffset(int32_t offset) { offset_ = offset; }

    bool Required() const { return required_; }
    void SetRequired(bool required) { required_ = required; }
    bool ReadOnly() const { return readOnly_; }
    void SetReadOnly(bool readOnly) { readOnly_ = readOnly; }
    bool Visible() const { return visible_; }
    void SetVisible(bool visible) { visible_ = visible; }
    // The label given, else the field name.
    std::string DisplayLabel() const { return displayLabel_.empty() ? fieldName_ : displayLabel_; }
    void SetDisplayLabel(const std::string& label) { displayLabel_ = label; }
    std::string DisplayName() const { return DisplayLabel(); }
    // Where the value comes from ("table.field").
    const std::string& Origin() const { return origin_; }
    void SetOrigin(const std::string& origin) { origin_ = origin; }
    // A BLOB value written since the record was read.
    bool Modified() const { return modified_; }
    void SetModified(bool modified) { modified_ = modified; }

    TDataSetBase* DataSet() const { return dataSet_; }
    void SetDataSet(TDataSetBase* dataSet) { dataSet_ = dataSet; }

    bool IsNull() const { return !GetData(nullptr); }
    virtual Variant AsVariant() const;
    // Null or Unassigned clears the field.
    void SetAsVariant(const Variant& value);
    Variant Value() const { return AsVariant(); }
    void SetValue(const Variant& value) { SetAsVariant(value); }
    virtual std::string AsString() const;
    virtual void SetAsString(std::string_view value);
    virtual int32_t AsInteger() const;
    virtual void SetAsInteger(int32_t value);
    virtual int64_t AsLargeInt() const;
    virtual void SetAsLargeInt(int64_t value);
    virtual double AsFloat() const;
    virtual void SetAsFloat(double value);
    virtual rtl::Currency AsCurrency() const;
    virtual void SetAsCurrency(rtl::Currency value);
    virtual bool AsBoolean() const;
    virtual void SetAsBoolean(bool value);
    virtual rtl::TDateTime AsDateTime() const;
    virtual void SetAsDateTime(rtl::TDateTime value);
    virtual void Clear() { SetData(nullptr); }

    // The value before the present edit, and the value being written.
    Variant OldValue() const;
    Variant NewValue() const;
    void SetNewValue(const Variant& value);

    // Another field's value (null included).
    void Assign(const TPersistent& source) override;

    // Runs OnValidate with Buffer (the native form of the value about to be
    // written, or null) as the field's value; the dataset calls it before it
    // stores the value, and a handler that raises refuses the value.
    void Validate(const void* buffer);
    std::function<void(TField&)> OnValidate;

    // The native form through the dataset: False when the field is null.
    bool GetData(void* buffer) const;
    void SetData(const void* buffer);

protected:
    // Stores a value that is neither Null nor Unassigned.
    virtual void SetVarValue(const Variant& value);
    // A class whose native form has a size of its own accepts sizes; any other only 0.
    virtual bool IsValidSize(int32_t size) const { return size == 0; }
    [[noreturn]] void AccessError(const char* typeName) const;
    // The native form read into, or written from, a value of its own size.
    template <typename T>
    bool GetNative(T& value) const {
        static_assert(std::is_trivially_copyable_v<T>);
        value = T{};
        return GetData(&value);
    }
    template <typename T>
    void SetNative(const T& value) {
        static_assert(std::is_trivially_copyable_v<T>);
        SetData(&value);
    }
    // "%s is not a valid value for field '%s'. The allowed range is %s to %s".
    [[noreturn]] void RangeError(std::string_view value, std::string_view min, std::string_view max) const;

    // "Field '%s' has no dataset" for a field that belongs to none.
    TDataSetBase& RequireDataSet() const;

private:
    TFieldType dataType_;
    int32_t size_;
    std::string fieldName_;
    int32_t fieldNo_ = 0;
    TFieldKind fieldKind_ = TFieldKind::fkData;
    int32_t offset_ = 0;
    bool required_ = false;
    bool readOnly_ = false;
    bool visible_ = true;
    std::string displayLabel_;
    std::string origin_;
    bool modified_ = false;
    TDataSetBase* dataSet_ = nullptr;
    // While OnValidate runs, reads see the value being validated.
    bool validating_ = false;
    const void* validatingBuffer_ = nullptr;
};

}  // namespace dataset
