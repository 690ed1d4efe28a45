// The program: one run of it (app/ui/holvane_run.h) through start-up
// (app/ui/program_startup.h), with the windows of the reports among the main
// window's openers; "--smoke" runs it as a check (app/ui/smoke_run.h).
#include "app/reports/month_glance.h"
#include "app/ui/holvane_run.h"
#include "app/ui/main_window.h"
#include "app/ui/smoke_run.h"
#include "platform/rtl/clock.h"

int main(int argc, char** argv) {
    holvane::THolvaneRun run(
        [](holvane::TMainWindowOpeners& openers, holvane::IUserPreferences& preferences) {
            openers.MonthGlance = holvane::MonthGlanceOpener(preferences, {}, [] { return rtl::Date(); });
        });
    if (const auto screenshotFile = holvane::SmokeScreenshotFile(argc, argv))
        return holvane::RunSmoke(argc, argv, run.Steps(), *screenshotFile);
    return holvane::RunProgram(argc, argv, run.Steps());
}
