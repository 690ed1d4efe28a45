/*
 * Draws random numbers until one is neither 0, nor live, nor among the last 65536 given.
 */
#include "engine/server/connections/session_ids.h"

namespace zeltra {

TSessionIdSource::TSessionIdSource() : random_(std::random_device{}()) {}

uint32_t TSessionIdSource::Next(const std::function<bool(uint32_t)>& isLive) {
    uint32_t id = 0;
    do {
        id = static_cast<uint32_t>(random_());
    } while (id == 0 || recentSet_.contains(id) || isLive(id));
    recent_.push_back(id);
    recentSet_.insert(id);
    // The deque keeps the order, so the oldest number leaves both containers together.
    if (recent_.size() > kRemembered) {
        recentSet_.erase(recent_.front());
        recent_.pop_front();
    }
    return id;
}

}  // namespace zeltra
