/*
 * Generates a report into a memory snapshot, then previews, prints or saves it from that snapshot,
 * so the builders never deal with the output kind. RunPreview, RunPrint and RunToFile each call
 * Generate first and return false when the run was aborted. Generate connects a page writer to the
 * three Report handlers, which choose page setup, headings and builder by Fields.ReportKey;
 * Options and Fields therefore have to be set before a run. The snapshot, the page count and the
 * headings stay in the host between these steps.
 */
#include "app/reports/host/report_host.h"

#include <QApplication>
#include <QDialog>
#include <QEventLoop>
#include <QVBoxLayout>

#include "app/reports/host/employee_names.h"
#include "app/reports/host/report_page_header.h"
#include "app/ui/common/hourglass.h"
#include "app/ui/common/maximised_window.h"
#include "app/ui/dialogs/status_form.h"
#include "platform/report/html_renderer.h"
#include "platform/report/pdf_renderer.h"
#include "platform/report/preview_renderer.h"
#include "platform/report/rtf_renderer.h"
#include "platform/report/snapshot_format.h"
#include "platform/report/text_renderer.h"
#include "platform/rtl/date_format.h"
#include "platform/rtl/format_settings.h"
#include "platform/widgets/modal_dialogs.h"

namespace holvane {

namespace {

using report::TPageWriter;

constexpr double kPageMargin = 0.5;
// The two landscape margins add up to 1.0, the same as twice kPageMargin, so the print area keeps
// its width and only moves 0.05 to the left.
constexpr double kLandscapeLeftMargin = 0.45;
constexpr double kLandscapeRightMargin = 0.55;

// The common page header each key prints before its own; HolvaneList and the
// keys without a header print none.
struct TKeyHeader {
    const char* Key;
    const char* Title;
    bool Landscape;
};
constexpr TKeyHeader kKeyHeaders[] = {
    {"Holvane", "Time Off Taken", false},
    {"Balances", "Time Off Reason Balances", false},
    {"Calendar", "Time Off Calendar", true},
    {"Glance", "Month At A Glance", true},
};

const TKeyHeader* KeyHeader(const std::string& key) {
    for (const TKeyHeader& header : kKeyHeaders)
        if (key == header.Key) return &header;
    return nullptr;
}

void SetLandscapePage(TPageWriter& writer) {
    writer.SetOrientation(report::TOrientation::Landscape);
    writer.SetLeftMargin(kLandscapeLeftMargin);
    writer.SetRightMargin(kLandscapeRightMargin);
}

// Stands in for the preview window until the program has its own: the
// preview renderer alone, maximised.
std::unique_ptr<QWidget> BarePreview(QWidget* owner, const report::TSnapshotStream& snapshot) {
    auto window = std::make_unique<QDialog>(owner);
    window->setWindowTitle(QString::fromLatin1(kTitlePreview));
    auto* renderer = new report::TPreviewRenderer(window.get());
    auto* layout = new QVBoxLayout(window.get());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(renderer);
    renderer->Render(snapshot);
    SetMaximised(*window);
    return window;
}

// Returns a reference to one of its arguments, so the caller keeps system in a named local for as
// long as it uses the result.
const report::TPrinterService& PrintersOr(const report::TPrinterService* given,
                                          const report::TSystemPrinterService& system) {
    return given != nullptr ? *given : system;
}

// Runs events until the window is hidden: the wait of a modeless preview.
class THiddenWait : public QObject {
public:
    explicit THiddenWait(QWidget& window) : window_(window) { window.installEventFilter(this); }
    void Run() {
        // A window that is already hidden would send no further Hide event, and the loop would
        // never end; hence the check before entering it.
        if (window_.isVisible()) loop_.exec();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // Closing the window hides it too, so this one event covers both ways out. The filter
        // returns false so that the window still handles the event itself.
        if (watched == &window_ && event->type() == QEvent::Hide) loop_.quit();
        return false;
    }

private:
    QWidget& window_;
    QEventLoop loop_;
};

}  // namespace

TFileWaitTexts FileWaitTexts(TReportFileKind kind) {
    switch (kind) {
        case TReportFileKind::PDF:
            return {"Your PDF file is being created.  Please wait...", "Save As PDF File"};
        case TReportFileKind::HTML:
            return {"Your HTML pages are being created.  Please wait...", "Save As HTML Pages"};
        case TReportFileKind::RTF:
            return {"Your RTF file is being created.  Please wait...", "Save As RTF File"};
        case TReportFileKind::TXT:
            // Leaves the switch for the return at the end, which also gives a value outside the
            // enum some texts.
            break;
    }
    return {"Your Text file is being created.  Please wait...", "Save As Text File"};
}

void RenderReportFile(TReportFileKind kind, const report::TSnapshotReader& pages,
                      const std::string& fileName) {
    switch (kind) {
        case TReportFileKind::PDF:
            report::RenderPdf(pages, fileName,
                              {.Title = "Holvane 2 Report", .Creator = "Holvane 2 (Brantel)"});
            break;
        case TReportFileKind::RTF:
            report::RenderRtf(pages, fileName);
            break;
        case TReportFileKind::TXT:
            report::RenderText(pages, fileName);
            break;
        case TReportFileKind::HTML:
            report::RenderHtml(pages, fileName);
            break;
    }
}

TReportHost::TReportHost(QWidget* owner, TReportHostServices services)
    : owner_(owner), services_(std::move(services)) {}

TReportHost::~TReportHost() = default;

// Callers can test empty() without a null check: with no selection set they get a shared empty
// list, static so that the reference stays valid.
const TSelectedIDs& TReportHost::SelectedIDs() const {
    static const TSelectedIDs none;
    return selectedIDs_ != nullptr ? *selectedIDs_ : none;
}

void TReportHost::SelectPrinter(const std::string& preferredName) {
    const report::TSystemPrinterService system;
    const report::TPrinterService& printers = PrintersOr(services_.Printers, system);
    // Without a match the earlier printer name stays; an empty one stands for the default printer,
    // as in PrinterPrintsColor.
    if (auto matched = report::MatchPrinter(printers.PrinterNames(), preferredName))
        printSettings_.PrinterName = *matched;
}

bool TReportHost::PrinterPrintsColor() const {
    const report::TSystemPrinterService system;
    const report::TPrinterService& printers = PrintersOr(services_.Printers, system);
    const std::string& selected = printSettings_.PrinterName;
    return printers.PrintsColor(selected.empty() ? printers.DefaultPrinterName() : selected);
}

bool TReportHost::RunPreview() {
    if (!Generate(nullptr)) return false;
    ShowPreview();
    return true;
}

bool TReportHost::RunPrint() {
    if (!Generate(nullptr)) return false;
    // Comes after Generate because the setup window is given the page count. Cancelling it returns
    // false, just as an aborted run does, though the snapshot has been made by then.
    if (services_.Windows.Setup && !services_.Windows.Setup(owner_, printSettings_, pageCount_)) return false;
    report::RenderPrinter(report::TSnapshotReader(*snapshot_), printSettings_);
    return true;
}

bool TReportHost::RunToFile(TReportFileKind kind, const std::string& fileName) {
    if (!Generate(&kind)) return false;
    const TScopedHourglass hourglass;
    RenderReportFile(kind, report::TSnapshotReader(*snapshot_), fileName);
    return true;
}

// Fills snapshot_ and pageCount_ for the Run methods. fileKind is null for preview and print; for
// a file it selects the wait window, which is shown only once the pages are complete.
bool TReportHost::Generate(const TReportFileKind* fileKind) {
    // Takes down the wait window of an earlier file run before the status window of this one can
    // appear.
    waitForm_.reset();
    snapshot_ = std::make_unique<report::TMemorySnapshotStream>();
    TPageWriter writer(*snapshot_);
    ConnectWriter(writer);
    writer.StatusFormat = "Generating page %p";

    // Declared after writer, so that on every way out the status window, which is connected to the
    // writer, is destroyed first.
    std::unique_ptr<TBTStatusForm> status;
    if (Options.ShowStatus) {
        status = std::make_unique<TBTStatusForm>(owner_);
        status->setWindowTitle(QString::fromLatin1(kTitleStatus));
        status->SetReportSystem(writer);
        status->show();
    }
    const report::TRunResult result = writer.Execute();
    pageCount_ = result.Pages;
    // Stands before the abort check, so with WaitForOK set the status window waits for the user
    // after an aborted run as well.
    if (status != nullptr && Options.WaitForOK) status->WaitForOK();
    status.reset();
    if (result.Aborted) return false;
    if (fileKind != nullptr) ShowFileWait(*fileKind);
    return true;
}

void TReportHost::ShowFileWait(TReportFileKind kind) {
    const TFileWaitTexts texts = FileWaitTexts(kind);
    waitForm_ = std::make_unique<TfrmWait>(owner_);
    waitForm_->SetMessage(QString::fromLatin1(texts.Message));
    waitForm_->setWindowTitle(QString::fromLatin1(texts.Caption));
    waitForm_->show();
    // The rendering that follows keeps this thread busy, so the window is painted and pending
    // events are handled now; otherwise it could stay blank until the file is written.
    waitForm_->repaint();
    QCoreApplication::processEvents();
}

void TReportHost::ShowPreview() {
    const auto create = services_.Windows.CreatePreview ? services_.Windows.CreatePreview : BarePreview;
    const std::unique_ptr<QWidget> preview = create(owner_, *snapshot_);
    // Runs modally only when the window is a QDialog and the option asks for it. Both ways return
    // only after the window is closed or hidden, which matters because preview is destroyed on
    // return and reads a snapshot that the next Generate replaces.
    if (auto* dialog = qobject_cast<QDialog*>(preview.get()); dialog != nullptr && Options.PreviewModal) {
        widgets::ExecModal(*dialog);
        return;
    }
    THiddenWait wait(*preview);
    preview->show();
    wait.Run();
}

// The result points into the Builders map and is null for a key without a builder; both callers
// then skip the builder's part.
const TReportBuilder* TReportHost::Builder() const {
    const auto found = services_.Builders.find(Fields.ReportKey);
    return found == services_.Builders.end() ? nullptr : &found->second;
}

std::string TReportHost::EmployeeName(int32_t empID) const {
    return services_.EmployeeName ? services_.EmployeeName(empID) : EmployeeFullName(empID);
}

// Only the first selected entry counts. If its ID is 7 and its Text "Vacation", the heading is
// employee 7's name with ByEmployee set and "Vacation" without it.
std::string TReportHost::SelectionHeading() const {
    const TSelectedIDs& selected = SelectedIDs();
    if (selected.empty()) return {};
    return Fields.ByEmployee ? EmployeeName(selected.front().ID) : selected.front().Text;
}

// The handlers capture this, which is sound because the writer is a local of Generate and is gone
// before the host can be.
void TReportHost::ConnectWriter(TPageWriter& writer) {
    writer.SetMargins(kPageMargin, kPageMargin, kPageMargin, kPageMargin);
    writer.OnBeforePrint = [this](TPageWriter& w) { ReportBeforePrint(w); };
    writer.OnPrintHeader = [this](TPageWriter& w) { ReportPrintHeader(w); };
    writer.OnPrint = [this](TPageWriter& w) { ReportPrint(w); };
}

void TReportHost::ReportBeforePrint(TPageWriter& writer) {
    const std::string& key = Fields.ReportKey;
    if (key == "Holvane" || key == "Balances" || key == "EmpInfo" || key == "PolicyDetail") {
        if (Fields.NewPage) pageHeading_ = SelectionHeading();
    } else if (key == "Glance") {
        SetLandscapePage(writer);
    } else if (key == "Calendar") {
        pageHeading_ = Fields.NewPage && !SelectedIDs().empty() ? SelectedIDs().front().Text : "";
        // With NewPagePerMonth a start date in March 2024 gives "March 2024" where month names are
        // English; otherwise the heading is cleared, so none is left from an earlier run.
        monthHeading_ = Fields.NewPagePerMonth
                            ? rtl::FormatDateTime("mmmm yyyy", Fields.StartDate, rtl::DefaultFormatSettings())
                            : "";
        SetLandscapePage(writer);
    } else if (key == "HolvaneList") {
        // An employee ID of zero or below means the global list: ListEmpID 0 with ListYear 2024
        // gives "Global Time Off - 2024".
        pageHeading_ = Fields.ListEmpID <= 0 ? "Global Time Off" : EmployeeName(Fields.ListEmpID);
        pageHeading_ += " - " + std::to_string(Fields.ListYear);
    }
}

void TReportHost::ReportPrintHeader(TPageWriter& writer) {
    const TKeyHeader* header = KeyHeader(Fields.ReportKey);
    // A key missing from kKeyHeaders stops here, so a Header function in its builder is not called
    // either; a new report that needs one also needs a row in that table.
    if (header == nullptr) return;
    PrintReportPageHeader(writer, header->Title, header->Landscape);
    if (const TReportBuilder* builder = Builder(); builder != nullptr && builder->Header)
        builder->Header(writer, *this);
}

void TReportHost::ReportPrint(TPageWriter& writer) {
    const TScopedHourglass hourglass;
    // With no builder or no Body for the key nothing is printed here, and the run goes on without
    // an error.
    if (const TReportBuilder* builder = Builder(); builder != nullptr && builder->Body)
        builder->Body(writer, *this);
}

}  // namespace holvane
