#pragma once
// Checked conversions of floating-point values to 64-bit integers. A bare cast
// of an out-of-range or NaN value is undefined behaviour; these raise instead.
#include <cstdint>

namespace rtl {

// Toward zero; EInvalidOp when the result does not fit.
int64_t TruncToInt64(long double value);
// To nearest, ties to even; EInvalidOp when the result does not fit.
int64_t RoundToInt64(long double value);
// Whether the value truncated toward zero fits a signed 64-bit integer.
bool FitsInt64(long double value);

}  // namespace rtl
