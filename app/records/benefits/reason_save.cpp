/*
 * Writes a modified reason to its live row, appended or edited, and runs the benefit switch
 * between posting and committing when the stored policy flag differs. Guards set up at the start
 * clean up on the early returns and exceptions. Duplicates leave as typed exceptions after a
 * rollback, while other engine errors are shown and answered with False.
 */
#include <string_view>

#include "app/records/base/key_allocation.h"
#include "app/records/benefits/reason_errors.h"
#include "app/records/benefits/reason_record.h"
#include "app/records/table_state_guards.h"
#include "app/records/base/transaction_guard.h"
#include "app/records/user_notices.h"
#include "engine/components/at_scope_end.h"
#include "engine/components/table_component.h"
#include "engine/foundation/core/engine_error.h"
#include "engine/foundation/core/error_codes.h"
#include "platform/dataset/fields/field.h"

namespace holvane {

namespace {

// Has no closing quote, so it also matches index names that merely begin with ReasonCode.
constexpr std::string_view kCodeIndex = "index 'ReasonCode";

}  // namespace

bool TReasonRecClass::Save(const std::string& user) {
    if (!Modified()) return true;
    zeltra::TZELTRATable& live = *LiveTable();
    // The guards end in reverse order: cursor, pending change, table view, and the transaction
    // last.
    TTransactionGuard transactions(live.Database(), nullptr);
    TTableViewGuard view(live);
    TPendingChangeGuard pending(live);
    const zeltra::TAtScopeEnd normalCursor([] { RecordsUi().SetBusyCursor(false); });
    if (ReasonID == 0) {
        live.Append();
        live.FieldByName("ReasonID").SetAsInteger(GetNextID("Reason"));
    } else if (FindLiveRow()) {
        if (!TSQLRecClass::Save(user)) return false;
        live.Edit();
    } else {
        if (!AskYesNo(
                RecordDesc() + " is missing",
                "The Time Off Reason record no longer exists in the database.  Do you want to re-add the "
                "Reason?"))
            return false;
        live.Append();
        // The old key is used again, so rows that still name this ReasonID find their reason.
        live.FieldByName("ReasonID").SetAsInteger(ReasonID);
        RecordsUi().SetBusyCursor(true);
    }
    live.FieldByName("ReasonCode").SetAsString(ReasonCode);
    live.FieldByName("Reason").SetAsString(Reason);
    live.FieldByName("ActiveFlag").SetAsBoolean(ActiveFlag);
    live.FieldByName("PaidFlag").SetAsBoolean(PaidFlag);
    live.FieldByName("OvertimeFlag").SetAsBoolean(OvertimeFlag);
    // An appended row's flag counts as off.
    const bool oldPolicyFlag = live.FieldByName("PolicyFlag").AsBoolean();
    live.FieldByName("PolicyFlag").SetAsBoolean(PolicyFlag());
    live.FieldByName("DisplayColor").SetAsInteger(DisplayColor);
    live.FieldByName("LockedBy").Clear();
    try {
        live.Post();
        // Taken over only after Post, so a refused post leaves a new reason at 0 and the next save
        // appends again.
        ReasonID = live.FieldByName("ReasonID").AsInteger();
        // Stored off and now on runs the switch, while on and on skips it. A False leaves before
        // Commit.
        if (oldPolicyFlag != PolicyFlag() && !ApplyPolicyFlag(user)) return false;
        transactions.Commit();
    } catch (const zeltra::EZELTRAEngineError& error) {
        // Tested before the general key violation, which would otherwise report a duplicate code
        // as a duplicate description.
        if (std::string_view(error.what()).find(kCodeIndex) != std::string_view::npos) {
            transactions.Rollback();
            throw EDupReasonCodeError("This Reason Code has already been used.  Please try another one.");
        }
        if (error.ErrorCode == zeltra::ZELTRA_KEYVIOL) {
            transactions.Rollback();
            throw EDupReasonDescError(
                "This Reason Description has already been used.  Please try another one.");
        }
        ShowRecordWarning(" save error", "The following error occurred saving the " + RecordDesc() +
                                             " record: \r\r" + EngineErrorText(error) + ".");
        return false;
    }
    // Reached only after the commit, so a failed save can be tried again without being skipped as
    // unmodified.
    SetModified(false);
    return true;
}

}  // namespace holvane
