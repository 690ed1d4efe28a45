#pragma once
// The one pseudo-random generator of RAND, shared by every thread that
// evaluates expressions. It is seeded once from the system's random source
// and guarded, so concurrent evaluations never share unguarded state.
#include <cstdint>

namespace zeltra {

// A float in [0, 1).
double RandomFraction();
// A whole number in [0, Range); 0 when Range is not above 0.
int32_t RandomBelow(int32_t Range);

}  // namespace zeltra
