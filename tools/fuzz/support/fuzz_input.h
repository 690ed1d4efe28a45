#pragma once
// The fuzzer's bytes taken from the front, a little at a time: a choice, a
// value, or what is left. Past the end everything is zero or empty.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

namespace zeltra::fuzz {

class TFuzzInput {
public:
    TFuzzInput(const uint8_t* data, std::size_t size) : bytes_(data, size) {}

    bool Empty() const { return bytes_.empty(); }
    uint8_t TakeByte() {
        if (bytes_.empty()) return 0;
        const uint8_t value = bytes_.front();
        bytes_ = bytes_.subspan(1);
        return value;
    }
    // Two bytes, the first the high one.
    std::size_t TakeLength() {
        const std::size_t high = TakeByte();
        return high * 256 + TakeByte();
    }
    // One of count choices (count > 0).
    std::size_t Choose(std::size_t count) { return TakeByte() % count; }
    std::span<const uint8_t> Take(std::size_t count) {
        const std::span<const uint8_t> taken = bytes_.first(std::min(count, bytes_.size()));
        bytes_ = bytes_.subspan(taken.size());
        return taken;
    }
    std::span<const uint8_t> Rest() { return Take(bytes_.size()); }

private:
    std::span<const uint8_t> bytes_;
};

}  // namespace zeltra::fuzz
