#pragma once
// Session identifiers: random 32-bit values, never 0, unique among the live
// sessions and not given again while a recent one may still be named by a
// client that lost its connection.
#include <cstdint>
#include <deque>
#include <functional>
#include <random>
#include <unordered_set>

namespace zeltra {

class TSessionIdSource {
public:
    TSessionIdSource();
    // isLive tells whether a value names a live session. Not thread-safe: the
    // caller holds its session list lock.
    uint32_t Next(const std::function<bool(uint32_t)>& isLive);

private:
    static constexpr std::size_t kRemembered = 65536;

    std::mt19937 random_;
    std::deque<uint32_t> recent_;
    std::unordered_set<uint32_t> recentSet_;
};

}  // namespace zeltra
