#pragma once
// "Workstation Report Choices": the compact report choices for users who see
// only their own entries. The report covers the employee the main window
// shows; the dialog collects the dates and options.
#include "app/reports/windows/report_choices_dialog.h"

class QFrame;
class QVBoxLayout;

namespace holvane {

class TfrmWorkSelect : public TReportChoicesDialog {
    Q_OBJECT

public:
    explicit TfrmWorkSelect(TReportHostServices services = {}, QWidget* owner = nullptr);
    ~TfrmWorkSelect() override;

    // The employee the report covers: his key and his text as the main
    // window shows it (engine text).
    int32_t EmpID = 0;
    std::string EmpText;

    void SetReportKey(const std::string& key) override;
    void cmdReportClick(TReportDestination destination);

private:
    QWidget* pnlReason_;
    QWidget* pnlAsOfDate_;
    QFrame* Bevel1_;
    QVBoxLayout* options_;
};

}  // namespace holvane
