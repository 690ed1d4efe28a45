#pragma once
// The two arrows list headers show beside the sorted column: image 0 points
// up (ascending), image 1 down (descending). Each is 9 x 6 pixels, a
// triangle in the button-shadow colour with the rest transparent.
#include "platform/widgets/image_list.h"

namespace holvane {

inline constexpr int kSortAscendingImage = 0;
inline constexpr int kSortDescendingImage = 1;

// Sizes the list to 9 x 6 (which empties it) and adds the two arrows.
void LoadSortImages(widgets::TImageList& list);

}  // namespace holvane
