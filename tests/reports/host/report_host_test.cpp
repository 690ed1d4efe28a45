// The report host over real runs: what each key does before printing and
// at each page header, the printer it picks, the status window with Cancel,
// the preview's wait, the setup window's say over printing, the wait window of
// each file kind, and clean-up when a builder throws.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <stdexcept>

#include "app/reports/host/report_host.h"
#include "app/ui/application_globals.h"
#include "app/ui/dialogs/status_form.h"
#include "platform/report/html_renderer.h"
#include "platform/report/snapshot_format.h"
#include "platform/rtl/date_time.h"
#include "qt_support/screenshots.h"
#include "report/support/fake_printers.h"
#include "support/temp_folder.h"

namespace {

using holvane::TReportFileKind;
using holvane::TReportHost;
using holvane::TReportHostServices;
using report::TPageWriter;

// The builder of a key that prints pages lines, one page each.
holvane::TReportBuilder Pages(int pages) {
    // The header is left empty for tests to fill in; the body ignores the host it is given.
    return {.Header = {}, .Body = [pages](TPageWriter& w, const TReportHost&) {
                for (int page = 1; page <= pages; ++page) {
                    w.PrintLn("page " + std::to_string(page));
                    // No break after the last line, so Pages(3) makes three pages and not a
                    // fourth, empty one.
                    if (page < pages) w.NewPage();
                }
            }};
}

// Every piece of text the run recorded, page by page.
std::vector<std::vector<std::string>> TextsOf(const report::TSnapshotStream& stream) {
    std::vector<std::vector<std::string>> pages;
    for (const report::TReportPage& page : report::TSnapshotReader(stream).ReadAllPages()) {
        // The entry is added before the items are looked at, so a page without text still counts,
        // as an empty list. The test of keys without a body expects exactly that.
        auto& texts = pages.emplace_back();
        for (const auto& item : page.Items)
            if (const auto* run = std::get_if<report::TTextRun>(&item)) texts.push_back(run->Text);
    }
    return pages;
}

// Hidden windows are still among the top-level widgets, so an empty result means that the window
// was destroyed and not merely hidden.
std::vector<QWidget*> TopLevelNamed(const char* name) {
    std::vector<QWidget*> found;
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (widget->objectName() == name) found.push_back(widget);
    return found;
}

// A host with no status window whose preview keeps the snapshot's texts.
class ReportHostTest : public testing::Test {
protected:
    ReportHostTest() {
        holvane::OrganizationName = "Brantel Test Works";
        holvane::ProgramDateFormat = "mm/dd/yyyy";
        // Only employee 3 has a name here, and it is written differently from the "Clark, Cy" of
        // the selections, so a heading shows which of the two it was taken from.
        services.EmployeeName = [](int32_t empID) { return empID == 3 ? "Cy Clark" : ""; };
        services.Windows.CreatePreview = [this](QWidget*, const report::TSnapshotStream& snapshot) {
            previewed = TextsOf(snapshot);
            auto window = std::make_unique<QWidget>();
            // The timer fires only when events are next processed, after the window has been
            // returned, and so ends the host's wait for the preview to hide. The window is its
            // context, so the timer is dropped if the window goes first.
            QTimer::singleShot(0, window.get(), &QWidget::hide);
            return window;
        };
    }

    std::unique_ptr<TReportHost> MakeHost(const std::string& key) {
        auto host = std::make_unique<TReportHost>(nullptr, services);
        host->Options.ShowStatus = false;
        host->Fields.ReportKey = key;
        return host;
    }

