// The program: one run of it (app/ui/startup/holvane_run.h) through start-up
// (app/ui/startup/program_startup.h), with the windows of the reports among the main
// window's openers; "--smoke" runs it as a check (app/ui/startup/smoke_run.h).
#include "app/reports/report_openers.h"
#include "app/ui/main_window/main_window.h"
#include "app/ui/startup/holvane_run.h"
#include "app/ui/startup/smoke_run.h"
#include "app/ui/startup/toolkit_warnings.h"

int main(int argc, char** argv) {
    holvane::SilenceHarmlessToolkitWarnings();
    holvane::THolvaneRun run([](holvane::TMainWindowOpeners& openers,
                                holvane::IUserPreferences& preferences) {
        holvane::AddReportOpeners(openers, preferences, std::make_shared<report::TSystemPrinterService>());
    });
    if (const auto screenshotFile = holvane::SmokeScreenshotFile(argc, argv))
        return holvane::RunSmoke(argc, argv, run.Steps(), *screenshotFile);
    return holvane::RunProgram(argc, argv, run.Steps());
}
