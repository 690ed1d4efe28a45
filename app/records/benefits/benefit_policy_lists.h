#pragma once
// What the accrual computation, the report choice dialog and the undelete
// window read of the benefit policies.
#include <cstdint>

namespace holvane {

class IListSink;

// The reason's default policy: the last in key order marked default; 0
// when none is.
int32_t GetDefaultPolicyID(int32_t reasonID);
// Every policy as "<reason> - <policy>", by reason and name, each with its key.
void FillPolicyList(IListSink& list);
// The policies the user deleted in this run whose reason still exists, with
// their keys, by reason key and name. The twin keeps the filter and the
// index, as every other user of it sets its own.
void FillDeletedPolicyList(IListSink& list);

}  // namespace holvane
