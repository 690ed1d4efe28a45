#pragma once
// "Choices Dialog": the full report choices for users who may view the
// entries of their department or of everyone. The employees or departments
// the user's rights allow are offered in a source list; those moved to the
// destination list are what the report covers.
#include "app/reports/windows/choice_lists.h"
#include "app/reports/windows/report_choices_dialog.h"

class QComboBox;
class QListWidget;
class QFrame;
class QVBoxLayout;

namespace holvane {

class TChoiceListBox;

class TfrmSelection : public TReportChoicesDialog {
    Q_OBJECT

public:
    explicit TfrmSelection(TReportHostServices services = {}, QWidget* owner = nullptr);
    ~TfrmSelection() override;

    void SetReportKey(const std::string& key) override;
    const TChoiceLists& Lists() const { return lists_; }

    // Handlers the controls are bound to.
    void IncludeBtnClick();
    void ExcludeBtnClick();
    void IncAllBtnClick();
    void ExcAllBtnClick();
    void btnEmpsClick();
    void btnDeptsClick();
    void chkNewPageClick();
    void lstDragDrop(TChoiceSide from, TChoiceSide onto);
    void cmdReportClick(TReportDestination destination);

private:
    void FillSource(bool employees);
    // The lists as the model holds them, and the buttons they allow.
    void ShowLists();
    void UpdateListButtons();
    // After a move: the lists shown, the list moved from focused.
    void ShowMoved(TChoiceSide from);
    // The model takes the selection the user made in the list boxes.
    void TakeSelection();
    bool Calendar() const { return reportKey_ == "Calendar"; }

    TChoiceLists lists_;
    bool showing_ = false;

    QLabel* lblSource_;
    TChoiceListBox* lstSource_;
    QLabel* lblDestination_;
    TChoiceListBox* lstDestination_;
    widgets::TSpeedButton* IncludeBtn_;
    widgets::TSpeedButton* IncAllBtn_;
    widgets::TSpeedButton* ExcludeBtn_;
    widgets::TSpeedButton* ExAllBtn_;
    QGroupBox* pnlSelectFrom_;
    QRadioButton* btnEmps_;
    QRadioButton* btnDepts_;
    QLabel* lblEmpType_;
    QComboBox* cboEmpType_;
    QGroupBox* pnlAsOfDate_;
    QCheckBox* chkNewPage_;
    QCheckBox* chkTotals_;
    QGroupBox* grpGlobals_;
    QRadioButton* btnOncePerDay_;
    QRadioButton* btnEachEmp_;
    QCheckBox* chkIncludeDeptName_;
    QPushButton* cmdSaveAs_;
    QFrame* Bevel1_;
    QFrame* bvlOptions_;
    // The two columns of the options frame, arranged by the key.
    QVBoxLayout* optionsLeft_;
    QVBoxLayout* optionsRight_;
};

}  // namespace holvane
