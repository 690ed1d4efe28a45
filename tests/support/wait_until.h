#pragma once
// Waiting for another thread or process to bring a state about: polled with a
// generous bound, so a loaded machine only makes the wait longer.
#include <chrono>
#include <functional>
#include <thread>

namespace ostest {

// Whether Condition came true within a minute.
inline bool WaitUntil(const std::function<bool()>& condition) {
    for (int i = 0; i < 6000; ++i) {
        if (condition()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

}  // namespace ostest
