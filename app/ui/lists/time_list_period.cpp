/*
 * Maps the kind of year to the type text the benefit year functions take, lets them compute the
 * period and its employed part, and formats a period's months for the label.
 */
#include "app/ui/lists/time_list_period.h"

#include "platform/rtl/date_format.h"
#include "platform/rtl/format_settings.h"

namespace holvane {

namespace {

const char* YearTypeOf(TListYearKind kind) {
    switch (kind) {
        case lyAnniversary:
            return "Anniv";
        case lyUserDefined:
            return "User";
        default:
            return "Cal";
    }
}

std::string Formatted(const char* pattern, rtl::TDateTime date) {
    return rtl::FormatDateTime(pattern, date, rtl::DefaultFormatSettings());
}

}  // namespace

TBenefitYear ListPeriod(TListYearKind kind, int32_t year, rtl::TDateTime startDate) {
    const TYearAnchor anchor = YearAnchorOfType(YearTypeOf(kind), startDate);
    // Steps back a year where the period ends in the year asked for: for 2008, a user-defined year
    // from July 1 starts in July 2007, while one that starts in January starts in January 2008.
    const bool endsInYear = kind == lyAnniversary || (kind == lyUserDefined && anchor.Month != 1);
    return BenefitYearHolding(anchor, BenefitYearStart(anchor, endsInYear ? year - 1 : year));
}

TBenefitYear EmployedPart(TListYearKind kind, const TBenefitYear& period, rtl::TDateTime startDate,
                          rtl::TDateTime endDate) {
    // The period's first day is enough to tell which benefit year is meant.
    return EmployeeBenefitYear(YearTypeOf(kind), period.First, startDate, endDate);
}

std::string PeriodLabel(TListYearKind kind, const TBenefitYear& period, const std::string& yearText) {
    if (kind == lyCalendar)
        return Formatted("mmm", period.First) + " " + yearText + " - " + Formatted("mmm", period.Last);
    return Formatted("mmm yyyy", period.First) + " - " + Formatted("mmm", period.Last);
}

}  // namespace holvane
