/*
 * Reads benefit policies by three routes: a filtered walk of the live table for a reason's
 * default, a joined query for the full list, and a filtered walk of the deleted twin. Both list
 * routines empty the sink before adding to it.
 */
#include "app/records/benefits/benefit_policy_lists.h"

#include "app/records/base/item_sinks.h"
#include "app/records/benefits/reason_lookup.h"
#include "app/records/base/scratch_query.h"
#include "app/records/base/statement_text.h"
#include "app/records/data/table_registry.h"
#include "app/records/table_state_guards.h"
#include "engine/components/query_component.h"
#include "engine/components/table_component.h"
#include "platform/dataset/fields/field.h"

namespace holvane {

int32_t GetDefaultPolicyID(int32_t reasonID) {
    zeltra::TZELTRATable& policies = *FindTableComponent("tblBenefit");
    TTableViewGuard view(policies);
    policies.SetIndexName("");
    ApplyFilter(policies, FilterColumnEquals("ReasonID", reasonID));
    int32_t found = 0;
    // The walk does not stop at the first match, so with policies 3 and 8 both marked default the
    // answer is 8.
    for (policies.First(); !policies.Eof(); policies.Next())
        if (policies.FieldByName("DefaultPolicy").AsBoolean())
            found = policies.FieldByName("PolicyID").AsInteger();
    return found;
}

void FillPolicyList(IListSink& list) {
    list.Clear();
    TScratchQuery query(*FindTableComponent("tblBenefit"));
    // The join drops a policy whose ReasonID has no row in Reason.
    zeltra::TZELTRAQuery& rows = query.Open(
        "select Reason, PolicyName, PolicyID  from Reason R,       BenefitPolicy B  where B.ReasonID = "
        "R.ReasonID  order by Reason, PolicyName");
    for (rows.First(); !rows.Eof(); rows.Next())
        list.Add(rows.FieldByName("Reason").AsString() + " - " + rows.FieldByName("PolicyName").AsString(),
                 rows.FieldByName("PolicyID").AsInteger());
}

void FillDeletedPolicyList(IListSink& list) {
    zeltra::TZELTRATable& twin = *FindTableComponent("tblBenefitDelete");
    // Policies that carry a cascade tag stay out of the list; only those with a null DeletedBy
    // pass.
    ApplyFilter(twin, FilterDeletedByUser());
    twin.SetIndexName("PolicyName");
    twin.Refresh();
    list.Clear();
    for (twin.First(); !twin.Eof(); twin.Next()) {
        // The name is looked up for each row, and a policy whose reason is gone is skipped, as it
        // could not be labelled.
        const std::optional<TReasonLook> reason = FindReason(twin.FieldByName("ReasonID").AsInteger());
        if (!reason) continue;
        list.Add(reason->Name + " - " + twin.FieldByName("PolicyName").AsString(),
                 twin.FieldByName("PolicyID").AsInteger());
    }
}

}  // namespace holvane
