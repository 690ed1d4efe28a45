#pragma once
// What both report choice dialogs share once the user has chosen: the checks
// of the dates before a report runs, the host's fields for each report key,
// the kinds of file Save As offers, and the run itself.
//
// A run owns its selection: the list lives in the run's scope, so a
// cancelled Save As or a report that throws leaves nothing behind.
#include <cstdint>
#include <optional>
#include <string>

#include "app/reports/host/report_host.h"
#include "platform/rtl/date_time.h"
#include "platform/widgets/file_dialog.h"

namespace holvane {

// A date edit's content: empty, or the date it reads.
struct TDateChoice {
    bool Empty = true;
    rtl::TDateTime Date = 0;
};

enum class TDateField { Start, End, AsOf };

struct TChoiceProblem {
    const char* Instruction;
    const char* Text;
    // The edit that takes the focus.
    TDateField Focus;
};

// The first problem with the dates the report of key needs: the period for
// "Holvane" and "Calendar", the as-of date for "Balances".
std::optional<TChoiceProblem> CheckReportDates(const std::string& key, const TDateChoice& start,
                                               const TDateChoice& end, const TDateChoice& asOf);

// Everything either dialog lets the user choose.
struct TReportChoices {
    rtl::TDateTime StartDate = 0, EndDate = 0, AsOfDate = 0;
    bool Detail = true;
    bool IncludeBalances = false;
    bool UseReasonColors = false;
    // The item data of the chosen reason; 0 for the first entry.
    int32_t ReasonID = 0;
    bool IncludeAll = false;
    bool IncludeTotals = false;
    bool OncePerDay = true;
    bool IncludeDeptNames = false;
    bool NewPagePerMonth = false;
    bool EvenWidths = true;
    bool NewPage = true;
    bool ByEmployee = true;
};

// The host's fields for the full dialog's key.
TReportFields SelectionFields(const std::string& key, const TReportChoices& choices);
// The host's fields for the compact dialog: one employee, and every key but
// "Holvane" and "Balances" runs the calendar, its globals and new pages by
// the user's rights.
TReportFields WorkSelectFields(const std::string& key, const TReportChoices& choices, int32_t userRights);

// The Save As dialog and the kind of file each of its filters makes.
widgets::TFileDialogOptions SaveAsDialogOptions();
std::optional<TReportFileKind> FileKindOfFilter(int32_t filterIndex);

enum class TReportDestination { Preview, Print, File };

struct TReportRun {
    TReportDestination Destination = TReportDestination::Preview;
    // For File.
    TReportFileKind FileKind = TReportFileKind::PDF;
    std::string FileName;
};

// Runs the report on the preference's printer; the selection goes with the
// run, also when the report throws.
void RunChoices(QWidget* owner, const TReportHostServices& services, TReportFields fields,
                TSelectedIDs selection, const TReportRun& run);

}  // namespace holvane
