#pragma once
// The undelete window: the records of one kind deleted during this run,
// restored as the user picks them. The opener sets EmpID, calls
// SetRestoreKind with the kind's letter and shows it modal; OK (or a double
// click on an item) restores the picked items in list order. A restore the
// record refuses (re-created meanwhile, or gone) is told and the others
// still go on.
//
// Kinds: A accrual starts, D departments, E employees, F custom employee
// data items, P benefit policies, R time-off reasons, U users, T time-off
// entries of EmpID (the global ones for EmpID 0). A time-off item marked "G"
// is a global entry; in an employee's list it is his withdrawal from it,
// which is taken back rather than re-created. Time-off items keep their
// date and kind beside the text, so no date format is ever read back.
#include <QDialog>
#include <cstdint>

class QLabel;
class QPushButton;

namespace holvane {

class TBTListBox;

class TfrmUnDelete : public QDialog {
    Q_OBJECT

public:
    static constexpr int kHelpContext = 1210;

    explicit TfrmUnDelete(QWidget* owner = nullptr);

    // The employee the records belong to; 0 for the global time off.
    int32_t EmpID = 0;
    char RestoreKind() const { return restoreKind_; }
    // Fills the list for the kind and captions the window; EmpID first.
    void SetRestoreKind(char kind);

    TBTListBox& lstDeleted() const { return *lstDeleted_; }

    void cmdOKClick();
    void lstDeletedDblClick();
    void cmdHelpClick();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void FormCreate();
    void RestoreItem(int index);

    char restoreKind_ = ' ';
    QLabel* label1_;
    TBTListBox* lstDeleted_;
    QPushButton* cmdOK_;
    QPushButton* cmdCancel_;
    QPushButton* cmdHelp_;
};

}  // namespace holvane
