#pragma once
// The preview window of a generated report: the pages drawn by the preview
// renderer, zoom, moves between pages, printing through the setup window,
// and saving as a PDF, RTF, text or HTML file.
//
// Keys reach the window before any of its controls (an event filter on the
// edits and the page view), so the page and zoom edits cannot swallow the
// paging keys or the one-letter commands; digits, "." and Enter go on to the
// edits. A page typed or asked for is moved to only when the report has it.
#include <QDialog>
#include <cstdint>
#include <functional>
#include <string>

#include "platform/report/preview_renderer.h"
#include "platform/report/printer_renderer.h"
#include "platform/report/snapshot_format.h"

class QAction;
class QKeyEvent;
class QLabel;
class QLineEdit;
class QMenu;
class QMenuBar;
class QStatusBar;

namespace widgets {
class TSpeedButton;
}

namespace holvane {

struct TPreviewServices {
    // The printer the report prints on; the system's default when empty.
    std::string PrinterName;
    // The setup window before each print; false cancels it. Without one the
    // report prints at once.
    std::function<bool(QWidget* owner, report::TPrintSettings& settings, uint32_t pageCount)> Setup;
    // Sends the pages to the printer once; RenderPrinter when empty.
    std::function<void(const report::TSnapshotReader& pages, const report::TPrintSettings& settings)> Send;
};

class TBTPreviewForm : public QDialog {
    Q_OBJECT

public:
    explicit TBTPreviewForm(QWidget* owner = nullptr, TPreviewServices services = {});
    ~TBTPreviewForm() override;

    // Shows the snapshot's first page; the stream must outlive the window.
    void StartPreview(const report::TSnapshotStream& snapshot);
    report::TPreviewRenderer& Preview() { return *scrollBox1_; }
    int HelpContext() const { return helpContext_; }

    void actnFile_PrintExecute();
    void actnFile_SaveExecute();
    void actnPage_GotoPageExecute();
    void UpdateActions();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void FormCreate();
    void ArrangeToolbar();
    QAction* MakeAction(const char* name, const QString& caption, const QString& hint,
                        const QKeySequence& keys, void (TBTPreviewForm::*handler)());
    widgets::TSpeedButton* MakeButton(const char* name, QAction* action, const QString& hint);
    QMenuBar* BuildMenus();
    // The window's key handling: true when the key was used up.
    bool FormKeyDown(const QKeyEvent& key);
    bool FormKeyPress(const QKeyEvent& key, QObject* target);
    bool IsActionShortcut(const QKeyEvent& key) const;
    void ScrollVertically(int steps, bool screens);
    void PageEditExit();
    void ZoomEditExit();
    void SelectEdits();
    // Goes to page when it is one of the report's other than the current one.
    void GotoValidPage(int64_t page);
    void NDRPreviewPageChange();
    void NDRPreviewZoomChange();
    void SaveAs(int32_t filterIndex, const std::string& fileName);

    void actnFile_ExitExecute();
    void actnPage_FirstExecute();
    void actnPage_PreviousExecute();
    void actnPage_NextExecute();
    void actnPage_LastExecute();
    void actnZoom_InExecute();
    void actnZoom_OutExecute();
    void actnZoom_PageWidthExecute();
    void actnZoom_PageExecute();

    TPreviewServices services_;
    const report::TSnapshotStream* snapshot_ = nullptr;
    report::TPrintSettings printSettings_;
    int helpContext_ = 0;

    QWidget* panel2_;
    report::TPreviewRenderer* scrollBox1_;
    QLineEdit* zoomEdit_;
    QLineEdit* pageEdit_;
    QLabel* pageLabel_;
    QStatusBar* sbarMain_;
    QMenu* popupMenu1_;

    QAction* actnFile_Print_;
    QAction* actnFile_Save_;
    QAction* actnFile_Exit_;
    QAction* actnPage_First_;
    QAction* actnPage_Previous_;
    QAction* actnPage_Next_;
    QAction* actnPage_Last_;
    QAction* actnPage_GotoPage_;
    QAction* actnZoom_In_;
    QAction* actnZoom_Out_;
    QAction* actnZoom_PageWidth_;
    QAction* actnZoom_Page_;
};

// The file kind each filter of the preview's save dialog writes, from 1:
// PDF, RTF, plain text, HTML.
inline constexpr const char* kPreviewSaveFilter =
    "Adobe Acrobat (*.pdf)|*.pdf|Rich Text Format (*.rtf)|*.rtf|Plain Text (*.txt)|*.txt|"
    "HTML Files (One per page)|*.html;*.htm";

}  // namespace holvane
