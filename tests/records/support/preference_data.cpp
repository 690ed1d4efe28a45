/*
 * Builds the places a preference can be stored in and lets a test read and fill them without going
 * through the store under test. Settings are reached by scope and section, Prefer rows through a
 * table opened anew for each call, apart from the live tblPreferences component. The helpers need
 * the redirected folders and the connection that SetUp makes.
 */
#include "records/support/preference_data.h"

#include "app/records/data/database_schema.h"
#include "app/records/data/sample_data.h"
#include "app/ui/application_globals.h"
#include "engine/components/table_component.h"
#include "platform/dataset/fields/field.h"
#include "platform/desktop/program_settings.h"
#include "platform/desktop/settings_store.h"

namespace holvane::recordstest {

namespace {

desktop::TSettingsKey SectionKey(desktop::TSettingsScope scope, std::string_view section) {
    return desktop::TSettingsKey(scope, std::string(desktop::kProgramKey) + "\\" + std::string(section));
}

std::string Text(const dataset::TField& field) {
    return field.IsNull() ? "" : field.AsString();
}

}  // namespace

void MakeEmptyFolder(const std::string& folder) {
    // CreateSharedTables gets only the names of session and database, so the connection that ties
    // them to the folder must exist first. It ends with this function, before SetUp opens its own.
    FixtureConnection connection(folder);
    CreateSharedTables(kFixtureSession, kFixtureDatabase);
}

void PreferenceStoreTest::SetUp() {
    // Both scopes must be redirected before any setting is touched, or a test would read and write
    // the settings of whoever runs it.
    environment_.Set("XDG_CONFIG_HOME", settings_ / "user");
    environment_.Set("XDG_CONFIG_DIRS", settings_ / "machine");
    MakeEmptyFolder(data_.Path());
    connection_ = std::make_unique<FixtureConnection>(data_.Path());
    // The component belongs to the connection, so this pointer is good only as long as connection_
    // lives.
    preferences_ = &connection_->LiveComponent("tblPreferences");
    CurrentUser = "ann";
}

void PreferenceStoreTest::TearDown() {
    connection_.reset();
    CurrentUser.clear();
}

std::string PreferenceStoreTest::UserSetting(std::string_view section, std::string_view name) const {
    return SectionKey(desktop::TSettingsScope::CurrentUser, section).ReadString(name);
}

void PreferenceStoreTest::PutSetting(bool machine, std::string_view section, std::string_view name,
                                     std::string_view value) {
    SectionKey(machine ? desktop::TSettingsScope::LocalMachine : desktop::TSettingsScope::CurrentUser,
               section)
        .WriteString(name, value);
}

std::string PreferenceStoreTest::PreferRow(const std::string& name) const {
    auto table = connection_->OpenTable("Prefer");
    // "none" tells a missing row from one whose two fields are null, which reads "|".
    if (!table->FindKey({dataset::Variant(name)})) return "none";
    return Text(table->FieldByName("PreferValue")) + "|" + Text(table->FieldByName(kLockedByField));
}

void PreferenceStoreTest::PutPreferRow(const std::string& name, const std::string& value,
                                       const std::string& lockedBy) {
    auto table = connection_->OpenTable("Prefer");
    table->Append();
    table->FieldByName("PreferID").SetAsString(name);
    // An empty argument leaves its field unset, so the row holds null there.
    if (!value.empty()) table->FieldByName("PreferValue").SetAsString(value);
    if (!lockedBy.empty()) table->FieldByName(kLockedByField).SetAsString(lockedBy);
    table->Post();
}

int PreferenceStoreTest::PreferRows() const {
    return connection_->OpenTable("Prefer")->RecordCount();
}

}  // namespace holvane::recordstest
