/*
 * Reads a typed date by cutting the text at two separators and matching the three pieces to day,
 * month and year by their order in the format. ReadTypedDate does the work and returns nothing for
 * a text that is no date; the StrToDateChecked functions turn that into an exception. It also
 * tells where the year was typed, so a caller can write a short year out in full.
 */
#include "app/ui/controls/typed_dates.h"

#include <algorithm>
#include <array>
#include <utility>

#include "app/ui/application_globals.h"
#include "app/ui/common/ui_messages.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/format_settings.h"

namespace holvane {

namespace {

bool AllDigits(std::string_view text) {
    // all_of is true for an empty text, so that case is turned down first.
    return !text.empty() &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Parts of at most four digits, so the value always fits.
bool ReadNumber(std::string_view text, int32_t& value) {
    if (!AllDigits(text) || text.size() > 4) return false;
    value = 0;
    for (char c : text) value = value * 10 + (c - '0');
    return true;
}

// The place (0, 1 or 2) of a part in the format's order; -1 when the format lacks it.
int PlaceInFormat(std::string_view format, std::string_view part) {
    // In "mm/dd/yyyy" the parts start at 3, 0 and 6; one start lies before that of "dd", so its
    // place is 1. If one part is missing, all three get -1.
    const std::array<std::size_t, 3> positions = {format.find("dd"), format.find("mm"), format.find("yyyy")};
    const std::size_t own = format.find(part);
    if (std::find(positions.begin(), positions.end(), std::string_view::npos) != positions.end()) return -1;
    return static_cast<int>(
        std::count_if(positions.begin(), positions.end(), [&](std::size_t p) { return p < own; }));
}

}  // namespace

// A year of one or two digits gets its century from the pivot: 7 becomes 2007 if the pivot is
// above 7, else 1907. Longer or unreadable text comes back unchanged, for the caller to judge.
std::string CompleteTypedYear(std::string_view yearText) {
    int32_t year = 0;
    if (yearText.size() > 2 || !ReadNumber(yearText, year)) return std::string(yearText);
    return std::to_string(year + (year < kTwoDigitYearPivot ? 2000 : 1900));
}

std::optional<TTypedDate> ReadTypedDate(std::string_view text, std::string_view format,
                                        std::string_view firstSeparator, std::string_view secondSeparator) {
    // An empty separator would be found at once and split nothing.
    if (firstSeparator.empty() || secondSeparator.empty()) return std::nullopt;
    const std::size_t first = text.find(firstSeparator);
    if (first == std::string_view::npos) return std::nullopt;
    const std::size_t middleStart = first + firstSeparator.size();
    // The second separator must lie within the ten characters after the first.
    const std::size_t within = text.substr(middleStart, 10).find(secondSeparator);
    if (within == std::string_view::npos) return std::nullopt;
    const std::size_t lastStart = middleStart + within + secondSeparator.size();
    // For "3/14/24" the starts are 0, 2 and 5 and the parts "3", "14" and "24".
    const std::array<std::size_t, 3> starts = {0, middleStart, lastStart};
    const std::array<std::string_view, 3> parts = {text.substr(0, first), text.substr(middleStart, within),
                                                   text.substr(lastStart)};
    // The place of a part in the format; the last part only up to the width of its kind.
    const auto part = [&](std::string_view name,
                          std::size_t width) -> std::pair<std::size_t, std::string_view> {
        const int place = PlaceInFormat(format, name);
        if (place < 0) return {0, {}};
        const auto index = static_cast<std::size_t>(place);
        // Text after the last part is ignored: "3/14/2024 10:30" yields the year "2024". The other
        // two parts are taken whole, so a stray space in them fails.
        return {starts[index], place == 2 ? parts[2].substr(0, width) : parts[index]};
    };
    const auto [yearStart, yearText] = part("yyyy", 4);
    int32_t year = 0, month = 0, day = 0;
    // The length is that of the year as typed, 2 for "24", not of the completed one.
    TTypedDate result{0, yearStart, yearText.size()};
    // A part the format lacks arrives here empty and fails in ReadNumber.
    if (!ReadNumber(CompleteTypedYear(yearText), year) || !ReadNumber(part("mm", 2).second, month) ||
        !ReadNumber(part("dd", 2).second, day) || !rtl::TryEncodeDate(year, month, day, result.Date))
        return std::nullopt;
    return result;
}

rtl::TDateTime StrToDateChecked(std::string_view text, std::string_view format, char separator) {
    const std::string_view separatorText(&separator, 1);
    const std::optional<TTypedDate> typed = ReadTypedDate(text, format, separatorText, separatorText);
    if (!typed) throw rtl::EConvertError(InvalidDateMessage(text, format));
    return typed->Date;
}

rtl::TDateTime StrToDateChecked(std::string_view text) {
    return StrToDateChecked(text, ProgramDateFormat, rtl::DefaultFormatSettings().DateSeparator);
}

}  // namespace holvane
