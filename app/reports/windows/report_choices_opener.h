#pragma once
// The main window's Report commands open the report choices: the full
// dialog for users who may view the entries of their department or of
// everyone, else the compact one for the employee the main window shows.
#include <QString>
#include <functional>
#include <string>

#include "app/reports/host/report_host.h"

class QWidget;

namespace holvane {

using TReportChoicesOpener = std::function<void(QWidget& owner, const std::string& reportKey,
                                                const QString& caption, int helpContext)>;

TReportChoicesOpener ReportChoicesOpener(TReportHostServices services);

}  // namespace holvane
