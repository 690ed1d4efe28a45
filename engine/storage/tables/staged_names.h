#pragma once
// The endings a replacement of files gives the new files while it writes
// them beside the old ones, and the old ones while the new take their
// place: an open that finds a table's files under them knows what stopped.
// And the endings of the other files an operation keeps beside a table's.
#include <algorithm>
#include <cstddef>
#include <string_view>

namespace zeltra {

inline constexpr std::string_view kStagedSuffix = ".rst";
inline constexpr std::string_view kAsideSuffix = ".old";
// The data file of a table being dropped, while its other files go.
inline constexpr std::string_view kDroppedSuffix = ".drp";
// The note of a rename beside each of the two data files it moves between.
inline constexpr std::string_view kRenameNoteSuffix = ".ren";
// The copy of the index file an index change keeps until it is done.
inline constexpr std::string_view kIndexCopySuffix = ".cpy";
// The note of a new table built under a temporary name to take the table's place.
inline constexpr std::string_view kBuildNoteSuffix = ".bld";
// The index file an open makes anew for a lost one, until its indexes are built.
inline constexpr std::string_view kRemadeIndexSuffix = ".new";

// The most any of them adds to the name of a table's file: a table whose
// file names cannot take it is refused before any operation on it begins,
// since a name cut to fit would reach one of the table's own files.
inline constexpr std::size_t kLongestNameSuffix =
    std::max({kStagedSuffix.size(), kAsideSuffix.size(), kDroppedSuffix.size(), kRenameNoteSuffix.size(),
              kIndexCopySuffix.size(), kBuildNoteSuffix.size(), kRemadeIndexSuffix.size()});

}  // namespace zeltra
