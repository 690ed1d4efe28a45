#include "app/records/table_state_guards.h"

#include "engine/components/table_component.h"

namespace holvane {

TTableViewGuard::TTableViewGuard(zeltra::TZELTRATable& table)
    : table_(table), indexName_(table.IndexName()), filter_(table.Filter()), filtered_(table.Filtered()) {}

TTableViewGuard::~TTableViewGuard() {
    try {
        if (table_.Filtered() != filtered_ || table_.Filter() != filter_) {
            table_.SetFiltered(false);
            table_.SetFilterText(filter_);
            table_.SetFiltered(filtered_);
        }
        if (table_.IndexName() != indexName_) table_.SetIndexName(indexName_);
    } catch (...) {
        // A destructor must not throw; a closed component takes the
        // settings at its next open anyway.
    }
}

void ApplyFilter(zeltra::TZELTRATable& table, const std::string& filter) {
    table.SetFiltered(false);
    table.SetFilterText(filter);
    table.SetFiltered(true);
}

TExclusiveUse::TExclusiveUse(zeltra::TZELTRATable& table) : table_(table) {
    table_.Close();
    table_.SetExclusive(true);
    try {
        table_.Open();
    } catch (...) {
        ReopenShared();
        throw;
    }
}

TExclusiveUse::~TExclusiveUse() {
    try {
        ReopenShared();
    } catch (...) {
        // Left closed: its next user gets the closed-dataset error.
    }
}

void TExclusiveUse::ReopenShared() {
    table_.Close();
    table_.SetExclusive(false);
    table_.Open();
}

TPendingChangeGuard::~TPendingChangeGuard() {
    try {
        if (table_.State() == dataset::TDataSetState::dsInsert ||
            table_.State() == dataset::TDataSetState::dsEdit)
            table_.Cancel();
    } catch (...) {
        // A destructor must not throw; cancelling only drops the buffer.
    }
}

}  // namespace holvane
