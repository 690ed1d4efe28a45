/*
 * Allocates and frees locks and events, and builds an event from a flag guarded by a mutex plus a
 * condition variable that wakes waiters.
 */
#include "platform/os/sync_objects.h"

#include <chrono>

namespace os {

TCriticalSection* NewCriticalSection() {
    return new TCriticalSection;
}

void DisposeCriticalSection(TCriticalSection*& section) {
    delete section;
    section = nullptr;
}

void TEvent::Signal() {
    {
        std::lock_guard lock(mutex_);
        set_ = true;
    }
    // Notified after the lock is released, so the woken thread need not block on it.
    signalled_.notify_one();
}

bool TEvent::Wait(uint32_t timeoutMs) {
    std::unique_lock lock(mutex_);
    auto isSet = [this] { return set_; };
    if (timeoutMs == kInfiniteWait) {
        // The flag is tested before sleeping, so an earlier signal is not lost.
        signalled_.wait(lock, isSet);
    } else if (!signalled_.wait_for(lock, std::chrono::milliseconds(timeoutMs), isSet)) {
        return false;
    }
    // Cleared under the lock that saw it set; repeated signals before a wait count once.
    set_ = false;
    return true;
}

TEvent* NewEvent() {
    return new TEvent;
}

bool SignalEvent(TEvent* event) {
    if (event == nullptr) return false;
    event->Signal();
    return true;
}

int32_t WaitEvent(TEvent* event, uint32_t timeoutMs) {
    if (event == nullptr) return wrFailed;
    return event->Wait(timeoutMs) ? wrSignalled : wrTimeout;
}

void CloseEvent(TEvent*& event) {
    delete event;
    event = nullptr;
}

}  // namespace os
