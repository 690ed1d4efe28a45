#pragma once
// Grids size their last column to leave room for a vertical scroll bar.
#include <cstdint>

namespace widgets {

// The width of a vertical scroll bar in the application's style, in pixels.
int32_t ScrollWidth();

}  // namespace widgets
