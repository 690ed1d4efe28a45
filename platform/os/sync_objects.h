#pragma once
// Critical sections and events: the engine's only mutual-exclusion and
// signalling primitives. Both are owned by their creator and freed by it.
#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace os {

// Re-entrant, as engine code enters a section it may already hold.
struct TCriticalSection {
    std::recursive_mutex Mutex;
};

TCriticalSection* NewCriticalSection();
// The mutex is ready once constructed; these keep the owners' life-cycle calls.
inline void InitCriticalSection(TCriticalSection*) {}
inline void DeleteSection(TCriticalSection*) {}
inline void EnterSection(TCriticalSection* section) {
    section->Mutex.lock();
}
inline void LeaveSection(TCriticalSection* section) {
    section->Mutex.unlock();
}
void DisposeCriticalSection(TCriticalSection*& section);

// Auto-reset, created not signalled: one waiter is released per signal.
class TEvent {
public:
    void Signal();
    // True when signalled within timeoutMs (kInfiniteWait waits for ever);
    // the signal is consumed.
    bool Wait(uint32_t timeoutMs);

private:
    std::mutex mutex_;
    std::condition_variable signalled_;
    bool set_ = false;
};

inline constexpr uint32_t kInfiniteWait = 0xFFFFFFFF;

enum TWaitResult : int32_t { wrAbandoned = 0, wrSignalled = 1, wrTimeout = 2, wrFailed = 3 };

TEvent* NewEvent();
bool SignalEvent(TEvent* event);
// 1 signalled, 2 time-out, 3 failure (no event); 0 (abandoned) cannot occur here.
int32_t WaitEvent(TEvent* event, uint32_t timeoutMs);
void CloseEvent(TEvent*& event);

}  // namespace os
