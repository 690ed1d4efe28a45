#pragma once
// Index definitions: the name, key fields (separated by ";") and options of
// each index a dataset's data has.
#include <string>
#include <string_view>

#include "platform/dataset/fields/def_collection.h"
#include "platform/dataset/field_type.h"

namespace dataset {

class TIndexDef : public TNamedItem {
public:
    virtual const std::string& Fields() const { return fields_; }
    virtual void SetFields(const std::string& fields);
    // The key fields kept in descending order.
    const std::string& DescFields() const { return descFields_; }
    virtual void SetDescFields(const std::string& fields);
    TIndexOptions Options() const { return options_; }
    virtual void SetOptions(TIndexOptions options);

    void Assign(const TPersistent& source) override;

private:
    std::string fields_;
    std::string descFields_;
    TIndexOptions options_;
};

class TIndexDefs : public TDefCollection {
public:
    explicit TIndexDefs(TDataSetBase* dataSet);

    TIndexDef* Items(int32_t index) const { return static_cast<TIndexDef*>(TCollection::Items(index)); }
    TIndexDef* AddIndexDef();
    // "Duplicate index name '%s'" for a name the collection has.
    TIndexDef* Add(const std::string& name, const std::string& fields, TIndexOptions options);
    // "Index '%s' not found" when no definition has the name.
    TIndexDef& Find(std::string_view name) const;
    // "No index for fields '%s'" when GetIndexForFields finds none.
    TIndexDef& FindIndexForFields(std::string_view fields);
    // After an update, the first ascending, non-expression index (with
    // CaseInsensitive, only a case-insensitive one) whose key fields are
    // Fields exactly, else the first whose key fields begin with them; null
    // when there is none. Names are compared without regard to case.
    TIndexDef* GetIndexForFields(std::string_view fields, bool caseInsensitive);
    // Has the dataset bring the definitions up to date.
    void Update();

protected:
    // For collections of a richer definition class.
    TIndexDefs(TDataSetBase* dataSet, TItemFactory makeItem);
    using TDefCollection::Update;
};

}  // namespace dataset
