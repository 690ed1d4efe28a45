/*
 * Turns a reason's key into its name and colour through a temporary record, answering a missing
 * row with an empty optional or a placeholder.
 */
#include "app/records/benefits/reason_lookup.h"

#include "app/records/benefits/reason_record.h"
#include "app/records/record_errors.h"
#include "app/records/data/table_registry.h"
#include "engine/components/table_component.h"

namespace holvane {

std::optional<TReasonLook> FindReason(int32_t reasonID) {
    FindTableComponent("tblReasons")->Refresh();
    TReasonRecClass reason;
    reason.ReasonID = reasonID;
    try {
        // Load returns at once for key 0, which therefore gives an empty name, not nullopt.
        reason.Load();
        return TReasonLook{reason.Reason, reason.DisplayColor};
    } catch (const ERecNotFoundError&) {
        return std::nullopt;
    }
}

TReasonLook LookUpReason(int32_t reasonID) {
    return FindReason(reasonID).value_or(TReasonLook{kReasonNotFound, TReasonRecClass::kWindowTextColor});
}

}  // namespace holvane
