#pragma once
// The day list of the main window: everybody's entries on the calendar's
// current day as far as the user may see them, the employees' own entries
// ("E" lines) before the global ones ("G" lines, drawn with the global
// mark). The kind letter is not shown.
#include <QLabel>
#include <QPixmap>

#include "app/ui/controls/bt_combo.h"
#include "platform/rtl/date_time.h"

namespace holvane {

class TDayList {
public:
    // The label and the list go on the panel.
    explicit TDayList(QWidget& pnlEmpData);

    QLabel& DateLabel() { return *lblDayViewDate_; }
    TBTListBox& List() { return *lstViewDay_; }

    // The day's entries; a user with no right to see any keeps the list.
    void LoadDayView(rtl::TDateTime day);
    // The list as wide as the panel less its margins.
    void Layout();

private:
    QWidget& panel_;
    QLabel* lblDayViewDate_;
    TBTListBox* lstViewDay_;
};

}  // namespace holvane
