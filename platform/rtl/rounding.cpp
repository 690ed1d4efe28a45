#include "platform/rtl/rounding.h"

#include <cmath>

#include "platform/rtl/exceptions.h"

namespace rtl {

namespace {
// -2^63 is exact in every floating type; 2^63 is the first value above the range.
constexpr long double kTwoPow63 = 9223372036854775808.0L;
}  // namespace

bool FitsInt64(long double value) {
    long double t = std::trunc(value);
    return t >= -kTwoPow63 && t < kTwoPow63;
}

int64_t TruncToInt64(long double value) {
    if (!FitsInt64(value)) throw EInvalidOp("Invalid floating point operation");
    return static_cast<int64_t>(std::trunc(value));
}

int64_t RoundToInt64(long double value) {
    // nearbyint follows the current rounding mode, which is to-nearest-even.
    return TruncToInt64(std::nearbyint(value));
}

}  // namespace rtl
