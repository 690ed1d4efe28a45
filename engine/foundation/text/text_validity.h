#pragma once
// Whether a text is a valid value of a type, for the default, minimum and
// maximum texts of field definitions and the table upgrade. Never raise.
#include "platform/rtl/format_settings.h"
#include "platform/rtl/short_string.h"

namespace zeltra {

using rtl::ShortString;

bool IsValidWordText(const ShortString& Text);      // integer text in 0..65535
bool IsValidIntegerText(const ShortString& Text);   // 32-bit integer text
bool IsValidSmallIntText(const ShortString& Text);  // integer text in -32768..32767
bool IsValidLargeIntText(const ShortString& Text);  // 64-bit integer text

// The canonical literal readers succeed.
bool IsValidBooleanLiteral(const ShortString& Text);
bool IsValidFloatLiteral(const ShortString& Text,
                         const rtl::TFormatSettings& Settings = rtl::DefaultFormatSettings());
bool IsValidBCDLiteral(const ShortString& Text,
                       const rtl::TFormatSettings& Settings = rtl::DefaultFormatSettings());
bool IsValidDateLiteral(const ShortString& Text);
bool IsValidTimeLiteral(const ShortString& Text);
bool IsValidTimestampLiteral(const ShortString& Text);

// The run-time's parse in the settings' own date and time formats succeeds.
bool IsValidLocalDateText(const ShortString& Text,
                          const rtl::TFormatSettings& Settings = rtl::DefaultFormatSettings());
bool IsValidLocalDateTimeText(const ShortString& Text,
                              const rtl::TFormatSettings& Settings = rtl::DefaultFormatSettings());
bool IsValidLocalTimeText(const ShortString& Text,
                          const rtl::TFormatSettings& Settings = rtl::DefaultFormatSettings());

}  // namespace zeltra
