/*
 * Keeps an ordered list of owned items and reports its changes through Update. Insert, Delete and
 * SetIndex change the list first and notify afterwards, so Update sees a finished state. While
 * updateCount_ is above zero notices are dropped, and the EndUpdate that brings it back to zero
 * sends a single Update(nullptr) in their place.
 */
#include "platform/dataset/components/collection.h"

#include <algorithm>

#include "platform/rtl/exceptions.h"

namespace dataset {

TPersistent* TCollectionItem::GetOwner() const {
    return collection_;
}

int32_t TCollectionItem::Index() const {
    if (collection_ == nullptr) return -1;
    for (int32_t i = 0; i < collection_->Count(); ++i)
        if (collection_->Items(i) == this) return i;
    return -1;
}

void TCollectionItem::SetIndex(int32_t index) {
    const int32_t current = Index();
    if (current < 0 || index == current) return;
    auto& items = collection_->items_;
    std::unique_ptr<TCollectionItem> self = std::move(items[collection_->CheckedIndex(current)]);
    items.erase(items.begin() + current);
    // The place counts in the list without the item, so index is where it ends up: moving A to 2
    // in A B C D leaves B C D, then gives B C A D. Values out of range go to the nearest end.
    const std::size_t place = std::min(static_cast<std::size_t>(std::max(index, 0)), items.size());
    items.insert(items.begin() + static_cast<std::ptrdiff_t>(place), std::move(self));
    Changed(true);
}

std::string TCollectionItem::DisplayName() const {
    return ClassName();
}

void TCollectionItem::Changed(bool allItems) {
    if (collection_ != nullptr) collection_->ItemChanged(allItems ? nullptr : this);
}

TCollection::TCollection(TItemFactory makeItem) : makeItem_(std::move(makeItem)) {}

TCollection::~TCollection() = default;

TCollectionItem* TCollection::Add() {
    return Insert(Count());
}

TCollectionItem* TCollection::Insert(int32_t index) {
    std::unique_ptr<TCollectionItem> item = makeItem_();
    item->collection_ = this;
    // IDs are not reused: with items 0, 1 and 2, deleting 1 and adding another gives 3.
    item->id_ = nextId_++;
    TCollectionItem* added = item.get();
    const std::size_t place = std::min(static_cast<std::size_t>(std::max(index, 0)), items_.size());
    items_.insert(items_.begin() + static_cast<std::ptrdiff_t>(place), std::move(item));
    Changed();
    return added;
}

void TCollection::Delete(int32_t index) {
    // The item leaves the list before it is freed, so Update never sees it.
    std::unique_ptr<TCollectionItem> item = std::move(items_[CheckedIndex(index)]);
    items_.erase(items_.begin() + index);
    // The item no longer reaches the collection, so a Changed call from its destructor does
    // nothing.
    item->collection_ = nullptr;
    item.reset();
    Changed();
}

void TCollection::Clear() {
    if (items_.empty()) return;
    TCollectionUpdate update(this);
    while (!items_.empty()) Delete(Count() - 1);
}

TCollectionItem* TCollection::Items(int32_t index) const {
    return items_[CheckedIndex(index)].get();
}

TCollectionItem* TCollection::FindItemID(int32_t id) const {
    for (const auto& item : items_)
        if (item->id_ == id) return item.get();
    return nullptr;
}

void TCollection::EndUpdate() {
    // Updates nest, and only the outermost end notifies. A surplus EndUpdate is ignored, which
    // keeps the count from going negative.
    if (updateCount_ > 0 && --updateCount_ == 0) Changed();
}

void TCollection::Assign(const TPersistent& source) {
    auto* other = dynamic_cast<const TCollection*>(&source);
    if (other == nullptr) return TPersistent::Assign(source);
    // Clear would destroy the very items about to be copied.
    if (other == this) return;
    TCollectionUpdate update(this);
    Clear();
    for (const auto& item : other->items_) Add()->Assign(*item);
}

void TCollection::Update(TCollectionItem*) {}

void TCollection::Changed() {
    if (updateCount_ == 0) Update(nullptr);
}

std::size_t TCollection::CheckedIndex(int32_t index) const {
    if (index < 0 || index >= Count())
        throw rtl::Exception("List index out of bounds (" + std::to_string(index) + ")");
    return static_cast<std::size_t>(index);
}

void TCollection::ItemChanged(TCollectionItem* item) {
    if (updateCount_ == 0) Update(item);
}

}  // namespace dataset
