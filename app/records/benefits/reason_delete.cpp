// A reason's deletion takes everything that hangs on it into the twins under
// "R" + ReasonID: its policies (with their bands and the employees' policies
// of them), its accrual starts and its entries, global entries and opt-outs
// included; its restore brings exactly those back. The deletion needs the
// Reason table to itself, so the day list's query, which reads it, is put
// out of use meanwhile.
#include <optional>

#include "app/records/data/main_data_module.h"
#include "app/records/benefits/reason_cascades.h"
#include "app/records/benefits/reason_record.h"
#include "app/records/record_errors.h"
#include "app/records/base/scratch_query.h"
#include "app/records/table_state_guards.h"
#include "app/records/user_notices.h"
#include "engine/components/query_component.h"
#include "engine/components/table_component.h"
#include "engine/foundation/core/engine_error.h"
#include "platform/dataset/fields/field.h"

namespace holvane {

namespace {

// The day list's query closed and unprepared for the scope, prepared and
// opened again however the scope ends.
class TDayViewOutOfUse {
public:
    TDayViewOutOfUse() : dayView_(HolvaneDataMod != nullptr ? HolvaneDataMod->Query("qryDayView") : nullptr) {
        if (dayView_ == nullptr) return;
        dayView_->Close();
        if (dayView_->Prepared()) dayView_->UnPrepare();
    }
    ~TDayViewOutOfUse() {
        if (dayView_ == nullptr) return;
        try {
            dayView_->Prepare();
            dayView_->Open();
        } catch (const std::exception&) {
            // The day list opens it again with its own parameters.
        }
    }
    TDayViewOutOfUse(const TDayViewOutOfUse&) = delete;
    TDayViewOutOfUse& operator=(const TDayViewOutOfUse&) = delete;

private:
    zeltra::TZELTRAQuery* dayView_;
};

bool DeleteDependants(zeltra::TZELTRATable& sameDatabaseAs, int32_t reasonID, const std::string& user) {
    const TCascadeTag tag{TCascadeKind::Reason, reasonID};
    const std::string key = SqlInteger(reasonID);
    TScratchQuery query(sameDatabaseAs);
    if (!DeleteTaggedPolicies(query.Open("Select PolicyID from BenefitPolicy where ReasonID = " + key), tag,
                              user))
        return false;
    if (!DeleteTaggedAccrualStarts(query.Open("Select EmpID from EmpAccrual where ReasonID = " + key), tag,
                                   user))
        return false;
    return DeleteTaggedEntries(query.Open("Select EmpID, WeekDate from Holvane where ReasonID = " + key), tag,
                               user);
}

bool RestoreDependants(int32_t reasonID, const std::string& user) {
    const TCascadeTag tag{TCascadeKind::Reason, reasonID};
    return RestoreTaggedPolicies(tag, user) && RestoreTaggedAccrualStarts(tag, user) &&
           RestoreTaggedEntries(tag, user);
}

}  // namespace

bool TReasonRecClass::Delete(const std::string& user) {
    zeltra::TZELTRATable& live = *LiveTable();
    const TDayViewOutOfUse dayView;
    std::optional<TExclusiveUse> exclusive;
    try {
        exclusive.emplace(live);
    } catch (const zeltra::EZELTRAEngineError&) {
        ShowNotice(
            "Record delete needs exclusive access",
            "Other users are currently working in Holvane.  You must have exclusive access to Holvane to "
            "delete a Reason entry.\r\rPlease check with the other users and try again later.",
            TNoticeKind::Warning);
        return false;
    }
    if (!FindLiveRow())
        throw ERecDeleteFailedError("Could not locate " + RecordDesc() + " record for ReasonID " +
                                    std::to_string(ReasonID) + ".");
    TCascade cascade;
    cascade.Name = [&live] { return live.FieldByName("Reason").AsString(); };
    cascade.Children = [&] { return DeleteDependants(live, ReasonID, user); };
    if (!DeleteWithCascade(user, cascade)) return false;
    Clear();
    ReasonID = 0;
    return true;
}

bool TReasonRecClass::Restore(const std::string& user) {
    zeltra::TZELTRATable& twin = *TwinTable();
    if (!FindTwinRow())
        throw ERecRestoreFailedError("Could not locate " + RecordDesc() + " record for ReasonID " +
                                     std::to_string(ReasonID) + ".");
    TCascade cascade;
    cascade.Name = [&twin] { return twin.FieldByName("Reason").AsString(); };
    cascade.Children = [&] { return RestoreDependants(ReasonID, user); };
    if (!RestoreWithCascade(user, cascade)) return false;
    Clear();
    ReasonID = 0;
    twin.Refresh();
    return true;
}

}  // namespace holvane
