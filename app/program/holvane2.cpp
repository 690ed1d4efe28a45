// The program: one run of it (app/ui/startup/holvane_run.h) through start-up
// (app/ui/startup/program_startup.h), with the windows of the reports among the main
// window's openers; "--smoke" runs it as a check (app/ui/startup/smoke_run.h).
#include "app/reports/printouts/balances_report.h"
#include "app/reports/printouts/calendar_report.h"
#include "app/reports/printouts/glance_report.h"
#include "app/reports/printouts/holvane_list_report.h"
#include "app/reports/windows/month_glance.h"
#include "app/reports/windows/report_choices_opener.h"
#include "app/reports/host/report_windows.h"
#include "app/reports/windows/time_list.h"
#include "app/reports/printouts/time_off_taken.h"
#include "app/ui/startup/holvane_run.h"
#include "app/ui/main_window/main_window.h"
#include "app/ui/startup/smoke_run.h"
#include "platform/rtl/clock.h"

int main(int argc, char** argv) {
    holvane::THolvaneRun run(
        [](holvane::TMainWindowOpeners& openers, holvane::IUserPreferences& preferences) {
            const holvane::TReportWindows windows =
                holvane::ReportWindows(std::make_shared<report::TSystemPrinterService>());
            holvane::TMonthGlanceOptions glance{.ReportServices = {.Windows = windows}};
            glance.ReportServices.Builders["Glance"] = holvane::GlanceReportBuilder();
            openers.MonthGlance = holvane::MonthGlanceOpener(preferences, glance, [] { return rtl::Date(); });
            holvane::TTimeListOptions list{.ReportServices = {.Windows = windows}};
            list.ReportServices.Builders["HolvaneList"] = holvane::HolvaneListReportBuilder();
            openers.TimeList = holvane::TimeListOpener(preferences, list, [] { return rtl::Date(); });
            holvane::TReportHostServices reports;
            reports.Builders["Holvane"] = holvane::TakenReportBuilder();
            reports.Builders["Balances"] = holvane::BalancesReportBuilder();
            reports.Builders["Calendar"] = holvane::CalendarReportBuilder();
            reports.Windows = windows;
            openers.ReportChoices = holvane::ReportChoicesOpener(std::move(reports));
        });
    if (const auto screenshotFile = holvane::SmokeScreenshotFile(argc, argv))
        return holvane::RunSmoke(argc, argv, run.Steps(), *screenshotFile);
    return holvane::RunProgram(argc, argv, run.Steps());
}
