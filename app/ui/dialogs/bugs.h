#pragma once
// The "Reporting Problems" window: how to reach support, with the e-mail
// address as a link that starts a message to it.
#include <QDialog>

class QLabel;

namespace holvane {

class TfrmBugs : public QDialog {
    Q_OBJECT

public:
    explicit TfrmBugs(QWidget* owner = nullptr);

protected:
    void showEvent(QShowEvent* event) override;

private:
    QLabel* lblEmail_;
};

}  // namespace holvane
