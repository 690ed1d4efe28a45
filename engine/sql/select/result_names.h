#pragma once
// The names of result columns: the name given in the select list, else one
// made from the column and the aggregate, made unique among the columns
// before it and the two pseudo columns, and never longer than 60 characters.
#include <functional>

#include "platform/rtl/short_string.h"

namespace zeltra {

class TResultField;

inline constexpr std::size_t kMaxResultNameLength = 60;

// The name before it is made unique: given (its last 60 characters), or
// made from the column name ("*" for COUNT(*), empty for an expression) and
// the aggregate kind.
rtl::ShortString BaseResultName(const TResultField& item);
// name, else name_1, name_2, ... the first that taken refuses; the base is
// cut at its front so that name and suffix stay within 60 characters.
rtl::ShortString UniqueResultName(const rtl::ShortString& name,
                                  const std::function<bool(const rtl::ShortString&)>& taken);

}  // namespace zeltra
