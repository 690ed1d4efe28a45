/*
 * Walks the reason table, or the twin for deleted reasons, in name order and hands each row to a
 * callback that collects keys or adds a name and key to a list sink. The callers differ only in
 * the rows they let through. They share the registry's table components, so a walk moves the
 * cursor and index that other code uses too, and the report list loads its records only after its
 * walk has ended.
 */
#include "app/records/benefits/reason_lists.h"

#include <functional>

#include "app/records/base/item_sinks.h"
#include "app/records/data/table_registry.h"
#include "app/records/table_state_guards.h"
#include "engine/components/table_component.h"
#include "platform/dataset/fields/field.h"

namespace holvane {

namespace {

constexpr const char* kNameIndex = "ReasonName";

// Visits the rows of a reason table or its twin in name order; the
// table's index is given back after.
void ForEachByName(zeltra::TZELTRATable& reasons, const std::function<void(zeltra::TZELTRATable&)>& visit) {
    // Declared before the index changes, so the earlier view comes back even when a visit throws.
    TTableViewGuard view(reasons);
    reasons.SetIndexName(kNameIndex);
    reasons.Refresh();
    for (reasons.First(); !reasons.Eof(); reasons.Next()) visit(reasons);
}

void AddReason(IListSink& list, const zeltra::TZELTRATable& row) {
    list.Add(row.FieldByName("Reason").AsString(), row.FieldByName("ReasonID").AsInteger());
}

zeltra::TZELTRATable& LiveReasons() {
    return *FindTableComponent("tblReasons");
}

}  // namespace

bool TReasonListClass::Load() {
    Clear();
    // The keys first: each load moves the table to its primary index.
    ForEachByName(LiveReasons(), [&](zeltra::TZELTRATable& row) {
        auto reason = std::make_unique<TReasonRecClass>();
        reason->ReasonID = row.FieldByName("ReasonID").AsInteger();
        items_.push_back(std::move(reason));
    });
    // A reason that vanished since the walk makes its Load raise ERecNotFoundError, which passes
    // to the caller with the later items still unloaded.
    for (const auto& reason : items_) reason->Load();
    return true;
}

void FillReasonList(IListSink& list, bool addNewEntry, bool activeOnly, int32_t keepReasonID) {
    list.Clear();
    if (addNewEntry && list.IsComboBox()) list.Add("<New Time Off Reason>", 0);
    ForEachByName(LiveReasons(), [&](zeltra::TZELTRATable& row) {
        // With activeOnly and keepReasonID 7, an inactive reason 7 is listed and an inactive
        // reason 8 is not.
        if (!activeOnly || row.FieldByName("ActiveFlag").AsBoolean() ||
            row.FieldByName("ReasonID").AsInteger() == keepReasonID)
            AddReason(list, row);
    });
}

void FillPolicyReasonList(IListSink& list, bool policyOnly) {
    list.Clear();
    ForEachByName(LiveReasons(), [&](zeltra::TZELTRATable& row) {
        if (!policyOnly || row.FieldByName("PolicyFlag").AsBoolean()) AddReason(list, row);
    });
}

void FillDeletedReasonList(IListSink& list) {
    list.Clear();
    ForEachByName(*FindTableComponent("tblReasonsDelete"),
                  [&](zeltra::TZELTRATable& row) { AddReason(list, row); });
}

}  // namespace holvane
