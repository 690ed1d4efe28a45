/*
 * Builds the ownership tree and keeps pointers between components from outliving their targets.
 * Insert and Remove change an owner's components_ and the component's owner_ together;
 * InsertComponent and RemoveComponent add the notices, which Notification passes down through the
 * owned components. Free-notification links are held on both sides, and the destructor uses them
 * to tell the others before it frees its own components and leaves its owner.
 */
#include "platform/dataset/components/component.h"

#include <algorithm>
#include <cctype>

#include "platform/dataset/components/database_error.h"
#include "platform/rtl/ansi_case.h"

namespace dataset {

namespace {

bool IsValidIdent(std::string_view name) {
    if (name.empty()) return false;
    // The character tests are undefined for negative values other than EOF, so each char is made
    // unsigned before it is tested.
    auto isStart = [](unsigned char c) { return std::isalpha(c) || c == '_'; };
    if (!isStart(static_cast<unsigned char>(name[0]))) return false;
    return std::all_of(name.begin() + 1, name.end(), [&](char c) {
        return isStart(static_cast<unsigned char>(c)) || std::isdigit(static_cast<unsigned char>(c));
    });
}

void Erase(std::vector<TComponent*>& list, TComponent* component) {
    list.erase(std::remove(list.begin(), list.end(), component), list.end());
}

}  // namespace

TComponent::TComponent(TComponent* owner) {
    // This runs before the derived constructors, so the virtual Notification reaches the new
    // component as a plain TComponent, and its name is still empty.
    if (owner != nullptr) owner->InsertComponent(this);
}

TComponent::~TComponent() {
    Destroying();
    // Each one that asked to be told is told while this one is still whole
    // enough to be compared by address.
    while (!freeNotifies_.empty()) {
        TComponent* other = freeNotifies_.back();
        // The link is dropped from both sides before other is told, so its handler finds neither
        // list still holding the pair.
        freeNotifies_.pop_back();
        Erase(other->freeNotifies_, this);
        other->Notification(this, TOperation::opRemove);
    }
    DestroyComponents();
    if (owner_ != nullptr) owner_->RemoveComponent(this);
}

TComponent* TComponent::Components(int32_t index) const {
    if (index < 0 || index >= ComponentCount())
        throw rtl::Exception("List index out of bounds (" + std::to_string(index) + ")");
    return components_[static_cast<std::size_t>(index)];
}

int32_t TComponent::ComponentIndex() const {
    if (owner_ == nullptr) return -1;
    auto it = std::find(owner_->components_.begin(), owner_->components_.end(), this);
    return static_cast<int32_t>(it - owner_->components_.begin());
}

TComponent* TComponent::FindComponent(std::string_view name) const {
    // Unnamed components must not match one another; this is what lets several of them share an
    // owner.
    if (name.empty()) return nullptr;
    for (TComponent* component : components_)
        if (rtl::AnsiSameText(component->name_, name)) return component;
    return nullptr;
}

void TComponent::SetName(const std::string& name) {
    if (name == name_) return;
    if (!name.empty() && !IsValidIdent(name))
        throw EComponentError("'" + name + "' is not a valid component name");
    if (owner_ != nullptr) {
        TComponent* other = owner_->FindComponent(name);
        // The search ignores case, so changing "query1" to "Query1" finds this component itself,
        // which is no clash.
        if (other != nullptr && other != this)
            throw EComponentError("A component named " + name + " already exists");
    }
    name_ = name;
}

void TComponent::SetDesigning(bool designing) {
    if (designing)
        state_.Include(TComponentStateFlag::csDesigning);
    else
        state_.Exclude(TComponentStateFlag::csDesigning);
    for (TComponent* component : components_) component->SetDesigning(designing);
}

void TComponent::InsertComponent(TComponent* component) {
    // Leaving the previous owner first also lets a component be inserted again under the same
    // owner without clashing with its own name.
    if (component->owner_ != nullptr) component->owner_->RemoveComponent(component);
    if (!component->name_.empty() && FindComponent(component->name_) != nullptr)
        throw EComponentError("A component named " + component->name_ + " already exists");
    Insert(component);
    if (IsDesigning()) component->SetDesigning(true);
    Notification(component, TOperation::opInsert);
}

void TComponent::RemoveComponent(TComponent* component) {
    // The notice goes out while the component is still listed, so it is told of its own removal
    // too, and Notification drops the links it has with those told.
    Notification(component, TOperation::opRemove);
    Remove(component);
}

void TComponent::FreeNotification(TComponent* component) {
    if (component == nullptr || component == this) return;
    if (std::find(freeNotifies_.begin(), freeNotifies_.end(), component) == freeNotifies_.end()) {
        freeNotifies_.push_back(component);
        // Both sides keep the link, so whichever is freed first removes it
        // from the other and no list holds a freed component.
        component->freeNotifies_.push_back(this);
    }
}

// The link is symmetric, so dropping it ends the notices in both directions. It does nothing when
// there is no link, but component must not be null.
void TComponent::RemoveFreeNotification(TComponent* component) {
    Erase(freeNotifies_, component);
    Erase(component->freeNotifies_, this);
}

void TComponent::BeginLoading() {
    state_.Include(TComponentStateFlag::csLoading);
    state_.Include(TComponentStateFlag::csReading);
}

void TComponent::FinishLoading() {
    // Reading ends before Loaded runs, while IsLoading stays true until an override of Loaded
    // calls the base version.
    state_.Exclude(TComponentStateFlag::csReading);
    Loaded();
}

void TComponent::Loaded() {
    state_.Exclude(TComponentStateFlag::csLoading);
}

void TComponent::Destroying() {
    if (IsDestroying()) return;
    state_.Include(TComponentStateFlag::csDestroying);
    for (TComponent* component : components_) component->Destroying();
}

void TComponent::DestroyComponents() {
    while (!components_.empty()) {
        // The last one is looked up afresh each turn, since a notice or a destructor may remove
        // other owned components.
        TComponent* last = components_.back();
        // This clears the component's owner_, so its destructor does not call back into
        // RemoveComponent.
        RemoveComponent(last);
        delete last;
    }
}

void TComponent::Notification(TComponent* component, TOperation operation) {
    if (operation == TOperation::opRemove && component != nullptr) RemoveFreeNotification(component);
    // Counting down, and checking the bound on every step: a handler may
    // free components of this owner while it is told.
    for (std::size_t i = components_.size(); i-- > 0;)
        if (i < components_.size()) components_[i]->Notification(component, operation);
}

void TComponent::Insert(TComponent* component) {
    components_.push_back(component);
    component->owner_ = this;
}

void TComponent::Remove(TComponent* component) {
    Erase(components_, component);
    component->owner_ = nullptr;
}

}  // namespace dataset
