#pragma once
// Field definitions: the name, type, size and attributes of each field a
// dataset's data has, from which the dataset makes its fields.
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/dataset/fields/def_collection.h"
#include "platform/dataset/field_type.h"

namespace dataset {

class TField;
class TFieldDefs;

class TFieldDef : public TNamedItem {
public:
    int32_t FieldNo() const { return fieldNo_; }
    void SetFieldNo(int32_t fieldNo);
    TFieldType DataType() const { return dataType_; }
    void SetDataType(TFieldType dataType);
    // Characters of a string, bytes of a byte field, decimals of a BCD field.
    int32_t Size() const { return size_; }
    void SetSize(int32_t size);
    int32_t Precision() const { return precision_; }
    void SetPrecision(int32_t precision);
    TFieldAttributes Attributes() const { return attributes_; }
    void SetAttributes(TFieldAttributes attributes);
    bool Required() const { return attributes_.Contains(TFieldAttribute::faRequired); }
    void SetRequired(bool required);
    // A field the dataset computes and keeps in its record.
    bool InternalCalcField() const { return internalCalcField_; }
    void SetInternalCalcField(bool value);

    // A field of this definition's type, name, number, size and flags,
    // belonging to the definitions' dataset; "Field '%s' is of an unknown
    // type" for a type without a field class.
    TField* CreateField(TComponent* owner) const;

    // From another field definition, in one update of this collection.
    void Assign(const TPersistent& source) override;

private:
    int32_t fieldNo_ = 0;
    TFieldType dataType_ = ftUnknown;
    int32_t size_ = 0;
    int32_t precision_ = 0;
    TFieldAttributes attributes_;
    bool internalCalcField_ = false;
};

class TFieldDefs : public TDefCollection {
public:
    explicit TFieldDefs(TDataSetBase* dataSet);

    TFieldDef* Items(int32_t index) const { return static_cast<TFieldDef*>(TCollection::Items(index)); }
    // A new definition numbered by its place (1 for the first).
    TFieldDef* AddFieldDef();
    // "Field name missing" for an empty name, "Duplicate field name '%s'"
    // for a name the collection has.
    TFieldDef* Add(const std::string& name, TFieldType dataType, int32_t size = 0, bool required = false);
    // "Field '%s' not found" when no definition has the name.
    TFieldDef& Find(std::string_view name) const;
    // Has the dataset fill the definitions when they are out of date.
    void Update();

protected:
    using TDefCollection::Update;
};

}  // namespace dataset
