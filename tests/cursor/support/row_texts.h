#pragma once
// The records a cursor shows, as text, so that tables filled by different
// routes compare directly: each row holds the named fields' values joined by
// "|", NULL for a null value, a BLOB's bytes as they are, a string's
// characters, any other type in the engine's canonical text.
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/cursor/data_cursor.h"

namespace zeltra::cursortest {

std::vector<std::string> RowTexts(TDataCursor& cursor, const std::vector<std::string_view>& fields);

// A field's value as canonical text (a BLOB's bytes); nullopt is NULL.
using TFieldText = std::pair<std::string_view, std::optional<std::string>>;
// Appends a record holding these values through the cursor; the other fields keep their defaults.
void AppendRow(TDataCursor& cursor, const std::vector<TFieldText>& values);

}  // namespace zeltra::cursortest
