/*
 * Gives the main window its three report openers, each carrying the report builders under the keys
 * its windows ask for. One set of report windows is made from the printers and copied into the
 * services of all three, so the reports share it.
 */
#include "app/reports/report_openers.h"

#include "app/reports/host/report_windows.h"
#include "app/reports/printouts/balances_report.h"
#include "app/reports/printouts/calendar_report.h"
#include "app/reports/printouts/glance_report.h"
#include "app/reports/printouts/holvane_list_report.h"
#include "app/reports/printouts/time_off_taken.h"
#include "app/reports/windows/month_glance.h"
#include "app/reports/windows/report_choices_opener.h"
#include "app/reports/windows/time_list.h"
#include "platform/rtl/clock.h"

namespace holvane {

// The month opener keeps preferences by reference, so they must outlive openers. Each opener is
// assigned, which replaces what openers held there before.
void AddReportOpeners(TMainWindowOpeners& openers, IUserPreferences& preferences,
                      std::shared_ptr<const report::TPrinterService> printers) {
    const TReportWindows windows = ReportWindows(std::move(printers));
    TMonthGlanceOptions glance{.ReportServices = {.Windows = windows}};
    // The key must equal the ReportKey that cmdPrintClick of the month window sets.
    glance.ReportServices.Builders["Glance"] = GlanceReportBuilder();
    openers.MonthGlance = MonthGlanceOpener(preferences, glance, [] { return rtl::Date(); });
    TTimeListOptions list{.ReportServices = {.Windows = windows}};
    list.ReportServices.Builders["HolvaneList"] = HolvaneListReportBuilder();
    openers.TimeList = TimeListOpener(preferences, list);
    TReportHostServices reports;
    reports.Builders["Holvane"] = TakenReportBuilder();
    reports.Builders["Balances"] = BalancesReportBuilder();
    reports.Builders["Calendar"] = CalendarReportBuilder();
    reports.Windows = windows;
    openers.ReportChoices = ReportChoicesOpener(std::move(reports));
}

}  // namespace holvane
