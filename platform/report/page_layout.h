#pragma once
// The paper of a recorded page for Qt's paint devices: its size (Letter
// where it is Letter), its orientation, and no margins, since recorded
// positions are from the paper's edge.
#include <QPageLayout>

#include "platform/report/report_page.h"

namespace report {

QPageLayout PageLayoutOf(const TReportPage& page);

}  // namespace report
