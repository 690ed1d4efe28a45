/*
 * Looks a reason up by loading its record and turns the not-found exception into an empty
 * optional; other exceptions pass on to the caller.
 */
#include "app/records/reason_names.h"

#include "app/records/reason_record.h"
#include "app/records/record_errors.h"

namespace holvane {

std::optional<std::string> ReasonNameOf(int32_t reasonID) {
    TReasonRecClass reason;
    reason.ReasonID = reasonID;
    try {
        reason.Load();
    } catch (const ERecNotFoundError&) {
        return std::nullopt;
    }
    return reason.Reason;
}

std::string ReasonNameOrMissing(int32_t reasonID) {
    return ReasonNameOf(reasonID).value_or("<Reason Not Found>");
}

}  // namespace holvane
