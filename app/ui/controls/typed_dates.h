#pragma once
// Reading the dates users type, in the program's date format.
//
// Years typed with one or two digits are read with one rule everywhere in the
// program, here and in the date edit control: they name a year from 1930 to
// 2029.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/rtl/date_time.h"

namespace holvane {

// Typed years below this number lie in the 2000s, the others in the 1900s.
inline constexpr int32_t kTwoDigitYearPivot = 30;

// The four-digit text of a year typed with one or two digits ("7" gives
// "2007", "45" gives "1945", "29" gives "2029"); any other text as it stands.
std::string CompleteTypedYear(std::string_view yearText);

// A date read from typed text, and where its year was typed.
struct TTypedDate {
    rtl::TDateTime Date = 0;
    std::size_t YearStart = 0;
    std::size_t YearLength = 0;
};

// The date typed in a format whose day, month and year parts are "dd", "mm"
// and "yyyy", read as StrToDateChecked describes, with the text that follows
// the first and the second part given apart; nullopt when it does not read.
std::optional<TTypedDate> ReadTypedDate(std::string_view text, std::string_view format,
                                        std::string_view firstSeparator, std::string_view secondSeparator);

// The date typed in a format whose day, month and year parts are "dd", "mm"
// and "yyyy", with the separator given. The parts are taken in the order the
// format puts them: the first before the first separator, the second between
// the separators (which must lie within ten characters of each other), the
// third after the second separator, at most two characters of a day or month
// and four of a year; what follows is ignored, so the date at the start of a
// longer text reads. Raises EConvertError with the invalid-date message for a
// missing separator, an empty or non-numeric part, or no such date.
rtl::TDateTime StrToDateChecked(std::string_view text, std::string_view format, char separator);

// The same in ProgramDateFormat with the date separator of the process's
// format settings.
rtl::TDateTime StrToDateChecked(std::string_view text);

}  // namespace holvane
