#include "engine/server/connections/session_handles.h"

#include <atomic>
#include <vector>

#include "engine/foundation/core/raise_error.h"

namespace zeltra {
namespace {

// One counter for every session of the process: numbers are never shared.
std::atomic<uint32_t> lastHandle{0};

[[noreturn]] void RaiseInvalidHandle() {
    RaiseEngineError(ZELTRA_REMOTEINVREQUEST);
}

}  // namespace

uint32_t TSessionHandles::Add(THandleKind kind, std::shared_ptr<void> object) {
    // After four billion handles the numbers would come round again: refuse instead.
    uint32_t last = lastHandle.load();
    do {
        if (last == UINT32_MAX) RaiseInvalidHandle();
    } while (!lastHandle.compare_exchange_weak(last, last + 1));
    const uint32_t handle = last + 1;
    std::lock_guard guard(lock_);
    entries_.emplace(handle, TEntry{kind, std::move(object)});
    return handle;
}

std::shared_ptr<void> TSessionHandles::Find(uint32_t handle, THandleKind kind) {
    std::lock_guard guard(lock_);
    auto found = entries_.find(handle);
    if (found == entries_.end() || found->second.Kind != kind) RaiseInvalidHandle();
    return found->second.Object;
}

void TSessionHandles::Replace(uint32_t handle, THandleKind kind, std::shared_ptr<void> object) {
    std::lock_guard guard(lock_);
    auto found = entries_.find(handle);
    if (found == entries_.end() || found->second.Kind != kind) RaiseInvalidHandle();
    // What the handle named goes after the lock is given back.
    std::swap(found->second.Object, object);
}

void TSessionHandles::Free(uint32_t handle, THandleKind kind) {
    std::shared_ptr<void> dropped;  // destroyed after the lock is given back
    {
        std::lock_guard guard(lock_);
        auto found = entries_.find(handle);
        if (found == entries_.end() || found->second.Kind != kind) RaiseInvalidHandle();
        dropped = std::move(found->second.Object);
        entries_.erase(found);
    }
}

void TSessionHandles::FreeMatching(THandleKind kind, const std::function<bool(const void* object)>& matches) {
    std::vector<std::shared_ptr<void>> dropped;  // destroyed after the lock is given back
    std::lock_guard guard(lock_);
    std::erase_if(entries_, [&](auto& entry) {
        if (entry.second.Kind != kind || !matches(entry.second.Object.get())) return false;
        dropped.push_back(std::move(entry.second.Object));
        return true;
    });
}

void TSessionHandles::Clear() {
    std::unordered_map<uint32_t, TEntry> dropped;
    {
        std::lock_guard guard(lock_);
        std::swap(dropped, entries_);
    }
}

std::size_t TSessionHandles::Count() {
    std::lock_guard guard(lock_);
    return entries_.size();
}

}  // namespace zeltra
