/*
 * Gives the base behaviour of a field: typed accessors that refuse, and the route by which values
 * reach the dataset. Field classes override the accessors for the kinds they support and move
 * native bytes through GetData and SetData. While Validate runs the handler, GetData reads the
 * pending buffer instead of the dataset, so the ordinary accessors show the value about to be
 * stored.
 */
#include "platform/dataset/fields/field.h"

#include <cstring>

#include "platform/dataset/components/database_error.h"
#include "platform/dataset/fields/dataset_base.h"

namespace dataset {

TField::TField(TComponent* owner, TFieldType dataType, int32_t size)
    : TComponent(owner), dataType_(dataType), size_(size) {}

void TField::SetSize(int32_t size) {
    // The check comes before the assignment, so a refused size leaves the old one in place.
    if (!IsValidSize(size)) DatabaseError("Invalid field size", dataSet_);
    size_ = size;
}

Variant TField::AsVariant() const {
    // AccessError is declared noreturn, so this accessor and the ones like it below need no return
    // value.
    AccessError("Variant");
}

void TField::SetAsVariant(const Variant& value) {
    if (value.IsEmpty())
        Clear();
    else
        SetVarValue(value);
}

void TField::SetVarValue(const Variant&) {
    AccessError("Variant");
}

std::string TField::AsString() const {
    AccessError("String");
}

void TField::SetAsString(std::string_view) {
    AccessError("String");
}

int32_t TField::AsInteger() const {
    AccessError("Integer");
}

void TField::SetAsInteger(int32_t) {
    AccessError("Integer");
}

int64_t TField::AsLargeInt() const {
    AccessError("LargeInt");
}

void TField::SetAsLargeInt(int64_t) {
    AccessError("LargeInt");
}

double TField::AsFloat() const {
    AccessError("Float");
}

void TField::SetAsFloat(double) {
    AccessError("Float");
}

rtl::Currency TField::AsCurrency() const {
    AccessError("Currency");
}

void TField::SetAsCurrency(rtl::Currency) {
    AccessError("Currency");
}

bool TField::AsBoolean() const {
    AccessError("Boolean");
}

void TField::SetAsBoolean(bool) {
    AccessError("Boolean");
}

rtl::TDateTime TField::AsDateTime() const {
    AccessError("DateTime");
}

void TField::SetAsDateTime(rtl::TDateTime) {
    AccessError("DateTime");
}

Variant TField::OldValue() const {
    return RequireDataSet().GetStateFieldValue(TDataSetState::dsOldValue, *this);
}

Variant TField::NewValue() const {
    return RequireDataSet().GetStateFieldValue(TDataSetState::dsNewValue, *this);
}

void TField::SetNewValue(const Variant& value) {
    RequireDataSet().SetStateFieldValue(TDataSetState::dsNewValue, *this, value);
}

void TField::Assign(const TPersistent& source) {
    auto* other = dynamic_cast<const TField*>(&source);
    if (other == nullptr) return TComponent::Assign(source);
    // The value travels as a Variant, so the two fields may differ in type; a null source ends in
    // Clear.
    SetAsVariant(other->AsVariant());
}

void TField::Validate(const void* buffer) {
    if (!OnValidate) return;
    validating_ = true;
    // Only the pointer is kept, so the buffer must stay alive until the handler returns.
    validatingBuffer_ = buffer;
    try {
        OnValidate(*this);
    } catch (...) {
        // The flag must drop on this path too, or later reads would go on using a buffer the
        // caller may have released.
        validating_ = false;
        throw;
    }
    validating_ = false;
}

bool TField::GetData(void* buffer) const {
    if (validating_) {
        if (validatingBuffer_ == nullptr) return false;
        // IsNull passes no destination and wants only the result; any other caller must provide
        // room for DataSize() bytes.
        if (buffer != nullptr) std::memcpy(buffer, validatingBuffer_, static_cast<std::size_t>(DataSize()));
        return true;
    }
    return RequireDataSet().GetFieldData(*this, buffer);
}

void TField::SetData(const void* buffer) {
    // This does not look at validating_: a write made inside the handler goes to the dataset, not
    // into the buffer being validated.
    RequireDataSet().SetFieldData(*this, buffer);
}

TDataSetBase& TField::RequireDataSet() const {
    if (dataSet_ == nullptr) DatabaseErrorFmt("Field '%s' has no dataset", {DisplayName()});
    return *dataSet_;
}

void TField::AccessError(const char* typeName) const {
    DatabaseErrorFmt("Cannot access field '%s' as type %s", {DisplayName(), typeName});
}

void TField::RangeError(std::string_view value, std::string_view min, std::string_view max) const {
    DatabaseErrorFmt("%s is not a valid value for field '%s'. The allowed range is %s to %s",
                     {value, DisplayName(), min, max});
}

}  // namespace dataset
