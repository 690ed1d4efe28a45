#pragma once
// The reasons as the windows and reports list them: every reason loaded in
// name order for the reports, and the pick lists of the windows, each item
// carrying its reason's key.
#include <cstdint>
#include <memory>
#include <vector>

#include "app/records/benefits/reason_record.h"

namespace holvane {

class IListSink;

class TReasonListClass {
public:
    // Empty; Load fills it.
    TReasonListClass() = default;

    void Clear() { items_.clear(); }
    // Every reason in name order, each loaded. Always True.
    bool Load();
    int32_t Count() const { return static_cast<int32_t>(items_.size()); }
    TReasonRecClass& GetItem(int32_t index) { return *items_.at(static_cast<std::size_t>(index)); }

private:
    std::vector<std::unique_ptr<TReasonRecClass>> items_;
};

// The reasons by name; with ActiveOnly only the active ones and the one
// whose key is KeepReasonID. A combo box asked for AddNewEntry starts with
// "<New Time Off Reason>" (key 0).
void FillReasonList(IListSink& list, bool addNewEntry, bool activeOnly, int32_t keepReasonID);
// The reasons by name; with PolicyOnly only those that use benefit policies.
void FillPolicyReasonList(IListSink& list, bool policyOnly);
// The reasons deleted in this run, by name. Reasons are never deleted in a
// cascade, so every row of the twin is one the user deleted.
void FillDeletedReasonList(IListSink& list);

}  // namespace holvane
