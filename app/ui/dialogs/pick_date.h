#pragma once
// The "Select a Date" window: a month calendar with month and year choosers.
// The caller puts a date in DateText (ProgramDateFormat) before showing it;
// OK, or a double click on a day, puts the chosen date back, Cancel leaves
// DateText as it was. A text that is no date shows today.
#include <QDialog>
#include <string>

namespace widgets {
class TUpDown;
}

class QComboBox;
class QFrame;
class QLineEdit;
class QPushButton;
class QToolButton;

namespace holvane {

class TBTCalendar;

class TfrmPickDate : public QDialog {
    Q_OBJECT

public:
    explicit TfrmPickDate(QWidget* owner = nullptr);

    std::string DateText;
    int HelpContext() const { return helpContext_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void LayOut();
    void ShowCalendarMonth();
    void Choose();

    QFrame* frame_;
    QToolButton* spdPrevious_;
    QToolButton* spdNext_;
    QComboBox* cboMonth_;
    QLineEdit* txtYear_;
    widgets::TUpDown* upDown_;
    TBTCalendar* calendar1_;
    QPushButton* btnOK_;
    QPushButton* btnCancel_;
    int helpContext_;
    bool dpiAdjusted_ = false;
};

}  // namespace holvane
