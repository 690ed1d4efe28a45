#pragma once
// Tables older than format version 5 store the default, minimum and maximum
// texts of their fields in the formats of the table's locale; the current
// engine reads only canonical literals there.
#include "engine/foundation/values/field_types.h"
#include "platform/rtl/format_settings.h"

namespace zeltra {

// Rewrites the three texts of Def, read with the locale's Settings, as
// canonical literals: dates, times and timestamps (the words DATE, TIME and
// NOW as their CURRENT_ forms), floats and BCD values. Empty texts, texts of
// other types and texts that are no value of the type stay as they are.
void ToCanonicalValueTexts(TFieldDefinition& def, const rtl::TFormatSettings& settings);

}  // namespace zeltra
