#pragma once
// The time-off entry dialog: one entry's reason, date, hours (or days) and
// comment, added, edited or only viewed. Either one entry (Entry set by the
// caller) or the entries of one employee on one day (SetEntries), stepped
// through with a scroll bar and saved together. Modal result OK means
// something was saved.
//
// The dialog neither owns nor locks the entries: the caller locks a list
// before showing it and unlocks it afterwards; a single entry locks itself
// on its first change. Every field exit writes into Entry at once.
//
// Before anything is saved, every entry of the dialog must lie within the
// employee's employment and the days-back limit and have hours the table
// can hold; the first that does not is shown with its message.
#include <QDialog>
#include <cstdint>
#include <optional>
#include <string>

#include "platform/rtl/date_time.h"

class QCheckBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QScrollBar;

namespace widgets {
class TSpeedButton;
}

namespace holvane {

class TBTComboBox;
class TDateEdit;
class THolvaneListClass;
class THolvaneRecClass;
class TNumEdit;

class TfrmHolvaneRec : public QDialog {
    Q_OBJECT

public:
    static constexpr int kHelpContext = 520;
    // The most hours one entry may hold.
    static constexpr long double kMostHours = 20000;

    explicit TfrmHolvaneRec(QWidget* owner = nullptr);
    ~TfrmHolvaneRec() override;

    // The entry shown; not owned.
    THolvaneRecClass* Entry = nullptr;
    // The employee whose entries are edited; 0 for the global entries.
    int32_t EmpID = 0;
    // The employee's start and end dates; 0 for none.
    rtl::TDateTime EmpStartDate = 0;
    rtl::TDateTime EmpEndDate = 0;

    // List mode: the entries of one day, the first shown; nothing for an
    // empty list. Not owned.
    void SetEntries(THolvaneListClass& list);
    THolvaneListClass* EntryList() const { return entryList_; }
    int32_t EntryIndex() const { return entryIndex_; }
    bool ReadOnlyMode() const { return readOnlyMode_; }

    void ApplyHourFormat();
    void UpdateCaption();
    void SetReadOnly(bool readOnly);
    void ShowEntry();

    // Handlers, also driven by tests.
    void FormActivate();
    void cboReasonsClick();
    // False when the date was refused (its message shown, the focus back on it).
    bool txtDateExit();
    void txtHoursExit();
    void txtCommentsExit();
    void spdDateClick();
    void barScrollScroll(int position);
    void cmdOKClick();
    void cmdHelpClick();
    // Approval is not part of this edition: its controls are hidden and
    // their check box does nothing.
    void chkApprovedClick();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct TEntryFault;

    void FormCreate();
    void LayOut();
    // The shown fields written into Entry, as their exits would.
    void StoreShownFields();
    // The hours typed, when they are a number the table can hold.
    std::optional<long double> TypedHours() const;
    std::optional<TEntryFault> DateFault(rtl::TDateTime date) const;
    // The first entry of the dialog that may not be saved, with its fault.
    std::optional<std::pair<int32_t, TEntryFault>> FirstFault() const;
    void ShowFault(const TEntryFault& fault);
    static TEntryFault InvalidHours();
    void ShowItem(int32_t index);
    bool SaveEntries();

    THolvaneListClass* entryList_ = nullptr;
    int32_t entryIndex_ = 0;
    bool readOnlyMode_ = false;
    // The hours and comment as ShowEntry put them in the fields.
    std::optional<long double> shownHours_;
    // The hours field was last left without a digit in it.
    bool hoursLeftBlank_ = false;
    QString shownComments_;

    QFrame* bevel1_;
    QLabel* lblReason_;
    TBTComboBox* cboReasons_;
    QLabel* lblDate_;
    TDateEdit* txtDate_;
    widgets::TSpeedButton* spdDate_;
    QLabel* lblTime_;
    TNumEdit* txtHours_;
    QLabel* lblComments_;
    QPlainTextEdit* txtComments_;
    QScrollBar* barScroll_;
    QPushButton* cmdOK_;
    QPushButton* cmdCancel_;
    QPushButton* cmdHelp_;
    QCheckBox* chkApproved_;
    QLineEdit* txtApprovedBy_;
    QLineEdit* txtApprovedWhen_;
};

}  // namespace holvane
