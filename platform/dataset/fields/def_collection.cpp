/*
 * Keeps item names distinct and passes changes on to the dataset, with SetName looking a new name
 * up through the owning collection's linear search and Update forwarding each notification to
 * DefChanged.
 */
#include "platform/dataset/fields/def_collection.h"

#include "platform/dataset/components/database_error.h"
#include "platform/rtl/ansi_case.h"

namespace dataset {

void TNamedItem::SetName(const std::string& name) {
    if (name == name_) return;
    // An empty name skips the check, so several items can be unnamed at once.
    if (auto* defs = dynamic_cast<TDefCollection*>(Collection()); defs != nullptr && !name.empty()) {
        TNamedItem* other = defs->Find(name);
        // Find ignores case, so renaming Id to ID finds this same item, which must not count as
        // its own duplicate.
        if (other != nullptr && other != this)
            DatabaseErrorFmt("Duplicate name '%s' in %s", {name, defs->ClassName()}, defs->DataSet());
    }
    name_ = name;
    Changed(false);
}

TDefCollection::TDefCollection(TDataSetBase* dataSet, TItemFactory makeItem)
    : TCollection(std::move(makeItem)), dataSet_(dataSet) {}

TNamedItem* TDefCollection::Find(std::string_view name) const {
    const int32_t index = IndexOf(name);
    return index < 0 ? nullptr : static_cast<TNamedItem*>(Items(index));
}

int32_t TDefCollection::IndexOf(std::string_view name) const {
    for (int32_t i = 0; i < Count(); ++i)
        if (rtl::AnsiSameText(static_cast<TNamedItem*>(Items(i))->Name(), name)) return i;
    return -1;
}

void TDefCollection::Update(TCollectionItem*) {
    if (dataSet_ != nullptr) dataSet_->DefChanged(*this);
}

}  // namespace dataset
