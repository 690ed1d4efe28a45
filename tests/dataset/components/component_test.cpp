// Components: ownership, the order in which an owner frees its components,
// the notifications that keep pointers from outliving what they point to,
// names, and loading.
#include "platform/dataset/components/component.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/dataset/components/database_error.h"

namespace dataset {
namespace {

using Log = std::vector<std::string>;

// Writes down what it is told and when it is freed.
class TLoggingComponent : public TComponent {
public:
    // The base constructor joins the owner while the name is still empty; SetName then checks the
    // name against the owner's other components. The log is held by reference and must outlive the
    // component, so each test declares it first.
    TLoggingComponent(TComponent* owner, const std::string& name, Log& log) : TComponent(owner), log_(log) {
        SetName(name);
    }
    // This body runs before TComponent's destructor, so the line is written before the owned
    // components are freed. From then on a notification reaches TComponent's version and is not
    // logged.
    ~TLoggingComponent() override { log_.push_back("free " + Name()); }

    // Insertions and notices about the component itself are left out, so the log holds just the
    // removal of others.
    void Notification(TComponent* component, TOperation operation) override {
        TComponent::Notification(component, operation);
        if (component != this && operation == TOperation::opRemove)
            log_.push_back(Name() + " told of removal");
    }
    int loadedCalls = 0;
    bool loadingWhenLoaded = false;

protected:
    // The loading state is read before the base method runs, so it is the state on entry to
    // Loaded.
    void Loaded() override {
        ++loadedCalls;
        loadingWhenLoaded = IsLoading();
        TComponent::Loaded();
    }

private:
    Log& log_;
};

TEST(Component, FreeingAnOwnerFreesItsComponentsLastToFirstAndTellsTheOthers) {
    Log log;
    auto* owner = new TLoggingComponent(nullptr, "Owner", log);
    new TLoggingComponent(owner, "A", log);
    new TLoggingComponent(owner, "B", log);
    new TLoggingComponent(owner, "C", log);
    TLoggingComponent watcher(nullptr, "Watcher", log);
    // Components are listed in the order they were created, so index 0 is A.
    owner->Components(0)->FreeNotification(&watcher);
    // C leaves the list before it is destroyed: B and A hear of it, last to first, and then its
    // own line follows. Freeing B tells A alone, and A has no sibling left to tell.
    delete owner;
    // The owner itself is told too, after the components it holds; the
    // watcher of A hears of it when A is freed.
    EXPECT_EQ(log, (Log{"free Owner", "B told of removal", "A told of removal", "free C", "A told of removal",
                        "free B", "free A", "Watcher told of removal"}));
}

TEST(Component, AComponentFreedOnItsOwnLeavesItsOwnersList) {
    Log log;
    TLoggingComponent owner(nullptr, "Owner", log);
    auto* a = new TLoggingComponent(&owner, "A", log);
    auto* b = new TLoggingComponent(&owner, "B", log);
    // Here the destructor starts first, so its line comes before the notices, the reverse of what
    // happens when the owner does the freeing.
    delete a;
    EXPECT_EQ(owner.ComponentCount(), 1);
    EXPECT_EQ(owner.Components(0), b);
    // B moved up from index 1 to 0.
    EXPECT_EQ(b->ComponentIndex(), 0);
    EXPECT_EQ(log, (Log{"free A", "B told of removal", "Owner told of removal"}));
}

TEST(Component, AFreeNotificationLinksBothSidesSoNeitherKeepsAFreedOne) {
    Log log;
    auto* watcher = new TLoggingComponent(nullptr, "Watcher", log);
    auto* watched = new TLoggingComponent(nullptr, "Watched", log);
    // One call must register both sides. If only the watched one knew of the link, it would still
    // hold the watcher after the next line and notify a freed object.
    watched->FreeNotification(watcher);
    delete watcher;  // the watched one hears of it and forgets it
    delete watched;  // and has nobody left to tell
    EXPECT_EQ(log, (Log{"free Watcher", "Watched told of removal", "free Watched"}));
}

TEST(Component, MovingToAnotherOwnerTellsTheOldOne) {
    Log log;
    TLoggingComponent first(nullptr, "First", log);
    TLoggingComponent second(nullptr, "Second", log);
    auto* a = new TLoggingComponent(&first, "A", log);
    // The component need not be taken out of its first owner by hand. The second owner's notice is
    // an insertion, which the logger ignores.
    second.InsertComponent(a);
    EXPECT_EQ(a->Owner(), &second);
    EXPECT_EQ(first.ComponentCount(), 0);
    EXPECT_EQ(log, (Log{"First told of removal"}));
}

TEST(Component, NamesAreIdentifiersUniqueInTheOwnerWithoutRegardToCase) {
    Log log;
    TLoggingComponent owner(nullptr, "Owner", log);
    auto* a = new TLoggingComponent(&owner, "tblEmps", log);
    // An empty name is allowed, and a search for the empty name does not find this component.
    auto* b = new TLoggingComponent(&owner, "", log);
    EXPECT_EQ(owner.FindComponent("TBLEMPS"), a);
    EXPECT_EQ(owner.FindComponent(""), nullptr);
    try {
        // Differs from the sibling's name in case alone and still clashes; the message repeats the
        // spelling asked for, not the existing one.
        b->SetName("TblEmps");
        FAIL();
    } catch (const EComponentError& e) {
        EXPECT_EQ(e.Message(), "A component named TblEmps already exists");
    }
    // A digit may not come first and a space may not occur at all, while digits and underscores
    // later in the name are accepted below.
    EXPECT_THROW(b->SetName("2nd"), EComponentError);
    EXPECT_THROW(b->SetName("has space"), EComponentError);
    b->SetName("qryDayView_1");
    // A component does not clash with its own name.
    a->SetName("tblEmps");
    EXPECT_EQ(b->Name(), "qryDayView_1");
}

TEST(Component, LoadingLastsUntilLoaded) {
    Log log;
    TLoggingComponent component(nullptr, "C", log);
    EXPECT_FALSE(component.IsLoading());
    component.BeginLoading();
    EXPECT_TRUE(component.IsLoading());
    // Calls Loaded once while the component still counts as loading, and leaves that state before
    // it returns.
    component.FinishLoading();
    EXPECT_EQ(component.loadedCalls, 1);
    EXPECT_TRUE(component.loadingWhenLoaded);
    EXPECT_FALSE(component.IsLoading());
}

TEST(Component, DesigningReachesEveryOwnedComponentAlsoOnesAddedLater) {
    Log log;
    TLoggingComponent owner(nullptr, "Owner", log);
    auto* a = new TLoggingComponent(&owner, "A", log);
    owner.SetDesigning(true);
    // A took the state from the call on its owner, while B takes it from the owner on joining.
    auto* b = new TLoggingComponent(&owner, "B", log);
    EXPECT_TRUE(a->IsDesigning());
    EXPECT_TRUE(b->IsDesigning());
}

}  // namespace
}  // namespace dataset
