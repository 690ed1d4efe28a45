/*
 * Brings one shared table up to the current structure, adding missing indexes or a missing field
 * and widening the employee name fields. FixTable picks the steps by table name and runs them on
 * one TTableFix. Each step reads the table's definitions afresh, compares, and restructures only
 * when something differs, so a table already up to date is left alone and counts 0.
 */
#include "app/records/data/table_fix.h"

#include <string_view>

#include "app/records/data/database_schema.h"
#include "app/records/record_messages.h"
#include "app/records/user_notices.h"
#include "engine/components/table_component.h"
#include "engine/components/table_settings.h"
#include "engine/foundation/core/engine_error.h"

namespace holvane {

namespace {

constexpr int32_t kRateIncreaseFieldNo = 8;

// A component's "not found" error is the signal that something is missing;
// an engine error in the lookup is not.
template <typename Lookup>
bool Missing(Lookup&& lookup) {
    // The engine error has to be caught first. If it reached the second handler, a failed lookup
    // would pass for a missing definition and set off a restructuring.
    try {
        lookup();
        return false;
    } catch (const zeltra::EZELTRAEngineError&) {
        throw;
    } catch (const rtl::EDatabaseError&) {
        return true;
    }
}

// Needs the name of a known shared table, since AddIndexWhenMissing reads through schema_
// unchecked; FixTable makes sure of that beforehand.
class TTableFix {
public:
    TTableFix(const std::string& sessionName, const std::string& databaseName, const std::string& tableName)
        : schema_(FindSharedTable(tableName)) {
        table_.SetSessionName(sessionName);
        table_.SetDatabaseName(databaseName);
        table_.SetTableName(tableName);
        table_.SetExclusive(true);
    }

    int32_t Restructurings() const { return restructurings_; }

    // The table's own definitions, both, so that a restructuring keeps them.
    void ReadDefinitions() {
        table_.FieldDefs().Update();
        table_.IndexDefs().Update();
    }

    void Restructure() {
        zeltra::TTableSettings settings;
        settings.LastAutoIncValue = -1;  // the table's own
        table_.AlterTable(settings);
        // Reached only when AlterTable returns, so a restructuring that throws is not counted.
        ++restructurings_;
    }

    // The schema's index of that name, added when the table lacks it.
    void AddIndexWhenMissing(std::string_view name) {
        // Read again for each index, so that the list includes what the step before has just
        // added.
        ReadDefinitions();
        if (!Missing([&] { table_.IndexDefs().Find(name); })) return;
        // A name the schema does not have matches nothing here, and the table stays as it is.
        for (const TIndexSchema& index : schema_->Indexes) {
            if (index.Name != name) continue;
            table_.IndexDefs().Add(index.Name, index.Fields, index.Options);
            Restructure();
        }
    }

    void AddRateIncreaseWhenMissing() {
        ReadDefinitions();
        if (!Missing([&] { table_.FieldDefs().Find("RateIncrease"); })) return;
        table_.FieldDefs().AddWithNumber(kRateIncreaseFieldNo, "RateIncrease", dataset::ftString, 1, false);
        Restructure();
    }

    void WidenEmployeeNames() {
        ReadDefinitions();
        zeltra::TZELTRAFieldDef* lastName = nullptr;
        zeltra::TZELTRAFieldDef* firstName = nullptr;
        // The lookups also keep the definitions they find, for resizing below. When either field
        // is missing, the user is told and only the widening is skipped; FixTable still goes on to
        // the indexes.
        if (Missing([&] { lastName = &table_.FieldDefs().Find("LastName"); }) ||
            Missing([&] { firstName = &table_.FieldDefs().Find("FirstName"); })) {
            ShowNotice("", std::string(msg::kEmployeeNamesFix), TNoticeKind::Plain);
            return;
        }
        // The size of LastName alone decides whether the table counts as widened. Otherwise both
        // sizes are set first, so that one restructuring covers them.
        if (lastName->Size() == 30) return;
        lastName->SetSize(30);
        firstName->SetSize(20);
        Restructure();
    }

private:
    const TTableSchema* schema_;
    zeltra::TZELTRATable table_{nullptr};
    int32_t restructurings_ = 0;
};

}  // namespace

// Returns the number of restructurings: a BenefitPolicy table lacking both RateIncrease and its
// index gives 2. Names outside the schema, and shared tables without a branch below, give 0.
int32_t FixTable(const std::string& sessionName, const std::string& databaseName,
                 const std::string& tableName) {
    if (FindSharedTable(tableName) == nullptr) return 0;
    TTableFix fix(sessionName, databaseName, tableName);
    if (tableName == "BenefitPolicy") {
        fix.AddRateIncreaseWhenMissing();
        fix.AddIndexWhenMissing("PolicyName");
    } else if (tableName == "Dept") {
        fix.AddIndexWhenMissing("DeptName");
    } else if (tableName == "Employee") {
        fix.WidenEmployeeNames();
        fix.AddIndexWhenMissing("EmpName");
        fix.AddIndexWhenMissing("EmpCode");
    } else if (tableName == "Field") {
        fix.AddIndexWhenMissing("FieldName");
    } else if (tableName == "Reason") {
        fix.AddIndexWhenMissing("ReasonName");
        fix.AddIndexWhenMissing("ReasonCode");
    } else if (tableName == "Holvane") {
        fix.AddIndexWhenMissing("DateReason");
    } else if (tableName == "Users") {
        fix.AddIndexWhenMissing("UserName");
    }
    return fix.Restructurings();
}

}  // namespace holvane
