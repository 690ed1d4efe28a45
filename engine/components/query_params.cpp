/*
 * Keeps the state of parameters that share a name in one place: type, value, NULL flag and bound
 * flag are read and written through Reference(), which looks up the first item of that name, while
 * the name itself stays on each item. Setters fix the type before the value, because changing the
 * type clears the value. Code that must see the items themselves, such as the lookup, goes through
 * TCollection::Items, since the collection's own Items already answers the reference.
 */
#include "engine/components/query_params.h"

#include "engine/components/component_messages.h"
#include "platform/dataset/components/component.h"
#include "platform/dataset/components/database_error.h"
#include "platform/dataset/fields/field.h"
#include "platform/rtl/ansi_case.h"

namespace zeltra {

using dataset::TFieldType;
using dataset::Variant;

namespace {

// Counted in bytes of the string and still inline at the limit: 512 stays a text, 513 goes as a
// BLOB.
constexpr std::size_t kMaxInlineText = 512;

// The type a value brings to a parameter that has none.
TFieldType InferredType(const Variant& value) {
    switch (value.GetKind()) {
        case Variant::Kind::SmallInt:
        case Variant::Kind::Byte:
            return dataset::ftSmallint;
        case Variant::Kind::Integer:
        case Variant::Kind::LongWord:
            return dataset::ftInteger;
        case Variant::Kind::Single:
        case Variant::Kind::Double:
            return dataset::ftFloat;
        case Variant::Kind::Currency:
            return dataset::ftBCD;
        case Variant::Kind::Date:
            return dataset::ftDateTime;
        case Variant::Kind::String:
            return dataset::ftString;
        case Variant::Kind::Boolean:
            return dataset::ftBoolean;
        case Variant::Kind::Word:
            return dataset::ftWord;
        case Variant::Kind::Int64:
            return dataset::ftLargeint;
        // Null and Unassigned end here, so the parameter stays untyped and a later value can still
        // decide its type.
        default:
            return dataset::ftUnknown;
    }
}

bool IsTextType(TFieldType type) {
    return type == dataset::ftString || type == dataset::ftFixedChar || type == dataset::ftWideString;
}

// A null owner, or one that is no component, gives null.
const dataset::TComponent* OwnerComponent(const dataset::TPersistent* owner) {
    return dynamic_cast<const dataset::TComponent*>(owner);
}

}  // namespace

// ---- TZELTRAParam ------------------------------------------------------------------

TZELTRAParam::TZELTRAParam() = default;

// Casting away const lets readers and writers share one lookup. With items "ID", "Name" and "id",
// the third resolves to the first, because names match without regard to case.
TZELTRAParam& TZELTRAParam::Reference() const {
    auto* self = const_cast<TZELTRAParam*>(this);
    auto* params = dynamic_cast<TZELTRAParams*>(Collection());
    // Without the test for an empty name, all unnamed parameters would share the value of the
    // first unnamed one.
    if (params == nullptr || name_.empty()) return *self;
    TZELTRAParam* first = params->FindParam(name_);
    return first != nullptr ? *first : *self;
}

// Writes this item, not its reference. No value moves with the name, so afterwards the item may
// read the value of another parameter that already has the new name.
void TZELTRAParam::SetName(const std::string& value) {
    if (value == name_) return;
    name_ = value;
    Changed(false);
}

void TZELTRAParam::SetDataType(TFieldType value) {
    TZELTRAParam& reference = Reference();
    reference.dataType_ = value;
    // The framework converts a value at design time; at run time the type
    // always comes first and the value after it.
    reference.Clear();
}

// Only an untyped parameter takes over a type. A string put into an ftInteger parameter leaves it
// ftInteger and is stored as the string it is.
void TZELTRAParam::SetValue(const Variant& value) {
    TZELTRAParam& reference = Reference();
    reference.bound_ = !value.IsUnassigned();
    reference.isNull_ = value.IsEmpty();
    if (reference.dataType_ == dataset::ftUnknown) reference.dataType_ = InferredType(value);
    reference.value_ = value;
}

void TZELTRAParam::SetTyped(TFieldType type, const Variant& value) {
    // Set first so that SetValue infers nothing: a memo's text would otherwise make an untyped
    // parameter ftString.
    Reference().dataType_ = type;
    SetValue(value);
}

// Type and bound flag survive: after SetAsInteger(7) and Clear() the parameter is a bound NULL of
// type ftInteger.
void TZELTRAParam::Clear() {
    TZELTRAParam& reference = Reference();
    reference.isNull_ = true;
    reference.value_ = Variant();
}

bool TZELTRAParam::IsNull() const {
    const TZELTRAParam& reference = Reference();
    return reference.isNull_ || reference.value_.IsEmpty();
}

int32_t TZELTRAParam::AsInteger() const {
    return IsNull() ? 0 : Value().AsInteger();
}

int64_t TZELTRAParam::AsLargeInt() const {
    return IsNull() ? 0 : Value().AsInt64();
}

bool TZELTRAParam::AsBoolean() const {
    return IsNull() ? false : Value().AsBoolean();
}

double TZELTRAParam::AsFloat() const {
    return IsNull() ? 0 : Value().AsDouble();
}

rtl::Currency TZELTRAParam::AsCurrency() const {
    return IsNull() ? rtl::Currency() : Value().AsCurrency();
}

rtl::TDateTime TZELTRAParam::AsDateTime() const {
    return IsNull() ? 0 : Value().AsDateTime();
}

std::string TZELTRAParam::AsString() const {
    if (IsNull()) return "";
    // The declared type decides, not the kind of the stored value.
    if (DataType() == dataset::ftBoolean) return Value().AsBoolean() ? "True" : "False";
    return Value().AsString();
}

// A BLOB type counts even when NULL; a text counts only by the length of its present value, so the
// answer can change with each new value.
bool TZELTRAParam::SentAsBlob() const {
    const TFieldType type = DataType();
    if (dataset::IsBlobType(type)) return true;
    return IsTextType(type) && !IsNull() && Value().AsString().size() > kMaxInlineText;
}

TEngineFieldType TZELTRAParam::EngineType() const {
    // Only long texts are turned into memos here; BLOB types keep the mapping of their own type.
    if (IsTextType(DataType()) && SentAsBlob()) return {fieldtype::Blob, fieldsubtype::Memo};
    return EngineFieldType(DataType());
}

void TZELTRAParam::Assign(const dataset::TPersistent& source) {
    if (const auto* param = dynamic_cast<const TZELTRAParam*>(&source)) {
        // Written directly because SetDataType would clear the value, and the source may share
        // that value when both items have the same name in one collection.
        Reference().dataType_ = param->DataType();
        if (param->IsNull())
            Clear();
        else
            SetValue(param->Value());
        // Clear leaves the flag alone and SetValue sets it, so the source's state has to be copied
        // after both.
        SetBound(param->Bound());
        // Comes last because a new name can change which item Reference() finds; the writes above
        // must reach the old one.
        SetName(param->Name());
        return;
    }
    if (const auto* field = dynamic_cast<const dataset::TField*>(&source)) return AssignField(*field);
    TCollectionItem::Assign(source);
}

void TZELTRAParam::AssignField(const dataset::TField& field) {
    const Variant value = field.AsVariant();
    // A memo too long for a string still goes to the engine as one, which
    // sends it as a BLOB by its length.
    const bool longMemo =
        field.DataType() == dataset::ftMemo && field.Size() > static_cast<int32_t>(kMaxInlineText);
    // Clears the parameter, so the field's value was fetched beforehand.
    SetDataType(longMemo ? dataset::ftString : field.DataType());
    if (value.IsNull())
        Clear();
    else
        SetValue(value);
    SetBound(true);
    SetName(field.FieldName());
}

void TZELTRAParam::AssignTo(dataset::TPersistent& dest) const {
    // Clear leaves an Unassigned value behind; the field is given an explicit Null instead.
    if (auto* field = dynamic_cast<dataset::TField*>(&dest))
        return field->SetValue(IsNull() ? Variant::Null() : Value());
    TCollectionItem::AssignTo(dest);
}

std::string TZELTRAParam::DisplayName() const {
    return name_.empty() ? TCollectionItem::DisplayName() : name_;
}

bool TZELTRAParam::IsEqual(const TZELTRAParam& other) const {
    const Variant mine = Value();
    const Variant theirs = other.Value();
    // Kinds must match before values are compared, so an Integer 1 and a Double 1.0 are not equal.
    if (mine.GetKind() != theirs.GetKind()) return false;
    if (!mine.IsUnassigned() && !(mine == theirs)) return false;
    return Name() == other.Name() && DataType() == other.DataType() && IsNull() == other.IsNull() &&
           Bound() == other.Bound();
}

// ---- TZELTRAParams -----------------------------------------------------------------

TZELTRAParams::TZELTRAParams(dataset::TPersistent* owner)
    : TCollection([] { return std::make_unique<TZELTRAParam>(); }), owner_(owner) {}

// The cast holds because the factory given to the collection makes only TZELTRAParam items.
TZELTRAParam& TZELTRAParams::Items(int32_t index) const {
    return static_cast<TZELTRAParam*>(TCollection::Items(index))->Reference();
}

// Must not use the class's own Items, which calls Reference() and through it this method again,
// without end. The lowest index wins, which is what makes that item the reference.
TZELTRAParam* TZELTRAParams::FindParam(std::string_view name) const {
    for (int32_t i = 0; i < Count(); ++i) {
        auto* param = static_cast<TZELTRAParam*>(TCollection::Items(i));
        if (rtl::AnsiSameText(param->Name(), name)) return param;
    }
    return nullptr;
}

TZELTRAParam& TZELTRAParams::ParamByName(std::string_view name) const {
    TZELTRAParam* param = FindParam(name);
    if (param == nullptr) dataset::DatabaseErrorFmt(messages::kParamNotFound, {name}, OwnerComponent(owner_));
    return *param;
}

void TZELTRAParams::AssignValues(const TZELTRAParams& source) {
    for (int32_t i = 0; i < source.Count(); ++i) {
        const auto* from = static_cast<const TZELTRAParam*>(source.TCollection::Items(i));
        // Assign copies type, bound state and name too, so a parameter "id" matched by "ID" is
        // spelled "ID" afterwards. Names without a match are skipped.
        if (TZELTRAParam* to = FindParam(from->Name())) to->Assign(*from);
    }
}

// Compares position by position: the same parameters in another order are not equal.
bool TZELTRAParams::IsEqual(const TZELTRAParams& other) const {
    if (Count() != other.Count()) return false;
    for (int32_t i = 0; i < Count(); ++i) {
        const auto* mine = static_cast<const TZELTRAParam*>(TCollection::Items(i));
        const auto* theirs = static_cast<const TZELTRAParam*>(other.TCollection::Items(i));
        if (!mine->IsEqual(*theirs)) return false;
    }
    return true;
}

void TZELTRAParams::AssignTo(dataset::TPersistent& dest) const {
    if (auto* params = dynamic_cast<TZELTRAParams*>(&dest)) return params->Assign(*this);
    TCollection::AssignTo(dest);
}

}  // namespace zeltra