    TReportHostServices services;
    // Replaced by each default preview, so it holds the texts of the latest run only.
    std::vector<std::vector<std::string>> previewed;
    ostest::TempFolder folder;
};

TEST_F(ReportHostTest, KeysWithoutABodyGiveAnEmptyReportWithoutError) {
    // A builder exists under another key, so the empty reports below show that a key without one
    // does not borrow it.
    services.Builders["Holvane"] = Pages(2);
    for (const char* key : {"NoSuchKey", "Department", "UserList"}) {
        auto host = MakeHost(key);
        EXPECT_TRUE(host->RunPreview()) << key;
        EXPECT_EQ(host->PageCount(), 1u) << key;
        // One page with no text at all, not a report without pages.
        EXPECT_EQ(previewed, (std::vector<std::vector<std::string>>{{}})) << key;
    }
}

TEST_F(ReportHostTest, TheBeforePrintEventSetsTheHeadingsByKey) {
    // Clark stands before Adams, so a heading taken in the order of names instead of the order
    // given would fail.
    const holvane::TSelectedIDs employees = {{"Clark, Cy", 3}, {"Adams, Ann", 1}};
    const holvane::TSelectedIDs departments = {{"Sales", 1}};
    struct Case {
        const char* Key;
        bool NewPage;
        bool ByEmployee;
        int32_t ListEmpID;
        const holvane::TSelectedIDs* Selection;
        std::string Heading;
    };
    // For HolvaneList a ListEmpID of 0 or -1 gives the global heading, while 3 gives the name
    // looked up. In the rows by employee, Holvane has a heading only with NewPage set, and so has
    // Calendar. Calendar uses the text of the selection, "Clark, Cy", where Holvane and EmpInfo
    // use the looked-up "Cy Clark". Glance gets none even with NewPage.
    const Case cases[] = {
        {"HolvaneList", false, false, 0, nullptr, "Global Time Off - 2024"},
        {"HolvaneList", false, false, -1, nullptr, "Global Time Off - 2024"},
        {"HolvaneList", false, false, 3, nullptr, "Cy Clark - 2024"},
        {"Holvane", false, true, 0, &employees, ""},
        {"Holvane", true, true, 0, &employees, "Cy Clark"},
        {"Balances", true, false, 0, &departments, "Sales"},
        {"Calendar", true, true, 0, &employees, "Clark, Cy"},
        {"Calendar", false, true, 0, &employees, ""},
        {"EmpInfo", true, true, 0, &employees, "Cy Clark"},
        {"Glance", true, true, 0, &employees, ""},
    };
    for (const Case& c : cases) {
        auto host = MakeHost(c.Key);
        host->Fields.NewPage = c.NewPage;
        host->Fields.ByEmployee = c.ByEmployee;
        host->Fields.ListEmpID = c.ListEmpID;
        host->Fields.ListYear = 2024;
        if (c.Selection != nullptr) host->SetSelectedIDs(*c.Selection);
        report::TMemorySnapshotStream stream;
        TPageWriter writer(stream);
        // Called directly, without running a report, so the heading is checked as it stands before
        // the first page.
        host->ReportBeforePrint(writer);
        EXPECT_EQ(host->PageHeading(), c.Heading) << c.Key << " " << c.NewPage << " " << c.ListEmpID;
    }
}

TEST_F(ReportHostTest, CalendarAndGlancePrintLandscapeWithTheirMargins) {
    for (const char* key : {"Calendar", "Glance", "Holvane"}) {
        auto host = MakeHost(key);
        host->Fields.NewPagePerMonth = true;
        host->Fields.StartDate = rtl::EncodeDate(2024, 3, 1);
        report::TMemorySnapshotStream stream;
        TPageWriter writer(stream);
        host->ReportBeforePrint(writer);
        // Turned into a string first, because comparing the bare pointers would compare addresses
        // and not the text.
        const bool landscape = std::string(key) != "Holvane";
        EXPECT_EQ(writer.Orientation() == report::TOrientation::Landscape, landscape) << key;
        // The landscape margins add up to 1.0 just as 0.5 and 0.5 do, so the print area only
        // shifts by 0.05 to the left.
        EXPECT_DOUBLE_EQ(writer.LeftMargin(), landscape ? 0.45 : 0.5) << key;
        EXPECT_DOUBLE_EQ(writer.RightMargin(), landscape ? 0.55 : 0.5) << key;
        // The heading comes from the month of StartDate; the other two keys must leave it empty
        // although the same fields are set.
        EXPECT_EQ(host->MonthHeading(), std::string(key) == "Calendar" ? "March 2024" : "") << key;
    }
}

TEST_F(ReportHostTest, EveryPageStartsWithTheCommonHeaderThenTheKeysOwn) {
    services.Builders["Balances"] = Pages(2);
    services.Builders["Balances"].Header = [](TPageWriter& w, const TReportHost& host) {
        w.PrintLn("own header of " + host.Fields.ReportKey);
    };
    services.Builders["HolvaneList"] = Pages(1);
    // HolvaneList gets a header of its own as well, so its absence from the output shows that the
    // host skips it for this key.
    services.Builders["HolvaneList"].Header = services.Builders["Balances"].Header;
    auto host = MakeHost("Balances");
    ASSERT_TRUE(host->RunPreview());
    ASSERT_EQ(previewed.size(), 2u);
    for (const auto& page : previewed) {
        // Indexes up to 4 are read below, so a shorter page has to end the test here.
        ASSERT_GE(page.size(), 5u);
        EXPECT_EQ(page[1], "Brantel Test Works");
        EXPECT_EQ(page[3], "Time Off Reason Balances");
        // The key's own line follows the texts of the common header, which take the places 0 to 3.
        EXPECT_EQ(page[4], "own header of Balances");
    }
    EXPECT_EQ(previewed[1][2], "Page: 2");

    auto list = MakeHost("HolvaneList");
    ASSERT_TRUE(list->RunPreview());
    EXPECT_EQ(previewed, (std::vector<std::vector<std::string>>{{"page 1"}})) << "no header of any kind";
}

TEST_F(ReportHostTest, ThePrinterIsTheExactNameElseTheLastContainingIt) {
    // The order of the list matters, since among names that merely contain the wanted one the last
    // is taken.
    const reporttest::TFakePrinterService printers({{"Laser"}, {"Laser 2"}, {"Office Laser 3"}, {"Ink"}});
    services.Printers = &printers;
    struct Case {
        const char* Preferred;
        const char* Selected;
    };
    const Case cases[] = {
        {"Plotter", ""},               // none: the system's default stays
        {"", ""},                      // an empty name matches none
        {"Laser", "Laser"},            // exact wins over the later "Laser 2"
        {"Laser ", "Office Laser 3"},  // two contain it: the last
        {"Ink", "Ink"},
    };
    for (const Case& c : cases) {
        // A new host for each row, so that an empty result can't hide a printer chosen in the row
        // before.
        TReportHost host(nullptr, services);
        host.SelectPrinter(c.Preferred);
        EXPECT_EQ(host.SelectedPrinter(), c.Selected) << '"' << c.Preferred << '"';
    }
}

TEST_F(ReportHostTest, TheStatusWindowCountsPagesAndCancelStopsAtTheNextPage) {
    std::vector<std::string> shown;
    services.Builders["Holvane"] = Pages(5);
    // The header runs at the start of each page, which lets the test look at the status window in
    // the middle of the run.
    services.Builders["Holvane"].Header = [&](TPageWriter&, const TReportHost&) {
        const auto status = TopLevelNamed("BTStatusForm");
        ASSERT_EQ(status.size(), 1u);
        EXPECT_TRUE(status[0]->isVisible());
        EXPECT_EQ(status[0]->windowTitle(), "Report Status");
        shown.push_back(status[0]->findChild<QLabel*>("StatusLabel")->text().toStdString());
        // Cancel is pressed during the header of page 3. The run stops before the header of page
        // 4, so three of the five captions are recorded.
        if (shown.back() == "Generating page 3") status[0]->findChild<QPushButton*>("CancelButton")->click();
    };
    auto host = MakeHost("Holvane");
    // MakeHost turns the status window off, so it has to be turned on again here.
    host->Options.ShowStatus = true;
    EXPECT_FALSE(host->RunPreview()) << "an aborted run makes no output";
    EXPECT_EQ(shown,
              (std::vector<std::string>{"Generating page 1", "Generating page 2", "Generating page 3"}));
    // An aborted run must not get as far as creating the preview.
    EXPECT_TRUE(previewed.empty());
    EXPECT_TRUE(TopLevelNamed("BTStatusForm").empty()) << "the status window goes with the run";
}

TEST_F(ReportHostTest, AModelessPreviewIsWaitedForUntilItHides) {
    services.Builders["Holvane"] = Pages(3);
    bool hidden = false;
    services.Windows.CreatePreview = [&](QWidget*, const report::TSnapshotStream& snapshot) {
        EXPECT_EQ(report::TSnapshotReader(snapshot).PageCount(), 3u);
        auto window = std::make_unique<QWidget>();
        // The user closes the preview after a few rounds of events.
        QTimer::singleShot(20, window.get(), [&hidden, w = window.get()] {
            hidden = true;
            w->hide();
        });
        return window;
    };
    auto host = MakeHost("Holvane");
    EXPECT_TRUE(host->RunPreview());
    EXPECT_TRUE(hidden) << "the run returned only once the preview was hidden";
}

TEST_F(ReportHostTest, TheSetupWindowDecidesWhatIsPrinted) {
    services.Builders["Holvane"] = Pages(3);
    const std::string pdf = folder.Path() + "/printed.pdf";
    uint32_t pagesOffered = 0;
    bool accept = false;
    // accept is captured by reference, so changing it below alters the answer for the same host on
    // its second run.
    services.Windows.Setup = [&](QWidget*, report::TPrintSettings& settings, uint32_t pageCount) {
        pagesOffered = pageCount;
        // The settings are filled in even when the setup is refused, so the return value alone
        // must keep the file from being written.
        settings.OutputFile = pdf;
        settings.FirstPage = 2;
        return accept;
    };
    auto host = MakeHost("Holvane");
    EXPECT_FALSE(host->RunPrint());
    // The setup window is offered the length of the whole report, 3, although FirstPage then
    // starts the print at page 2.
    EXPECT_EQ(pagesOffered, 3u);
    EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(pdf))) << "a cancelled setup prints nothing";
    accept = true;
    EXPECT_TRUE(host->RunPrint());
    // QFileInfo gives size 0 for a missing file, so this covers both that the file exists and that
    // it has content.
    EXPECT_GT(QFileInfo(QString::fromStdString(pdf)).size(), 0);
}

