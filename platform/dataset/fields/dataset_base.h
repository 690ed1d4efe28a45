#pragma once
// What fields and definition collections ask of the dataset they belong to.
// The dataset class derives from this one; the framework's fields and
// definitions know their dataset only through these operations.
#include <memory>

#include "platform/dataset/components/component.h"
#include "platform/dataset/field_type.h"
#include "platform/dataset/values/variant.h"

namespace dataset {

class TDefCollection;
class TField;
class TStream;

class TDataSetBase : public TComponent {
public:
    using TComponent::TComponent;

    virtual TDataSetState State() const = 0;

    // Copies the field's value, in the field's native form (TField::DataSize
    // bytes), from the buffer the present state selects to Buffer; with a null
    // Buffer nothing is copied. False when the field is null.
    virtual bool GetFieldData(const TField& field, void* buffer) = 0;
    // Writes Buffer, in the field's native form, as the field's value; a null
    // Buffer makes the field null. The dataset checks its state and the
    // field's read-only flag, and has the field validate the value.
    virtual void SetFieldData(TField& field, const void* buffer) = 0;
    // A stream over the value of a BLOB field of the current record.
    virtual std::unique_ptr<TStream> CreateBlobStream(TField& field, TBlobStreamMode mode) = 0;
    // The field's value as another state shows it (the old value while
    // editing, the new one in a change handler).
    virtual Variant GetStateFieldValue(TDataSetState state, const TField& field) = 0;
    virtual void SetStateFieldValue(TDataSetState state, TField& field, const Variant& value) = 0;

    // Fills the dataset's field definitions from its data; TFieldDefs::Update
    // calls it when they are out of date.
    virtual void InitFieldDefs() = 0;
    // Brings the index definitions up to date (TIndexDefs::Update).
    virtual void UpdateIndexDefs() {}
    // A definition collection of this dataset changed.
    virtual void DefChanged(TDefCollection&) {}
};

}  // namespace dataset
