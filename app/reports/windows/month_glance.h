#pragma once
// The "Month At A Glance" window: one month as seven weekday columns of up
// to six weeks, each day listing, a line each, the time off the current
// user may see (his own, his department's or everyone's, by his rights) and
// the company-wide entries as "Company" lines. Each day cell keeps its
// lines with their colours as item data, so a "|" in a name or reason is
// text like any other; drawing, row heights and the printout read the lines.
//
// Lifecycle: created by the main window for one modal showing; the first
// activation builds and fills the month once the window has its size;
// closing stores the placement, the width mode and the column widths.
#include <QDialog>
#include <functional>

#include "app/reports/windows/glance_layout.h"
#include "app/reports/host/report_host.h"
#include "app/ui/preferences/user_preferences.h"
#include "platform/rtl/date_time.h"
#include "platform/widgets/advanced_grid.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace widgets {
class TSpeedButton;
class TUpDown;
}  // namespace widgets

namespace holvane {

class TBTComboBox;

// How line index of a day cell reads and whether it is bold: the day number
// (line 0) is, and so is a company-wide entry, which reads "Company"
// and its reason.
struct TGlanceLineLook {
    QString Text;
    bool Bold = false;
};
TGlanceLineLook GlanceLineLook(const QString& line, size_t index);

struct TMonthGlanceOptions {
    // How many pixels a line of a day cell takes: 15 on the Vista path,
    // else 13 (at 96 dpi).
    bool VistaLines = true;
    // The report host's builders, windows and printers for Print and Preview.
    TReportHostServices ReportServices;
};

class TfrmMonthGlance : public QDialog {
    Q_OBJECT

public:
    TfrmMonthGlance(IUserPreferences& preferences, TMonthGlanceOptions options, QWidget* owner = nullptr);
    ~TfrmMonthGlance() override;

    void SetGlanceDate(rtl::TDateTime date);
    // The first day of the month shown.
    rtl::TDateTime FirstOfMonth() const;
    widgets::TAdvStringGrid& Grid() { return *grdCalendar_; }
    // "Even", "Weekend" or "Custom", by the checked mode.
    std::string WidthModeText() const;

    void BuildMonth();
    void FillGlance();
    void FitRowHeights();

    void spdMonthClick(bool next);
    void btnEvenColsClick();
    void btnShrinkWeekendClick();
    void btnCustomClick();
    void grdCalendarColumnSizing();
    void cmdPrintClick(bool preview);

protected:
    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void done(int result) override;

private:
    void FormCreate();
    void FormActivate();
    void FormResize();
    void FormClose();
    void LoadGlanceState();
    void LoadColumnMode();
    void Refill();
    void grdCalendarDrawCell(QPainter& painter, const QRect& rect, int col, int row) const;
    int32_t LineHeight() const;
    // Fixed widths for the grid's width, with the vertical scroll bar only.
    void SetColumnWidths(const std::function<TGlanceColumnWidths(int32_t gridWidth)>& widths);

    IUserPreferences& preferences_;
    TMonthGlanceOptions options_;
    bool firstActivation_ = true;
    bool resizeReady_ = false;
    bool autoSizing_ = false;
    bool closed_ = false;

    widgets::TSpeedButton* spdBack_;
    widgets::TSpeedButton* spdNext_;
    TBTComboBox* cboMonth_;
    QLineEdit* txtYear_;
    widgets::TUpDown* spnYear_;
    QRadioButton* btnEven_;
    QRadioButton* btnWeekend_;
    QRadioButton* btnCustom_;
    QLabel* lblFont_;
    widgets::TAdvStringGrid* grdCalendar_;
    QWidget* statusBar1_;
    QPushButton* cmdPrint_;
    QPushButton* cmdPreview_;
    QPushButton* cmdClose_;
    QPushButton* cmdHelp_;
};

// Opens the window modally over the owner at the month of date(): the main
// window's Glance opener.
std::function<void(QWidget& owner)> MonthGlanceOpener(IUserPreferences& preferences,
                                                      TMonthGlanceOptions options,
                                                      std::function<rtl::TDateTime()> date);

}  // namespace holvane
