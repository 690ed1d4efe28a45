#include "engine/foundation/core/safe_object.h"

#include <limits>
#include <mutex>
#include <unordered_map>

namespace zeltra {
namespace {

// Objects are created and destroyed by many threads (server sessions), so the
// registry has its own lock; it is held only for the lookup itself.
struct TSafeObjectRegistry {
    std::mutex Mutex;
    std::unordered_map<const TSafeObject*, int32_t> HandleOf;
    std::unordered_map<int32_t, TSafeObject*> ObjectOf;
    int32_t LastHandle = 0;

    int32_t Register(TSafeObject* object) {
        std::lock_guard lock(Mutex);
        // Handles count up so that a freed handle is not met again soon; after
        // wrapping, the ones still in use are skipped.
        do {
            LastHandle = LastHandle == std::numeric_limits<int32_t>::max() ? 1 : LastHandle + 1;
        } while (ObjectOf.contains(LastHandle));
        HandleOf.emplace(object, LastHandle);
        ObjectOf.emplace(LastHandle, object);
        return LastHandle;
    }

    void Unregister(const TSafeObject* object) {
        std::lock_guard lock(Mutex);
        auto found = HandleOf.find(object);
        if (found == HandleOf.end()) return;
        ObjectOf.erase(found->second);
        HandleOf.erase(found);
    }
};

// Never destroyed: safe objects with static lifetime may outlive every other static.
TSafeObjectRegistry& Registry() {
    static auto* registry = new TSafeObjectRegistry;
    return *registry;
}

}  // namespace

TSafeObject::TSafeObject() : handle_(Registry().Register(this)) {}

TSafeObject::~TSafeObject() {
    Registry().Unregister(this);
}

bool TSafeObject::IsValid(const TSafeObject* object) {
    if (object == nullptr) return false;
    TSafeObjectRegistry& registry = Registry();
    std::lock_guard lock(registry.Mutex);
    return registry.HandleOf.contains(object);
}

TSafeObject* TSafeObject::FindByHandle(int32_t handle) {
    TSafeObjectRegistry& registry = Registry();
    std::lock_guard lock(registry.Mutex);
    auto found = registry.ObjectOf.find(handle);
    return found == registry.ObjectOf.end() ? nullptr : found->second;
}

}  // namespace zeltra
