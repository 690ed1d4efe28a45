/*
 * Describes the columns of a dataset and builds field objects from those descriptions. The setters
 * store a value and call Changed, while Add and Assign hold a TCollectionUpdate around several
 * such steps. TFieldDefs.Update has the dataset fill the collection unless the Updated flag is
 * set, and CreateField turns one definition into a field through NewField.
 */
#include "platform/dataset/fields/field_defs.h"

#include <memory>

#include "platform/dataset/components/database_error.h"
#include "platform/dataset/fields/field.h"
#include "platform/dataset/fields/field_classes.h"

namespace dataset {

void TFieldDef::SetFieldNo(int32_t fieldNo) {
    fieldNo_ = fieldNo;
    Changed(false);
}

void TFieldDef::SetDataType(TFieldType dataType) {
    dataType_ = dataType;
    // Changing the type drops the precision, so SetPrecision has to come after SetDataType.
    precision_ = 0;
    Changed(false);
}

void TFieldDef::SetSize(int32_t size) {
    size_ = size;
    Changed(false);
}

void TFieldDef::SetPrecision(int32_t precision) {
    precision_ = precision;
    Changed(false);
}

void TFieldDef::SetAttributes(TFieldAttributes attributes) {
    attributes_ = attributes;
    Changed(false);
}

void TFieldDef::SetRequired(bool required) {
    TFieldAttributes attributes = attributes_;
    if (required)
        attributes.Include(TFieldAttribute::faRequired);
    else
        attributes.Exclude(TFieldAttribute::faRequired);
    // Passing the edited copy on keeps the other flags and notifies once.
    SetAttributes(attributes);
}

void TFieldDef::SetInternalCalcField(bool value) {
    internalCalcField_ = value;
    Changed(false);
}

TField* TFieldDef::CreateField(TComponent* owner) const {
    // A definition outside a TDefCollection gives a null dataset; the field is still made but
    // belongs to none.
    auto* defs = dynamic_cast<TDefCollection*>(Collection());
    TDataSetBase* dataSet = defs != nullptr ? defs->DataSet() : nullptr;
    std::unique_ptr<TField> field = NewField(dataType_);
    if (!field) DatabaseErrorFmt("Field '%s' is of an unknown type", {Name()}, dataSet);
    // This raises when the new field's class does not accept the size; the unique_ptr then frees
    // the field.
    field->SetSize(size_);
    field->SetFieldName(Name());
    field->SetFieldNo(fieldNo_);
    field->SetRequired(Required());
    field->SetReadOnly(attributes_.Contains(TFieldAttribute::faReadonly));
    if (internalCalcField_) field->SetFieldKind(TFieldKind::fkInternalCalc);
    field->SetDataSet(dataSet);
    // The owner takes the field over here, and the release below keeps it from being freed twice.
    // With a null owner the caller must free the returned pointer.
    if (owner != nullptr) owner->InsertComponent(field.get());
    return field.release();
}

void TFieldDef::Assign(const TPersistent& source) {
    auto* other = dynamic_cast<const TFieldDef*>(&source);
    if (other == nullptr) return TNamedItem::Assign(source);
    TCollectionUpdate update(Collection());
    // The name goes first because a duplicate raises, which leaves the other members untouched.
    SetName(other->Name());
    fieldNo_ = other->fieldNo_;
    dataType_ = other->dataType_;
    size_ = other->size_;
    precision_ = other->precision_;
    attributes_ = other->attributes_;
    internalCalcField_ = other->internalCalcField_;
    Changed(false);
}

TFieldDefs::TFieldDefs(TDataSetBase* dataSet)
    : TDefCollection(dataSet, [] { return std::make_unique<TFieldDef>(); }) {}

TFieldDef* TFieldDefs::AddFieldDef() {
    auto* def = static_cast<TFieldDef*>(TCollection::Add());
    // Index counts from 0, so the third definition gets number 3.
    def->SetFieldNo(def->Index() + 1);
    return def;
}

TFieldDef* TFieldDefs::Add(const std::string& name, TFieldType dataType, int32_t size, bool required) {
    if (name.empty()) DatabaseError("Field name missing", DataSet());
    // Both checks precede AddFieldDef, so a refused name leaves no half-made definition behind.
    if (IndexOf(name) >= 0) DatabaseErrorFmt("Duplicate field name '%s'", {name}, DataSet());
    TCollectionUpdate update(this);
    TFieldDef* def = AddFieldDef();
    def->SetName(name);
    def->SetDataType(dataType);
    def->SetSize(size);
    def->SetRequired(required);
    return def;
}

TFieldDef& TFieldDefs::Find(std::string_view name) const {
    TNamedItem* item = TDefCollection::Find(name);
    if (item == nullptr) DatabaseErrorFmt("Field '%s' not found", {name}, DataSet());
    return *static_cast<TFieldDef*>(item);
}

void TFieldDefs::Update() {
    if (Updated() || DataSet() == nullptr) return;
    DataSet()->InitFieldDefs();
    // Set only after the call, so if InitFieldDefs raises, the next Update tries again.
    SetUpdated(true);
}

}  // namespace dataset
