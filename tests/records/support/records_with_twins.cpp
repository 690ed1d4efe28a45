/*
 * Opens every shared table of a seeded folder as a live component, with the deleted-record module
 * on the same folder, and reads or writes rows directly. SetUp seeds the folder first because both
 * sides open on it, and names the current user that the records read. Tests then reach rows by
 * component name or through a twin, and the helpers that change a filter or an index do so under a
 * TTableViewGuard.
 */
#include "records/support/records_with_twins.h"

#include "app/records/data/database_schema.h"
#include "app/records/data/table_registry.h"
#include "app/records/table_state_guards.h"
#include "app/ui/application_globals.h"
#include "engine/components/table_component.h"
#include "platform/dataset/fields/field.h"

namespace holvane::recordstest {

void RecordsWithTwinsTest::SetUp() {
    SharedDataTest::SetUp();
    for (const TTableSchema& schema : SharedTables()) data_->LiveComponent(schema.Component);
    deleted_ = std::make_unique<TDeletedDataMod>(folder_.Path());
    CurrentUser = kRecordUser;
    ASSERT_EQ(notices_.TakeInstructions(), "");
}

void RecordsWithTwinsTest::TearDown() {
    // The twins go while the folder connection of the base class still stands; the reverse of
    // SetUp.
    deleted_.reset();
    SharedDataTest::TearDown();
    CurrentUser.clear();
}

zeltra::TZELTRATable& RecordsWithTwinsTest::Live(const std::string& component) {
    return *FindTableComponent(component);
}

void RecordsWithTwinsTest::Append(const std::string& component, const std::vector<TSampleRow>& rows) {
    zeltra::TZELTRATable& table = Live(component);
    // The rows are written by table name through the session, past this component, so it needs the
    // Refresh to show them.
    AppendRows(kFixtureSession, kFixtureDatabase, table.TableName(), rows);
    table.Refresh();
}

std::vector<std::string> RecordsWithTwinsTest::Rows(zeltra::TZELTRATable& table, const std::string& filter,
                                                    const std::vector<std::string>& fields) {
    TTableViewGuard view(table);
    // The filter is off while its text changes and comes back on only for a non-empty text, so ""
    // lists every row.
    table.SetFiltered(false);
    table.SetFilterText(filter);
    table.SetFiltered(!filter.empty());
    table.Refresh();
    std::vector<std::string> rows;
    for (table.First(); !table.Eof(); table.Next()) {
        std::string row;
        for (const std::string& field : fields) {
            const dataset::TField& value = table.FieldByName(field);
            row += (row.empty() ? "" : "|") + (value.IsNull() ? std::string() : value.AsString());
        }
        rows.push_back(row);
    }
    return rows;
}

void RecordsWithTwinsTest::WriteField(const std::string& component, const std::vector<dataset::Variant>& key,
                                      const std::string& field, const dataset::Variant& value) {
    zeltra::TZELTRATable& table = Live(component);
    TTableViewGuard view(table);
    table.SetIndexName("");
    // A missing row ends only this helper, before Edit; the calling test runs on with the failure
    // recorded.
    ASSERT_TRUE(table.FindKey(key));
    table.Edit();
    table.FieldByName(field).SetAsVariant(value);
    table.Post();
}

std::string RecordsWithTwinsTest::ValueAt(zeltra::TZELTRATable& table,
                                          const std::vector<dataset::Variant>& key,
                                          const std::string& field) {
    TTableViewGuard view(table);
    table.SetIndexName("");
    table.Refresh();
    if (!table.FindKey(key)) return "<none>";
    const dataset::TField& value = table.FieldByName(field);
    return value.IsNull() ? "" : value.AsString();
}

}  // namespace holvane::recordstest
