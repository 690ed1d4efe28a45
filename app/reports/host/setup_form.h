#pragma once
// The window in which the user chooses what a print run sends: all pages, a
// selection such as "1-3,5" or a range of pages, the copies, collation and
// duplex, and the printer through the printer's own setup dialog. It is
// shown after a report is generated and before it prints, by the report
// host and by the preview's Print command. OK writes the choices into the
// print settings; Cancel leaves them as they were.
//
// What the user types is checked where it is read, not only where it is
// typed (text can be pasted): a page field that is empty or holds no number
// counts from the first page or to the last, copies that are not a number of
// at least 1 keep the copies there were, and a range that holds no page of
// the report prints nothing.
#include <QDialog>
#include <cstdint>
#include <string>

#include "app/reports/host/printer_setup_dialog.h"
#include "platform/report/printer_renderer.h"
#include "platform/report/printer_service.h"

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace holvane {

class TBTSetupForm : public QDialog {
    Q_OBJECT

public:
    TBTSetupForm(QWidget* owner, const report::TPrinterService& printers,
                 TPrinterSetupDialog printerSetup = ExecPrinterSetupDialog);

    // Print-range mode over the settings OK fills, for a report of pageCount
    // pages; then FormShow fills the window from them.
    void SetPrintRange(report::TPrintSettings& settings, uint32_t pageCount);
    void FormShow();
    int HelpContext() const { return helpContext_; }

    void AllRBClick();
    void SelectionRBClick();
    void PagesRBClick();
    void SetupBBClick();
    void bbtnOKClick();

protected:
    // The keys each number field accepts.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void FormCreate();
    void UpdatePrinterLabel();
    void ShowRangeControls(bool pages, bool selection);

    const report::TPrinterService& printers_;
    TPrinterSetupDialog printerSetup_;
    report::TPrintSettings* settings_ = nullptr;
    uint32_t pageCount_ = 0;
    // The printer the window shows, and sets on OK.
    std::string printerName_;
    bool hasPrinters_ = false;
    int helpContext_ = 0;

    QGroupBox* groupBox1_;
    QLabel* printerLabel_;
    QGroupBox* rangeGB_;
    QRadioButton* allRB_;
    QRadioButton* selectionRB_;
    QRadioButton* pagesRB_;
    QLabel* fromLabel_;
    QLineEdit* fromED_;
    QLabel* toLabel_;
    QLineEdit* toED_;
    QLabel* selectionLabel_;
    QLineEdit* selectionED_;
    QGroupBox* groupBox2_;
    QLabel* copiesLabel_;
    QLineEdit* copiesED_;
    QCheckBox* collateCK_;
    QCheckBox* duplexCK_;
    QPushButton* bbtnOK_;
    QPushButton* cancelBB_;
    QPushButton* setupBB_;
};

// The setup window over settings for a report of pageCount pages, shown
// through the modal seam; true on OK.
bool ShowSetupForm(QWidget* owner, const report::TPrinterService& printers, report::TPrintSettings& settings,
                   uint32_t pageCount, TPrinterSetupDialog printerSetup = ExecPrinterSetupDialog);

}  // namespace holvane