TEST_F(ReportHostTest, FileOutputShowsTheWaitWindowOfItsKindUntilTheHostGoes) {
    services.Builders["Holvane"] = Pages(2);
    struct Case {
        TReportFileKind Kind;
        const char* File;
        const char* Caption;
        const char* Message;
    };
    const Case cases[] = {
        {TReportFileKind::PDF, "r.pdf", "Save As PDF File",
         "Your PDF file is being created.  Please wait..."},
        {TReportFileKind::HTML, "r.html", "Save As HTML Pages",
         "Your HTML pages are being created.  Please wait..."},
        {TReportFileKind::RTF, "r.rtf", "Save As RTF File",
         "Your RTF file is being created.  Please wait..."},
        {TReportFileKind::TXT, "r.txt", "Save As Text File",
         "Your Text file is being created.  Please wait..."},
    };
    for (const Case& c : cases) {
        // A new host for each kind, as the wait window lives as long as its host and is looked for
        // again after the reset.
        auto host = MakeHost("Holvane");
        const std::string path = folder.Path() + "/" + c.File;
        ASSERT_TRUE(host->RunToFile(c.Kind, path)) << c.File;
        EXPECT_TRUE(QFileInfo::exists(QString::fromStdString(path))) << c.File;
        ASSERT_NE(host->WaitForm(), nullptr);
        // RunToFile has already returned, yet the window must still be up; only the end of the
        // host takes it away.
        EXPECT_TRUE(host->WaitForm()->isVisible());
        EXPECT_EQ(host->WaitForm()->windowTitle(), c.Caption);
        EXPECT_EQ(host->WaitForm()->Message(), c.Message);
        if (c.Kind == TReportFileKind::HTML) {
            // The second page goes to a file of its own, whose name is derived from the path
            // given.
            EXPECT_TRUE(QFileInfo::exists(QString::fromStdString(report::HtmlPageFileName(path, 2))));
        }
        if (c.Kind == TReportFileKind::PDF) {
            EXPECT_TRUE(qttest::SaveScreenshot(*host->WaitForm(), folder.Path(), "wait-pdf.png"));
        }
        // Destroying the host has to destroy the wait window too, not just hide it, or the search
        // by name would still find it.
        host.reset();
        EXPECT_TRUE(TopLevelNamed("frmWait").empty()) << c.File;
    }
}

