#pragma once
// Components: objects with a name that belong to an owner. An owner frees its
// components when it is freed, last to first, and tells every component it
// still holds of each removal (Notification), so that none keeps a pointer to
// a freed one. A component may also ask another to tell it when that one is
// freed (FreeNotification), owner or not.
//
// A C++ destructor runs the derived parts first: a class whose owned
// components reach back into it while they are freed calls DestroyComponents
// at the start of its own destructor.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dataset/enum_set.h"
#include "platform/dataset/components/persistent.h"

namespace dataset {

enum class TOperation { opInsert, opRemove };

enum class TComponentStateFlag { csLoading, csReading, csDestroying, csDesigning };
using TComponentState = TEnumSet<TComponentStateFlag>;

class TComponent : public TPersistent {
public:
    // With an owner the component joins the owner's list, which frees it.
    explicit TComponent(TComponent* owner);
    ~TComponent() override;

    TComponent* Owner() const { return owner_; }
    TPersistent* GetOwner() const override { return owner_; }
    int32_t ComponentCount() const { return static_cast<int32_t>(components_.size()); }
    TComponent* Components(int32_t index) const;
    // The place in the owner's list; -1 without an owner.
    int32_t ComponentIndex() const;
    // The owned component of that name, compared without regard to case.
    TComponent* FindComponent(std::string_view name) const;

    const std::string& Name() const { return name_; }
    // An identifier or empty; unique among the owner's components.
    virtual void SetName(const std::string& name);

    TComponentState ComponentState() const { return state_; }
    bool IsLoading() const { return state_.Contains(TComponentStateFlag::csLoading); }
    bool IsDesigning() const { return state_.Contains(TComponentStateFlag::csDesigning); }
    bool IsDestroying() const { return state_.Contains(TComponentStateFlag::csDestroying); }
    // Also for the owned components.
    void SetDesigning(bool designing);

    void InsertComponent(TComponent* component);
    // Every owned component is told first, then Component leaves the list.
    void RemoveComponent(TComponent* component);
    // Component is told (Notification with opRemove) when this one is freed.
    void FreeNotification(TComponent* component);
    void RemoveFreeNotification(TComponent* component);

    // The framework's stand-in for reading a component from a stored form:
    // between the two calls the component is loading, and FinishLoading ends
    // with Loaded, where a component applies what it only remembered.
    void BeginLoading();
    void FinishLoading();

    // Marks this component and its owned components as being freed.
    void Destroying();
    // Frees the owned components, last to first.
    void DestroyComponents();

    virtual void Notification(TComponent* component, TOperation operation);

protected:
    virtual void Loaded();

private:
    void Insert(TComponent* component);
    void Remove(TComponent* component);

    TComponent* owner_ = nullptr;
    std::string name_;
    TComponentState state_;
    std::vector<TComponent*> components_;
    std::vector<TComponent*> freeNotifies_;
};

}  // namespace dataset
