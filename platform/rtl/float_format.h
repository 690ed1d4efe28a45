#pragma once
// Numbers written with a mask, as hours are shown everywhere in the program.
// In a mask "0" is a digit that is always written, "#" a digit written only
// when significant, the first "." the place of the decimal separator, and a
// "," before it groups the integer digits by thousands; text in single or
// double quotes and every other character is copied. Up to three sections
// separated by ";" serve positive, negative and zero values; a missing or
// empty section uses the first, and a negative value written with the first
// section gets a leading minus sign.
//
// Values are rounded half away from zero at the mask's last decimal place
// after reduction to 15 significant digits, so a decimal text such as 2.675
// rounds as written although its binary value lies just below. A value that
// rounds to zero is written as zero, never as "-0.0".
#include <string>
#include <string_view>

#include "platform/rtl/format_settings.h"

namespace rtl {

// An empty mask gives the general form of the number.
std::string FormatFloat(std::string_view mask, long double value,
                        const TFormatSettings& settings = DefaultFormatSettings());

}  // namespace rtl