TEST_F(ReportHostTest, ABuilderThatThrowsStillFreesTheHostAndTheSelection) {
    services.Builders["Holvane"] = Pages(3);
    // Throws at the header of page 2, when one page is already recorded and the status window is
    // open, so there is something to clean up.
    services.Builders["Holvane"].Header = [](TPageWriter& w, const TReportHost&) {
        if (w.CurrentPage() == 2) throw std::runtime_error("engine error");
    };
    {
        // Declared before the host, so the selection outlives it whether or not the host keeps a
        // reference.
        auto selection = std::make_unique<holvane::TSelectedIDs>(holvane::TSelectedIDs{{"Clark, Cy", 3}});
        auto host = MakeHost("Holvane");
        host->Options.ShowStatus = true;
        host->SetSelectedIDs(*selection);
        // The builder's exception must come through RunPreview to the caller instead of being
        // swallowed or turned into a false result.
        EXPECT_THROW(host->RunPreview(), std::runtime_error);
        // The host is still alive at this point, so the status window has to be removed by the
        // failing run itself and not by the host's destructor.
        EXPECT_TRUE(TopLevelNamed("BTStatusForm").empty());
        EXPECT_TRUE(previewed.empty());
    }
    // LeakSanitizer reports anything the run left behind at the end of the tests.
}

}  // namespace
