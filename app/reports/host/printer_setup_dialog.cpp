/*
 * Runs the toolkit's print dialog on a printer preset from the caller's choice. The picked printer
 * and orientation are written back only after the user accepts, so a cancelled dialog leaves
 * choice as it was.
 */
#include "app/reports/host/printer_setup_dialog.h"

#include <QPageLayout>
#include <QPrintDialog>
#include <QPrinter>

#include "platform/widgets/modal_dialogs.h"

namespace holvane {

bool ExecPrinterSetupDialog(QWidget* owner, TPrinterSetupChoice& choice) {
    QPrinter printer;
    // An empty name is not passed on, which leaves QPrinter on the system's default printer.
    if (!choice.PrinterName.empty()) printer.setPrinterName(QString::fromStdString(choice.PrinterName));
    printer.setPageOrientation(choice.Orientation == report::TOrientation::Landscape ? QPageLayout::Landscape
                                                                                     : QPageLayout::Portrait);
    QPrintDialog dialog(&printer, owner);
    if (widgets::ExecModal(dialog) != QDialog::Accepted) return false;
    choice.PrinterName = printer.printerName().toStdString();
    choice.Orientation = printer.pageLayout().orientation() == QPageLayout::Landscape
                             ? report::TOrientation::Landscape
                             : report::TOrientation::Portrait;
    return true;
}

}  // namespace holvane
