#pragma once
// Collections: an ordered list of items that the collection owns and makes
// itself (so every item is of the collection's item class). Every change
// ends in Update, once per change, or once for all the changes made between
// BeginUpdate and the matching EndUpdate.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/dataset/components/persistent.h"

namespace dataset {

class TCollection;

class TCollectionItem : public TPersistent {
public:
    TCollection* Collection() const { return collection_; }
    TPersistent* GetOwner() const override;
    // The place in the collection; -1 outside one.
    int32_t Index() const;
    // Moves the item to another place.
    void SetIndex(int32_t index);
    // A number unique in the collection, kept when the item moves.
    int32_t ID() const { return id_; }
    // The class name unless a class has a better one.
    virtual std::string DisplayName() const;

protected:
    // Tells the collection that this item (or, with AllItems, every item) changed.
    void Changed(bool allItems);

private:
    friend class TCollection;
    TCollection* collection_ = nullptr;
    int32_t id_ = 0;
};

class TCollection : public TPersistent {
public:
    using TItemFactory = std::function<std::unique_ptr<TCollectionItem>()>;

    explicit TCollection(TItemFactory makeItem);
    ~TCollection() override;

    TCollectionItem* Add();
    TCollectionItem* Insert(int32_t index);
    void Delete(int32_t index);
    void Clear();
    int32_t Count() const { return static_cast<int32_t>(items_.size()); }
    TCollectionItem* Items(int32_t index) const;
    TCollectionItem* FindItemID(int32_t id) const;

    void BeginUpdate() { ++updateCount_; }
    void EndUpdate();
    int32_t UpdateCount() const { return updateCount_; }

    // From another collection: its items copied, each through Assign, in
    // one update.
    void Assign(const TPersistent& source) override;

protected:
    // Runs after each change outside an update: Item is the one item that
    // changed, or null when the change may concern any of them.
    virtual void Update(TCollectionItem* item);
    void Changed();

private:
    friend class TCollectionItem;
    std::size_t CheckedIndex(int32_t index) const;
    void ItemChanged(TCollectionItem* item);

    TItemFactory makeItem_;
    std::vector<std::unique_ptr<TCollectionItem>> items_;
    int32_t nextId_ = 0;
    int32_t updateCount_ = 0;
};

// BeginUpdate now, EndUpdate when the scope ends, also by an exception.
class TCollectionUpdate {
public:
    explicit TCollectionUpdate(TCollection* collection) : collection_(collection) {
        if (collection_ != nullptr) collection_->BeginUpdate();
    }
    TCollectionUpdate(const TCollectionUpdate&) = delete;
    TCollectionUpdate& operator=(const TCollectionUpdate&) = delete;
    ~TCollectionUpdate() noexcept(false) {
        if (collection_ != nullptr) collection_->EndUpdate();
    }

private:
    TCollection* collection_;
};

}  // namespace dataset
