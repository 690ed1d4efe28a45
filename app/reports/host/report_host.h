#pragma once
// The host every report of the program runs through. A caller fills the
// report's key and fields, hands over its selection, picks the printer and
// runs the report to the preview, the printer or a file; the host then raises
// the writer's three events and dispatches each by the key: the heading is
// the host's own, the page header starts with the common page header, and
// the key's builder draws its own header and body.
//
// A run: generation on this thread with the status window up (Cancel aborts
// at the next page or print), then the output: the preview window until the
// user closes it, the setup window and the printer, or the wait window while
// a renderer writes the file. A cancelled or aborted run makes no output.
// Whatever a run leaves (status, wait and preview windows, the snapshot)
// goes with the run or with the host, also when a builder throws.
#include <QPointer>
#include <QTableWidget>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/reports/host/printed_grids.h"
#include "app/ui/dialogs/wait_form.h"
#include "platform/report/page_writer.h"
#include "platform/report/printer_renderer.h"
#include "platform/report/printer_service.h"
#include "platform/report/snapshot_stream.h"
#include "platform/rtl/date_time.h"

class QWidget;

namespace holvane {

inline constexpr const char* kTitleSetup = "Report Setup";
inline constexpr const char* kTitleStatus = "Report Status";
inline constexpr const char* kTitlePreview = "Report Preview";

// One chosen employee or department: its text as shown and its key.
struct TSelectedItem {
    std::string Text;
    int32_t ID = 0;
};
using TSelectedIDs = std::vector<TSelectedItem>;

// What the caller sets before the report runs; everything starts empty,
// false or 0.
struct TReportFields {
    std::string ReportKey;
    // A new page for each employee or department of the selection.
    bool NewPage = false;
    bool DetailReport = false;
    // The selection holds employees, else departments.
    bool ByEmployee = false;
    bool GlobalsOncePerDay = false;
    bool UseReasonColors = false;
    int32_t ListYear = 0;
    // The employee of a time-off list; 0 or less for the global entries.
    int32_t ListEmpID = 0;
    rtl::TDateTime StartDate = 0;
    rtl::TDateTime EndDate = 0;
    rtl::TDateTime AsOfDate = 0;
    // One reason only; 0 for all.
    int32_t ReasonID = 0;
    bool IncludeBalances = false;
    bool IncludeAllReasons = false;
    bool IncludeDeptNames = false;
    bool IncludeTotals = false;
    bool NewPagePerMonth = false;
    std::string ListSortKind;
    const IListGrid* ListGrid = nullptr;
    const IGlanceGrid* GlanceGrid = nullptr;
    // Day column widths: "Even", "Weekend" or "Custom".
    std::string WidthMode;
};

enum class TReportFileKind { PDF, RTF, TXT, HTML };

// What the wait window says while a file of that kind is written.
struct TFileWaitTexts {
    const char* Message;
    const char* Caption;
};
TFileWaitTexts FileWaitTexts(TReportFileKind kind);

// Writes the pages as a file of that kind; EReportOutputError when it cannot.
void RenderReportFile(TReportFileKind kind, const report::TSnapshotReader& pages,
                      const std::string& fileName);

class TReportHost;
// A key's page header or body, drawn for the host's fields.
using TReportBuilderEvent = std::function<void(report::TPageWriter&, const TReportHost&)>;
struct TReportBuilder {
    TReportBuilderEvent Header;
    TReportBuilderEvent Body;
};
using TReportBuilders = std::map<std::string, TReportBuilder, std::less<>>;

// The program's own windows in place of the report pack's. Setup is shown
// after generation, before printing: it fills the page range, copies,
// collation and duplex, and false cancels the print. Preview makes the
// preview window of a finished snapshot, which the host shows and frees.
// Without them the report prints as it is, and the preview is a bare
// window with the preview renderer.
struct TReportWindows {
    std::function<bool(QWidget* owner, report::TPrintSettings& settings, uint32_t pageCount)> Setup;
    std::function<std::unique_ptr<QWidget>(QWidget* owner, const report::TSnapshotStream& snapshot)>
        CreatePreview;
};

// The report system's options that change what a run shows.
struct TReportSystemOptions {
    bool ShowStatus = true;
    // After generation the status window's button turns into "Ok" and the
    // run waits for it.
    bool WaitForOK = false;
    bool PreviewModal = false;
};

struct TReportHostServices {
    // The system's printers when null.
    const report::TPrinterService* Printers = nullptr;
    TReportBuilders Builders;
    TReportWindows Windows;
    // "First Last" of an employee for the headings; the Employee table
    // through the main data module when empty.
    std::function<std::string(int32_t empID)> EmployeeName;
};

class TReportHost {
public:
    explicit TReportHost(QWidget* owner, TReportHostServices services = {});
    ~TReportHost();
    TReportHost(const TReportHost&) = delete;
    TReportHost& operator=(const TReportHost&) = delete;

    TReportFields Fields;
    TReportSystemOptions Options;

    // The caller keeps the list alive while the host runs.
    void SetSelectedIDs(const TSelectedIDs& list) { selectedIDs_ = &list; }
    const TSelectedIDs& SelectedIDs() const;

    // Selects the printer the preference names: the one of that exact name,
    // else the last one whose name contains it; none keeps the system's
    // default printer.
    void SelectPrinter(const std::string& preferredName);
    const std::string& SelectedPrinter() const { return printSettings_.PrinterName; }
    // Whether the selected printer, else the system's default one, prints
    // in colour; false when there is none.
    bool PrinterPrintsColor() const;

    // Each runs the report once; false when it was cancelled or aborted and
    // made no output.
    bool RunPreview();
    bool RunPrint();
    bool RunToFile(TReportFileKind kind, const std::string& fileName);

    // Set by the before-print event.
    const std::string& PageHeading() const { return pageHeading_; }
    const std::string& MonthHeading() const { return monthHeading_; }
    // The wait window of the last file output; it stays up until the host goes.
    TfrmWait* WaitForm() const { return waitForm_.get(); }
    // The pages of the last run.
    uint32_t PageCount() const { return pageCount_; }

    // The writer's three events.
    void ReportBeforePrint(report::TPageWriter& writer);
    void ReportPrintHeader(report::TPageWriter& writer);
    void ReportPrint(report::TPageWriter& writer);
    // Gives a writer the page margins and the three events, as every run of
    // the host generates its pages.
    void ConnectWriter(report::TPageWriter& writer);

private:
    // Generates the report into snapshot_; false when aborted.
    bool Generate(const TReportFileKind* fileKind);
    void ShowFileWait(TReportFileKind kind);
    void ShowPreview();
    const TReportBuilder* Builder() const;
    std::string EmployeeName(int32_t empID) const;
    // The first selected item as a heading: an employee's name or the text.
    std::string SelectionHeading() const;

    QPointer<QWidget> owner_;
    TReportHostServices services_;
    const TSelectedIDs* selectedIDs_ = nullptr;
    report::TPrintSettings printSettings_;
    std::unique_ptr<report::TMemorySnapshotStream> snapshot_;
    std::unique_ptr<TfrmWait> waitForm_;
    std::string pageHeading_;
    std::string monthHeading_;
    uint32_t pageCount_ = 0;
};

}  // namespace holvane
