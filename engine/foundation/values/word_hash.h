#pragma once
// A hash of a few bytes that are looked up again and again (a join's bound
// values, for every outer row): eight bytes at a time, each word mixed in by
// a multiplication and a shift, far cheaper for short values than a
// byte-wise hash. Not for bytes an adversary chooses.
#include <cstdint>
#include <cstring>
#include <span>

namespace zeltra {

inline uint64_t HashByWords(std::span<const uint8_t> bytes, uint64_t seed) {
    constexpr uint64_t kMultiplier = 0x9E3779B97F4A7C15ull;
    const auto mix = [](uint64_t hash, uint64_t word) {
        hash = (hash ^ word) * kMultiplier;
        return hash ^ (hash >> 29);
    };
    const std::size_t size = bytes.size();
    uint64_t hash = seed ^ size;
    std::size_t at = 0;
    for (; size - at >= sizeof(uint64_t); at += sizeof(uint64_t)) {
        uint64_t word = 0;
        std::memcpy(&word, bytes.data() + at, sizeof word);
        hash = mix(hash, word);
    }
    uint64_t rest = 0;
    for (std::size_t n = at; n < size; ++n) rest = rest << 8 | bytes[n];
    return mix(hash, rest);
}

}  // namespace zeltra
