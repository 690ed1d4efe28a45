#pragma once
// What the two report choice dialogs have in common: the period and as-of
// dates with their calendar buttons, the reason list, the report type, the
// colour, month and width options, the command buttons, help, and the run of
// the report through the host. Each dialog arranges these for its report key
// and adds its own.
//
// Lifecycle: created by the main window's Report command, arranged once by
// SetReportKey, shown modally; each report run creates and releases its own
// host, and the dialog stays open for another.
#include <QDialog>
#include <initializer_list>
#include <string>

#include "app/reports/windows/report_choices.h"
#include "app/reports/host/report_host.h"

class QCheckBox;
class QGroupBox;
class QLabel;
class QPushButton;
class QRadioButton;

namespace widgets {
class TSpeedButton;
}

namespace holvane {

class TBTComboBox;
class TDateEdit;

// Captions that differ between the dialogs.
struct TChoiceCaptions {
    const char* Balances;
    const char* IncludeAll;
};

class TReportChoicesDialog : public QDialog {
    Q_OBJECT

public:
    ~TReportChoicesDialog() override;

    virtual void SetReportKey(const std::string& key) = 0;
    const std::string& ReportKey() const { return reportKey_; }
    void SetHelpContext(int context) { helpContext_ = context; }
    int HelpContext() const { return helpContext_; }

    // Handlers the controls are bound to.
    void spdDateClick(TDateEdit& edit);
    // The focus leaves a date edit: toward Close or Help nothing is checked.
    void txtDateExit(TDateEdit& edit);
    void chkIncludeAllClick();
    void cmdHelpClick();
    void cmdCloseClick();

protected:
    // The command that opened the dialog set the hourglass.
    void showEvent(QShowEvent* event) override;

    TReportChoicesDialog(TReportHostServices services, const char* objectName, const char* caption,
                         const TChoiceCaptions& captions, QWidget* owner);

    // The active reasons, the first entry (item data 0) before them, selected.
    void FillReasons(const char* firstEntry);
    // The dates the key needs, each read and checked; false after the
    // problem was shown and its edit focused.
    bool CheckDates();
    // What the common controls hold.
    TReportChoices CommonChoices() const;
    void Run(TReportFields fields, TSelectedIDs selection, const TReportRun& run);
    struct TDateRow {
        const char* Label;
        TDateEdit& Edit;
        widgets::TSpeedButton& Button;
    };
    // Lays the panel out as rows of a date edit and its calendar button
    // after a caption; answers the panel.
    QWidget& DateRows(QWidget& panel, std::initializer_list<TDateRow> rows);

    std::string reportKey_;

    QWidget* pnlDates_;
    TDateEdit* txtStartDate_;
    widgets::TSpeedButton* spdStartDate_;
    TDateEdit* txtEndDate_;
    widgets::TSpeedButton* spdEndDate_;
    TDateEdit* txtAsOfDate_;
    widgets::TSpeedButton* spdAsOfDate_;
    QGroupBox* pnlReportType_;
    QRadioButton* btnDetail_;
    QRadioButton* btnSummary_;
    QCheckBox* chkBalances_;
    QLabel* lblReason_;
    TBTComboBox* cboReasons_;
    QCheckBox* chkIncludeAll_;
    QCheckBox* chkReasonColors_;
    QCheckBox* chkNewMonth_;
    QGroupBox* grpWeekDays_;
    QRadioButton* btnEven_;
    QRadioButton* btnWeekend_;
    QPushButton* cmdPreview_;
    QPushButton* cmdPrint_;
    QPushButton* cmdClose_;
    QPushButton* cmdHelp_;

private:
    bool ReadDate(TDateEdit& edit);

    TReportHostServices services_;
    int helpContext_ = 0;
};

}  // namespace holvane
