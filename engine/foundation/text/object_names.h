#pragma once
// Names of tables and databases as callers give them. A name becomes part of
// a path, so it must never reach another folder or carry bytes a file system
// treats specially: no "\", "/" or ":", no "..", no control character, and
// at most 60 characters (the key length of the open-table and database lists).
#include <cstddef>
#include <string_view>

namespace zeltra {

inline constexpr std::size_t kMaxObjectNameLength = 60;

// Blanks around the name do not count; an empty name passes only with allowEmpty.
bool IsValidObjectName(std::string_view name, bool allowEmpty);

}  // namespace zeltra
