#pragma once
// Converts a folded constant into the type of the column it is compared
// with, so that comparing a small-integer column with 70000 compares with the
// largest small integer instead of failing. A value beyond the target type is
// clamped to the type's limit and RangeFlag tells so; a float outside the
// 64-bit range raises EInvalidOp and a value beyond the fixed-point range
// EOverflow, before anything is written.
#include <cstdint>
#include <span>

namespace zeltra {

// Source and Target hold values in the record forms of their types and may be
// the same buffer. A pair without a conversion leaves Target unchanged;
// RangeFlag is cleared first in every case.
void ConvertConstantValue(uint8_t SourceType, std::span<const uint8_t> Source, uint8_t TargetType,
                          bool& RangeFlag, std::span<uint8_t> Target, uint8_t TargetScale);

}  // namespace zeltra
