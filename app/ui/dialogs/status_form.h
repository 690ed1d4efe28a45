#pragma once
// The window that shows the report writer's progress ("Generating page 3")
// while a report is generated or printed, and lets the user cancel it. The
// report host creates it, gives it the writer, shows it modeless and frees
// it; in wait-for-OK mode the button turns into "Ok" and the host waits for
// the user to press it.
#include <QDialog>
#include <QEventLoop>

#include "platform/report/page_writer.h"

class QLabel;
class QPushButton;

namespace holvane {

class TBTStatusForm : public QDialog {
    Q_OBJECT

public:
    explicit TBTStatusForm(QWidget* owner = nullptr);

    // The writer Cancel aborts; its status texts show in StatusLabel from now
    // on, and each of them lets waiting events (a click on Cancel) through.
    void SetReportSystem(report::TPageWriter& writer);
    // Turns the button into "Ok" and returns once the user has pressed it.
    void WaitForOK();
    bool Done() const { return done_; }

    void CancelButtonClick();

protected:
    // Escape presses the button, as the window's cancel button.
    void reject() override;

private:
    void FormCreate();

    report::TPageWriter* writer_ = nullptr;
    bool waitingForOK_ = false;
    bool done_ = false;
    QEventLoop waitLoop_;
    QLabel* statusLabel_;
    QPushButton* cancelButton_;
};

}  // namespace holvane
