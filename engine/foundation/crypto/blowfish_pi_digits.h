#pragma once
// The initial Blowfish P-array and S-boxes, as published: the fractional
// hexadecimal digits of pi, P-array first, then S-boxes 0 to 3 in order.
#include <cstdint>

namespace zeltra {

extern const uint32_t kBlowfishInitialP[18];
extern const uint32_t kBlowfishInitialS[4 * 256];

}  // namespace zeltra
