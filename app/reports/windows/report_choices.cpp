/*
 * Turns the choices made in a report dialog into a run of the report host. The date checks come
 * first, because the field builders copy the dates as they are given. A builder then fills the
 * host's fields for one report key, and RunChoices passes those fields, the selection and the
 * printer to a host that lives only for that run. Nothing is kept between calls.
 */
#include "app/reports/windows/report_choices.h"

#include "app/ui/application_globals.h"
#include "app/ui/common/hourglass.h"
#include "app/ui/user_rights.h"

namespace holvane {

namespace {

constexpr const char* kRequired = "Required field";

}  // namespace

// Stops at the first problem, testing for empty edits before comparing, so the date of an empty
// edit never counts. A one-day period passes, since only an end before the start is refused. A key
// other than the three named here needs no dates and gives no problem.
std::optional<TChoiceProblem> CheckReportDates(const std::string& key, const TDateChoice& start,
                                               const TDateChoice& end, const TDateChoice& asOf) {
    if (key == "Holvane" || key == "Calendar") {
        if (start.Empty)
            return TChoiceProblem{kRequired, "Please enter a Beginning On date.", TDateField::Start};
        if (end.Empty) return TChoiceProblem{kRequired, "Please enter an Ending On date.", TDateField::End};
        if (end.Date < start.Date)
            return TChoiceProblem{"Invalid date range",
                                  "The Ending On date cannot be before the Beginning on date.",
                                  TDateField::Start};
    } else if (key == "Balances" && asOf.Empty) {
        return TChoiceProblem{kRequired, "Please enter the As Of date for calculating benefit balances.",
                              TDateField::AsOf};
    }
    return std::nullopt;
}

namespace {

// What both dialogs give each report.
void SetTimeOffTakenFields(TReportFields& fields, const TReportChoices& choices) {
    fields.StartDate = choices.StartDate;
    fields.EndDate = choices.EndDate;
    fields.DetailReport = choices.Detail;
    fields.ReasonID = choices.ReasonID;
    fields.IncludeBalances = choices.IncludeBalances;
}

// Including all reasons outranks a chosen one: with IncludeAll set, a ReasonID of 7 goes to the
// host as 0; without it, as 7.
void SetBalancesFields(TReportFields& fields, const TReportChoices& choices) {
    fields.AsOfDate = choices.AsOfDate;
    fields.IncludeAllReasons = choices.IncludeAll;
    fields.ReasonID = choices.IncludeAll ? 0 : choices.ReasonID;
}

void SetCalendarFields(TReportFields& fields, const TReportChoices& choices) {
    fields.StartDate = choices.StartDate;
    fields.EndDate = choices.EndDate;
    fields.NewPagePerMonth = choices.NewPagePerMonth;
    fields.WidthMode = choices.EvenWidths ? "Even" : "Weekend";
}

}  // namespace

// A key that matches no branch still yields its ReportKey, NewPage and ByEmployee; the remaining
// fields keep the defaults of TReportFields.
TReportFields SelectionFields(const std::string& key, const TReportChoices& choices) {
    TReportFields fields;
    fields.ReportKey = key;
    if (key == "Holvane") {
        SetTimeOffTakenFields(fields, choices);
    } else if (key == "Calendar") {
        SetCalendarFields(fields, choices);
        fields.GlobalsOncePerDay = choices.OncePerDay;
        fields.IncludeDeptNames = choices.IncludeDeptNames;
    } else if (key == "Balances") {
        SetBalancesFields(fields, choices);
        fields.IncludeTotals = choices.IncludeTotals;
    }
    if (key == "Holvane" || key == "Calendar" || key == "Balances")
        fields.UseReasonColors = choices.UseReasonColors;
    fields.NewPage = choices.NewPage;
    fields.ByEmployee = choices.ByEmployee;
    return fields;
}

// OncePerDay, IncludeDeptNames, IncludeTotals, NewPage and ByEmployee of the choices are not read
// here, so setting them has no effect on this path.
TReportFields WorkSelectFields(const std::string& key, const TReportChoices& choices, int32_t userRights) {
    TReportFields fields;
    fields.ReportKey = key;
    fields.NewPage = true;
    if (key == "Holvane") {
        SetTimeOffTakenFields(fields, choices);
    } else if (key == "Balances") {
        SetBalancesFields(fields, choices);
    } else {
        fields.ReportKey = "Calendar";
        SetCalendarFields(fields, choices);
        // Who may see others' entries sees the company's once a day, on one calendar.
        const bool viewsOthers = (userRights & (RightViewDept | RightViewAll)) != 0;
        fields.GlobalsOncePerDay = viewsOthers;
        // Replaces the true set at the top. Either right alone is enough: such a user gets globals
        // once a day and no new page, a user with neither gets the reverse.
        fields.NewPage = !viewsOthers;
    }
    fields.UseReasonColors = choices.UseReasonColors;
    fields.ByEmployee = true;
    return fields;
}

widgets::TFileDialogOptions SaveAsDialogOptions() {
    return {.OpenDialog = false,
            .Title = "Save Report As",
            .DefaultExt = "pdf",
            .Filter =
                "Adobe Acrobat (*.pdf)|*.pdf|Rich Text Format (*.rtf)|*.rtf|HTML Files (One per "
                "page)|*.html;*.htm|Plain Text (*.txt)|*.txt",
            .FilterIndex = 1,
            .OverwritePrompt = true};
}

// The index counts from 1 in the order of the Filter text in SaveAsDialogOptions, so both must
// change together. An index such as 0 or 5 gives no kind, which the caller has to handle.
std::optional<TReportFileKind> FileKindOfFilter(int32_t filterIndex) {
    switch (filterIndex) {
        case 1:
            return TReportFileKind::PDF;
        case 2:
            return TReportFileKind::RTF;
        case 3:
            return TReportFileKind::HTML;
        case 4:
            return TReportFileKind::TXT;
        default:
            return std::nullopt;
    }
}

// The host must have its fields, selection and printer before a Run call. It is destroyed before
// the hourglass and before the selection parameter, also when a report throws.
void RunChoices(QWidget* owner, const TReportHostServices& services, TReportFields fields,
                TSelectedIDs selection, const TReportRun& run) {
    const TScopedHourglass hourglass;
    TReportHost host(owner, services);
    host.Fields = std::move(fields);
    host.SetSelectedIDs(selection);
    host.SelectPrinter(PrinterName);
    switch (run.Destination) {
        case TReportDestination::Preview:
            host.RunPreview();
            break;
        case TReportDestination::Print:
            host.RunPrint();
            break;
        case TReportDestination::File:
            host.RunToFile(run.FileKind, run.FileName);
            break;
    }
}

}  // namespace holvane
