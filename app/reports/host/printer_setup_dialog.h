#pragma once
// The printer's own setup dialog: the user picks the printer and its paper
// orientation. Windows open it through a function of this type, so tests
// give their own in place of the system's dialog.
#include <QWidget>
#include <functional>
#include <string>

#include "platform/report/page_writer.h"

namespace holvane {

struct TPrinterSetupChoice {
    std::string PrinterName;  // empty: the system's default printer
    report::TOrientation Orientation = report::TOrientation::Portrait;
};

// True when the user confirmed the dialog; choice then holds what he chose.
using TPrinterSetupDialog = std::function<bool(QWidget* owner, TPrinterSetupChoice& choice)>;

// The toolkit's print dialog, shown through the modal seam.
bool ExecPrinterSetupDialog(QWidget* owner, TPrinterSetupChoice& choice);

}  // namespace holvane
