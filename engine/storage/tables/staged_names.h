#pragma once
// The endings a replacement of files gives the new files while it writes
// them beside the old ones, and the old ones while the new take their
// place: an open that finds a table's files under them knows what stopped.
#include <string_view>

namespace zeltra {

inline constexpr std::string_view kStagedSuffix = ".rst";
inline constexpr std::string_view kAsideSuffix = ".old";
// The data file of a table being dropped, while its other files go.
inline constexpr std::string_view kDroppedSuffix = ".drp";

}  // namespace zeltra
