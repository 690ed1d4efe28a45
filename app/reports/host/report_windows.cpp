/*
 * Builds the two window callbacks that the report host calls. The preview gets a copy of the setup
 * callback, so both print through the same setup window.
 */
#include "app/reports/host/report_windows.h"

#include "app/reports/host/preview_form.h"
#include "app/reports/host/setup_form.h"
#include "app/ui/application_globals.h"
#include "app/ui/common/maximised_window.h"

namespace holvane {

TReportWindows ReportWindows(std::shared_ptr<const report::TPrinterService> printers) {
    TReportWindows windows;
    // Holding the shared pointer keeps the printers alive as long as either callback exists; it
    // must not be null.
    windows.Setup = [printers](QWidget* owner, report::TPrintSettings& settings, uint32_t pageCount) {
        return ShowSetupForm(owner, *printers, settings, pageCount);
    };
    windows.CreatePreview = [setup = windows.Setup](QWidget* owner, const report::TSnapshotStream& snapshot) {
        // PrinterName is read when a preview opens, not when the callbacks are built.
        auto preview = std::make_unique<TBTPreviewForm>(
            owner, TPreviewServices{.PrinterName = PrinterName, .Setup = setup});
        preview->setWindowTitle(QString::fromLatin1(kTitlePreview));
        SetMaximised(*preview);
        preview->StartPreview(snapshot);
        return std::unique_ptr<QWidget>(std::move(preview));
    };
    return windows;
}

}  // namespace holvane
