#include "app/records/balances/benefit_year.h"

#include "app/ui/application_globals.h"
#include "platform/datelib/date_library.h"

namespace holvane {

rtl::TDateTime BenefitYearStart(TYearAnchor anchor, int32_t year) {
    return datelib::NearestValidDate(year, anchor.Month, anchor.Day);
}

TBenefitYear BenefitYearHolding(TYearAnchor anchor, rtl::TDateTime date) {
    // The year is numbered by the anchor, not by the start's calendar year:
    // a month of 0 puts the start of year Y in December of Y - 1.
    int32_t year = datelib::Year(date);
    while (BenefitYearStart(anchor, year) > date) --year;
    while (BenefitYearStart(anchor, year + 1) <= date) ++year;
    return {BenefitYearStart(anchor, year), BenefitYearStart(anchor, year + 1) - 1};
}

rtl::TDateTime BenefitYearStartAfter(TYearAnchor anchor, rtl::TDateTime date) {
    return BenefitYearHolding(anchor, date).Last + 1;
}

TYearAnchor YearAnchorOfType(const std::string& yearType, rtl::TDateTime startDate) {
    if (yearType == "Anniv") return {datelib::Month(startDate), datelib::Day(startDate)};
    if (yearType == "User") return {PrefUserMonth, PrefUserDay};
    return {1, 1};
}

TBenefitYear EmployeeBenefitYear(const std::string& yearType, rtl::TDateTime asOfDate,
                                 rtl::TDateTime startDate, rtl::TDateTime endDate) {
    TBenefitYear year = BenefitYearHolding(YearAnchorOfType(yearType, startDate), asOfDate);
    if (year.First < startDate) year.First = startDate;
    if (endDate > 0 && endDate < year.Last) year.Last = endDate;
    return year;
}

}  // namespace holvane
