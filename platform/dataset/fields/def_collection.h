#pragma once
// Definition collections: collections of named items that describe a
// dataset's structure (its fields and indexes). Names are compared without
// regard to case and are unique within a collection.
#include <string>
#include <string_view>

#include "platform/dataset/components/collection.h"
#include "platform/dataset/fields/dataset_base.h"

namespace dataset {

class TNamedItem : public TCollectionItem {
public:
    const std::string& Name() const { return name_; }
    // "Duplicate name '%s' in %s" when another item of the collection has it.
    void SetName(const std::string& name);
    std::string DisplayName() const override { return name_; }

private:
    std::string name_;
};

class TDefCollection : public TCollection {
public:
    TDefCollection(TDataSetBase* dataSet, TItemFactory makeItem);

    TDataSetBase* DataSet() const { return dataSet_; }
    TPersistent* GetOwner() const override { return dataSet_; }

    // The first item of that name, or null.
    TNamedItem* Find(std::string_view name) const;
    // -1 when no item has that name.
    int32_t IndexOf(std::string_view name) const;

    // Whether the definitions describe the dataset as it is now.
    bool Updated() const { return updated_; }
    void SetUpdated(bool updated) { updated_ = updated; }

protected:
    // Tells the dataset of each change (DefChanged).
    void Update(TCollectionItem* item) override;

private:
    TDataSetBase* dataSet_;
    bool updated_ = false;
};

}  // namespace dataset
