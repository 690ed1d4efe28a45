#pragma once
// The page header every report starts its pages with: the date, the
// organisation's name and the page number on one line, the report's title
// centred below it. It draws only through the writer and leaves no tab
// stops behind; the body sets its own fonts.
#include <string>

#include "platform/report/page_writer.h"

namespace holvane {

// The typeface of every printout's text.
inline constexpr const char* kReportFace = "Times New Roman";

// Today's date in ProgramDateFormat and OrganizationName; in portrait the
// name is cut at its end until it fits 5.1 inches.
void PrintReportPageHeader(report::TPageWriter& report, const std::string& title, bool landscape);

}  // namespace holvane
