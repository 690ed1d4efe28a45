#pragma once
// The time-off list: one employee's entries (with the global entries he did
// not withdraw from), or the global entries, over one year of the kind
// chosen -- the calendar year, the employee's anniversary year or the
// user-defined year -- clipped to the employment. Entries are drawn in
// their reason's colour, global ones with the globe before the reason and
// commented ones with the note after it; hours below zero are red and bold.
// New, Edit and a double click open the entry dialog, Delete deletes the
// picked entries (a global one only for this employee), Undo opens the
// undelete window and Print hands the list to the report host.
//
// The year kind of employee lists survives between runs in "TimeListYear";
// every change of the year or its kind refills the grid. A fill that stops
// on an error leaves the rows as they were.
#include <QCollator>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <functional>
#include <memory>

#include "app/records/time_off/holvane_record.h"
#include "app/reports/host/report_host.h"
#include "app/ui/controls/bt_combo.h"
#include "app/ui/lists/rec_list.h"
#include "app/ui/lists/time_list_period.h"
#include "app/ui/preferences/user_preferences.h"
#include "platform/widgets/up_down.h"

namespace holvane {

// What the entry dialog is given besides the entry.
struct TEntryDialogInputs {
    // The list's employee; 0 for the global list.
    int32_t EmpID = 0;
    // Of the list's employee; 0 for the global list.
    rtl::TDateTime EmpStartDate = 0;
    rtl::TDateTime EmpEndDate = 0;
};

struct TTimeListOptions {
    // The report host's builders, windows and printers for Print.
    TReportHostServices ReportServices;
    // Shows the entry dialog modal for the entry; the program's own when empty.
    std::function<void(QWidget& owner, THolvaneRecClass& entry, const TEntryDialogInputs& inputs)>
        EntryDialog;
    // Shows the undelete window modal for the employee's ("T") entries;
    // true when it closed with OK. The program's own when empty.
    std::function<bool(QWidget& owner, int32_t empID)> Undelete;
};

// How one cell of the list is drawn.
struct TTimeListCellLook {
    QColor Text;
    bool Bold = false;
    // The text as it fits, shortened with "..." before the note.
    QString Shown;
    bool GlobalGlyph = false;
    bool NoteGlyph = false;
};

class TfrmTimeList : public TfrmRecList {
    Q_OBJECT

public:
    TfrmTimeList(QWidget* owner, IUserPreferences& preferences, TTimeListOptions options);
    ~TfrmTimeList() override;

    // Set before the window is shown: the employee, 0 for the global list.
    int32_t EmpID = 0;
    int HelpContext = 510;

    void SetYear(int value);
    int StartYearKind() const { return startYearKind_; }
    THolvaneRecClass& EntryRecord() { return *entryRecord_; }
    TBTComboBox& cboYear() { return *cboYear_; }
    QLabel& lblYear() { return *lblYear_; }
    widgets::TUpDown& spnYear() { return *spnYear_; }
    // How the cell is drawn in a rectangle of the width given.
    TTimeListCellLook CellLook(int col, int row, int width) const;

    void FillList() override;
    void FormActivate() override;
    void spdRecClick(TRecAction action) override;
    void spdDeleteClick() override;
    void spdUndoClick() override;
    void spdPrintClick() override;
    void spdHelpClick() override;
    void cboYearClick();
    void spnYearClick();

protected:
    void FormCloseQuery() override;
    void grdRecListDrawCell(QPainter& painter, int col, int row, const QRect& rect) override;
    int grdRecListCompareCol(int col, int rowA, int rowB) override;
    void grdRecListKeyUp(int key, Qt::KeyboardModifiers modifiers) override;

private:
    void FormCreate();
    // The period of the chosen year kind; false when the fill must stop.
    bool ChoosePeriod(TBenefitYear& period);
    // Sets EntryRecord to the row's entry.
    void SetEntryFromRow(int row);
    // Puts the cursor on the entry just edited, or back where it was.
    void PlaceCursorAfterEdit(int rememberedRow);
    // Deletes one row's entry; false stops the deletion.
    bool DeleteRow(int row);
    void ShowMissingEntry();

    IUserPreferences& preferences_;
    TTimeListOptions options_;
    std::unique_ptr<THolvaneRecClass> entryRecord_;
    QPixmap globalBitmap_;
    QPixmap noteBitmap_;
    // Reasons compare without case; made once, not per comparison.
    QCollator reasonCollator_;
    int startYearKind_ = 0;
    QLabel* lblYear_;
    QLineEdit* txtYear_;
    widgets::TUpDown* spnYear_;
    TBTComboBox* cboYear_;
};

// Opens the list of the employee (EmpID above 0) or the global list, at
// the year of the opener's as-of date.
std::function<void(QWidget& owner, int32_t empID, const QString& caption, int helpContext,
                   rtl::TDateTime asOfDate)>
TimeListOpener(IUserPreferences& preferences, TTimeListOptions options);

}  // namespace holvane
