#pragma once
// A field value as the text of a delimited file, both ways: dates, times and
// timestamps in the caller's formats, floats and BCD values with the
// caller's decimal separator, every other type through the engine's
// conversion to and from text. And where a field stands in the cursor's
// list, which the writes of a value take.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/cursor/transfer/table_transfer.h"
#include "engine/foundation/values/field_types.h"

namespace zeltra {

class TDataCursor;

// A value's text is at most this many characters; longer text is cut.
inline constexpr std::size_t kMaxValueTextLength = 512;

// The text of a stored value (the field's storage-size bytes); nullopt when
// the value has no text.
std::optional<std::string> ValueToFileText(const TFieldDefinition& def, const uint8_t* value,
                                           const TTextFileOptions& options);
// The stored form of a text (cut to kMaxValueTextLength), at least the
// field's storage size; nullopt when the text is no value of the field's type.
std::optional<std::vector<uint8_t>> FileTextToValue(const TFieldDefinition& def, std::string_view text,
                                                    const TTextFileOptions& options);

// The 1-based place of one of the cursor's own definitions in its list.
int16_t FieldPosition(const TDataCursor& cursor, const TFieldDefinition& def);

}  // namespace zeltra
