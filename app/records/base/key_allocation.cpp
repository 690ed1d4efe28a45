#include "app/records/base/key_allocation.h"

#include <string_view>

#include "app/records/data/table_registry.h"
#include "app/records/table_state_guards.h"
#include "engine/components/table_component.h"
#include "engine/foundation/core/engine_error.h"
#include "engine/foundation/core/error_codes.h"
#include "platform/dataset/fields/field.h"

namespace holvane {

namespace {

constexpr TKeySeries kSeries[] = {
    {"Benefit", "BenefitPolicy", "PolicyID"}, {"Depts", "Dept", "DeptID"},      {"Emps", "Employee", "EmpID"},
    {"Fields", "Field", "FieldID"},           {"Reason", "Reason", "ReasonID"}, {"Users", "Users", "UserID"},
};

const TKeySeries& SeriesOf(const std::string& name) {
    for (const TKeySeries& series : kSeries)
        if (series.Name == name) return series;
    return kSeries[5];
}

zeltra::TZELTRATable& NextIDTable() {
    return *FindTableComponent("tblNextID");
}

// Puts the table into edit on the series' row, its record lock taken and the
// row as it is now, or into append when there is no row; True for an edit. A
// row another program changed between the search and the lock is found again.
bool PositionForChange(zeltra::TZELTRATable& table, const std::string& series) {
    for (;;) {
        if (!table.FindKey({dataset::Variant(series)})) {
            table.Append();
            return false;
        }
        try {
            table.Edit();
            return true;
        } catch (const zeltra::EZELTRAEngineError& error) {
            if (error.ErrorCode != zeltra::ZELTRA_KEYORRECDELETED) throw;
        }
    }
}

}  // namespace

std::span<const TKeySeries> KeySeries() {
    return kSeries;
}

int32_t GetMaxID(const std::string& series) {
    // The key field is the whole primary key, so its largest value is the
    // last row in primary-index order.
    const TKeySeries& found = SeriesOf(series);
    const zeltra::TZELTRATable& nextID = NextIDTable();
    zeltra::TZELTRATable table(nullptr);
    table.SetSessionName(nextID.SessionName());
    table.SetDatabaseName(nextID.DatabaseName());
    table.SetTableName(std::string(found.Table));
    table.Open();
    table.Last();
    const dataset::TField& key = table.FieldByName(found.KeyField);
    const int32_t max = table.Eof() && table.Bof() ? 0 : (key.IsNull() ? 0 : key.AsInteger());
    table.Close();
    return max;
}

int32_t GetNextID(const std::string& series) {
    zeltra::TZELTRATable& table = NextIDTable();
    TTableViewGuard view(table);
    table.SetIndexName("");
    int32_t key = 1;
    const bool found = PositionForChange(table, series);
    try {
        const int32_t max = GetMaxID(series);
        if (found) {
            key = table.FieldByName("NextID").AsInteger();
            if (max >= key) key = max + 1;
        } else {
            table.FieldByName("TableName").SetAsString(series);
            key = max <= 0 ? 1 : max + 1;
        }
        table.FieldByName("NextID").SetAsInteger(key + 1);
        table.Post();
    } catch (...) {
        table.Cancel();
        throw;
    }
    return key;
}

}  // namespace holvane
