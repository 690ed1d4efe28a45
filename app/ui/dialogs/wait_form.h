#pragma once
// The window shown, on top of the others, while a finished report is
// written to a file ("Your PDF file is being created.  Please wait...").
// The report host sets its texts by the kind of file, shows it and frees it.
#include <QDialog>

class QLabel;

namespace holvane {

class TfrmWait : public QDialog {
    Q_OBJECT

public:
    explicit TfrmWait(QWidget* owner = nullptr);

    void SetMessage(const QString& message);
    QString Message() const;

private:
    void FormCreate();

    QLabel* lblWaitMsg_;
};

}  // namespace holvane
