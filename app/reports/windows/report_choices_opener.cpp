/*
 * Opens one of two report choice dialogs, picked by the user's rights, and keeps it up modally
 * until it is closed. The compact dialog is also given the employee currently shown in the owner.
 */
#include "app/reports/windows/report_choices_opener.h"

#include "app/reports/windows/selection_dialog.h"
#include "app/reports/windows/work_select_dialog.h"
#include "app/ui/application_globals.h"
#include "app/ui/controls/bt_combo.h"
#include "app/ui/user_rights.h"
#include "platform/desktop/engine_text.h"
#include "platform/widgets/modal_dialogs.h"

namespace holvane {

namespace {

// The employee the owner's employee selector shows.
void TakeShownEmployee(QWidget& owner, TfrmWorkSelect& dialog) {
    const auto* employees = owner.findChild<const TBTComboBox*>(QStringLiteral("cboEmpBox"));
    // With no such combo below the owner, or nothing selected in it (index -1), the dialog keeps
    // its own initial employee.
    if (employees == nullptr || employees->currentIndex() < 0) return;
    dialog.EmpID = employees->GetItemData(employees->currentIndex());
    dialog.EmpText = desktop::ToEngineText(employees->currentText());
}

}  // namespace

TReportChoicesOpener ReportChoicesOpener(TReportHostServices services) {
    // The closure keeps its own services and hands each dialog a copy, so the same opener can be
    // run again and again.
    return [services = std::move(services)](QWidget& owner, const std::string& reportKey,
                                            const QString& caption, int helpContext) {
        std::unique_ptr<TReportChoicesDialog> dialog;
        if ((UserRights & (RightViewDept | RightViewAll)) != 0) {
            dialog = std::make_unique<TfrmSelection>(services, &owner);
        } else {
            auto work = std::make_unique<TfrmWorkSelect>(services, &owner);
            TakeShownEmployee(owner, *work);
            dialog = std::move(work);
        }
        // SetReportKey arranges the controls, so it must run before the dialog is shown.
        dialog->setWindowTitle(caption);
        dialog->SetHelpContext(helpContext);
        dialog->SetReportKey(reportKey);
        widgets::ExecModal(*dialog);
    };
}

}  // namespace holvane
