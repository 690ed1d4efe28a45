#pragma once
// The test of a callback filter, and the record counts of filter estimates.
#include <cstdint>
#include <functional>
#include <span>

namespace zeltra {

// A record count kept in 64 bits, as the 32-bit estimate of a node holds it (never negative).
int32_t SaturatedEstimate(int64_t count);
// A callback filter's test: True keeps the record.
using TFilterCallback = std::function<bool(std::span<const uint8_t> record, int32_t recordNo)>;

}  // namespace zeltra
