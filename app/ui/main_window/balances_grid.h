#pragma once
// The balances of the main window: one row per active reason with the
// selected employee's benefit-year type for it, the hours scheduled in the
// current benefit year, the hours available at the as-of date and the
// balance, under a header whose "Reason" section sorts the rows. Numbers
// show in the cells as "#0.00" text, are kept beside it as numbers (the
// cell's object) and drawn with PrefHourFormat; the hidden last column
// holds each row's ReasonID.
#include <QLabel>
#include <functional>
#include <optional>
#include <string>

#include "app/ui/main_window/balance_source.h"
#include "app/ui/controls/bt_combo.h"
#include "app/ui/controls/date_edit.h"
#include "app/ui/lists/grid_state.h"
#include "platform/rtl/date_time.h"
#include "platform/widgets/align_grid.h"
#include "platform/widgets/header_control.h"
#include "platform/widgets/image_list.h"
#include "platform/widgets/speed_button.h"

namespace holvane {

// The columns of the balances grid.
enum TBalanceColumn { bcReason = 0, bcYear = 1, bcSched = 2, bcAvailable = 3, bcBalance = 4, bcReasonID = 5 };

// How a cell of the balances grid is drawn: a number of columns 2 to 4 in
// PrefHourFormat, right-aligned, red and bold when negative; any other text
// as it stands, "&" marking an accelerator.
struct TBalanceCellLook {
    QString Text;
    bool Number = false;
    bool Negative = false;
};
TBalanceCellLook BalanceCellLook(const widgets::TStringAlignGrid& grid, int col, int row);

class TBalancesGrid : public QObject {
    Q_OBJECT

public:
    // The widgets go on the panel.
    explicit TBalancesGrid(QWidget& pnlAccruals);

    widgets::TBTHeaderControl& Header() { return *hdrBalances_; }
    widgets::TStringAlignGrid& Grid() { return *grdBalances_; }
    QLabel& AsOfDate() { return *pnlAsOfDate_; }
    widgets::TSpeedButton& AsOfButton() { return *spdAsOfDate_; }
    bool SortAscending() const { return sort_.Ascending; }
    int SortColumn() const { return sort_.Column; }

    // One row per reason of the reason list, by name in the sort direction;
    // the list's first reason selected. Answers whether there are reasons.
    bool FillReasonRows(TBTComboBox& reasonBox);
    // The selected employee's balances at the as-of date.
    void LoadBalances(const TBalanceSource& source, int32_t empID, rtl::TDateTime startDate,
                      rtl::TDateTime endDate);
    void SetAsOfDate(rtl::TDateTime date);
    // The date shown, kept as a date so no date format is needed to read it.
    rtl::TDateTime AsOf() const { return asOf_; }

    // The stored widths and sort state, and storing them at closing.
    void LoadState();
    void SaveState() const;
    // The sort arrow on the sorted section.
    void ShowSortArrow();
    // Sizes the panel to the header and four rows.
    int PanelHeight() const;
    // The width of the balances' side of the bottom panel.
    int PreferredWidth() const;
    void Layout();

    void hdrBalancesSectionClick(int section);
    void hdrBalancesSectionTrack(int section, int width, widgets::THeaderTrackState state);
    void hdrBalancesSectionResize(int section);

private:
    void DrawCell(QPainter& painter, const QRect& rect, int col, int row) const;
    // The last visible column fills what the others leave, with room for the
    // scroll bar from five rows on.
    void FitBalanceColumn(int extra);
    void Sort();

    QWidget& panel_;
    QLabel* lblAccrual_;
    QLabel* pnlAsOfDate_;
    widgets::TSpeedButton* spdAsOfDate_;
    TDateEdit* txtAsOfDate_;
    QWidget* pnlBalances_;
    widgets::TBTHeaderControl* hdrBalances_;
    widgets::TStringAlignGrid* grdBalances_;
    widgets::TImageList imgBalances_;
    rtl::TDateTime asOf_ = 0;
    TSortState sort_;
};

}  // namespace holvane
