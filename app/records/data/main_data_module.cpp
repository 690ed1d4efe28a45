/*
 * Owns the program's main session, database, shared tables and prepared queries, and brings them
 * up at startup. The constructor makes the components from the schema and query lists, then runs
 * the startup sequence: engine settings, folders, version check, work tables, connection, opening
 * with repair where needed, and queries. The steps share folder_ and privateFolder_, and a user's
 * answer can replace folder_ midway, so later steps read it afresh. Startup steps that give up set
 * StartupFailed. The destructor takes the components down in an order that keeps the session until
 * last.
 */
#include "app/records/data/main_data_module.h"

#include <QDir>
#include <algorithm>
#include <charconv>

#include "app/records/data/database_schema.h"
#include "app/records/data/day_view_query.h"
#include "app/records/data/left_temp_tables.h"
#include "app/records/data/main_data_queries.h"
#include "app/records/data/table_fix.h"
#include "app/records/data/table_registry.h"
#include "app/records/data/table_repair.h"
#include "app/records/record_messages.h"
#include "app/records/table_state_guards.h"
#include "app/records/user_notices.h"
#include "app/ui/application_globals.h"
#include "engine/components/database_component.h"
#include "engine/components/engine_component.h"
#include "engine/components/query_component.h"
#include "engine/components/session_component.h"
#include "engine/components/table_component.h"
#include "engine/foundation/core/engine_error.h"
#include "engine/foundation/core/error_codes.h"
#include "platform/dataset/fields/field.h"
#include "platform/desktop/program_settings.h"
#include "platform/os/file_names.h"
#include "platform/os/own_temp_folder.h"

namespace holvane {

namespace {

constexpr const char* kSessionName = "HVSession";
constexpr const char* kDatabaseName = "HolvaneDatabase";
constexpr const char* kRemoteDatabase = "Holvane 2";
constexpr const char* kMemoryDatabase = "Memory";
constexpr std::string_view kFoldersSection = "Folders";
// The extensions of the files of temporary tables, which the engine makes in
// the data folder.
constexpr const char* kDataTempExtension = ".tat";
// The engine setup and the removal of left-over files both use these constants. They must agree,
// or left-over files would no longer be recognised.
constexpr const char* kIndexTempExtension = ".tdx";
constexpr const char* kBlobTempExtension = ".tlb";

// The codes of damaged table files.
constexpr uint16_t kCorruptionCodes[] = {
    zeltra::ZELTRA_ENDOFBLOB,      zeltra::ZELTRA_HEADERCORRUPT,     zeltra::ZELTRA_FILECORRUPT,
    zeltra::ZELTRA_MEMOCORRUPT,    zeltra::ZELTRA_INDEXCORRUPT,      zeltra::ZELTRA_READERR,
    zeltra::ZELTRA_WRITEERR,       zeltra::ZELTRA_INVALIDBLOBOFFSET, zeltra::ZELTRA_INVALIDIDXDESC,
    zeltra::ZELTRA_INVALIDBLOBLEN,
};

// Decides in OpenTable between repairing the tables and the other ways of handling an engine
// error.
bool IsCorruption(uint16_t code) {
    return std::find(std::begin(kCorruptionCodes), std::end(kCorruptionCodes), code) !=
           std::end(kCorruptionCodes);
}

// A setting of the "Remote" section, or its default when none is stored.
std::string RemoteSetting(std::string_view name, std::string_view fallback) {
    // A stored empty text cannot be told from a missing one, so it gives the default as well.
    std::string value = desktop::ReadProgramSetting("Remote", name);
    return value.empty() ? std::string(fallback) : value;
}

// The remote branch's login: settings that default to the values the
// program was delivered with.
zeltra::TSessionRemoteSettings RemoteSettings() {
    zeltra::TSessionRemoteSettings remote;
    remote.Address = "127.0.0.1";
    remote.User = RemoteSetting("RemoteUser", "Holvane");
    remote.Password = RemoteSetting("RemotePassword", "vorbisk");
    remote.Encryption = true;
    remote.EncryptionPassword = RemoteSetting("RemoteEncryptionPassword", "quintorbale");
    return remote;
}

// The engine's name of a native folder.
std::string EngineFolder(const std::string& folder) {
    return os::NativeToEngineName(folder);
}

// The folder the preference names is made as it stands. This user's own in
// the temporary path, which every user of the machine shares, is made for
// him alone and used only while it is his alone.
bool MakePrivateFolder(const std::string& folder, bool ownTemporary) {
    // MakeOwnFolder takes the engine's form of the name, while QDir below takes the native one.
    if (ownTemporary) return static_cast<bool>(os::MakeOwnFolder(EngineFolder(folder)));
    return QDir().mkpath(QString::fromStdString(folder));
}

// The event passes the general dataset type. The cast holds because this handler is attached only
// to TZELTRATable components, and it must not be attached to anything else. A closed table has
// nothing to flush and is skipped.
void FlushTable(dataset::TDataSet& dataSet) {
    auto& table = static_cast<zeltra::TZELTRATable&>(dataSet);
    if (table.Active()) table.FlushBuffers();
}

}  // namespace

// The components are started before any is made. The startup checks report failure through
// StartupFailed rather than by throwing, so whoever creates the module has to look at that flag
// before using the tables.
THolvaneDataMod::THolvaneDataMod(TMainDataOptions options) : options_(std::move(options)) {
    zeltra::StartComponents();
    session_ = std::make_unique<zeltra::TZELTRASession>(nullptr);
    session_->SetName("HolvaneSession");
    session_->SetSessionName(kSessionName);
    session_->SetRemoteSettings(RemoteSettings());
    database_ = std::make_unique<zeltra::TZELTRADatabase>(nullptr);
    database_->SetName("HolvaneDB");
    database_->SetDatabaseName(kDatabaseName);
    database_->SetSessionName(kSessionName);
    database_->SetRemoteDatabase(kRemoteDatabase);
    // Tables are only described here and stay closed until OpenTables. tables_ follows the order
    // of the shared list, which is therefore the opening order too.
    for (const TTableSchema& schema : SharedTables()) {
        auto table = std::make_unique<zeltra::TZELTRATable>(nullptr);
        table->SetName(schema.Component);
        table->SetSessionName(kSessionName);
        table->SetDatabaseName(kDatabaseName);
        table->SetTableName(schema.TableName);
        // The engine commits a table's posts flushed once it knows their caller
        // flushes them: the first edit of a run would otherwise be a plain post.
        table->AfterOpen = FlushTable;
        // Flushes while the table is still open; after closing, FlushTable would find it inactive
        // and do nothing.
        table->BeforeClose = FlushTable;
        table->AfterInsert = FlushTable;
        table->AfterPost = FlushTable;
        // These two are the shared tables without a deleted-record twin. Their deletes do not
        // trigger a flush of their own.
        if (schema.Component != "tblPreferences" && schema.Component != "tblNextID")
            table->AfterDelete = FlushTable;
        // The registry only borrows the pointer. The destructor clears the entry before the table
        // is destroyed.
        RegisterTableComponent(schema.Component, table.get());
        tables_.push_back(std::move(table));
    }
    for (const TPreparedQuery& schema : MainDataQueries()) {
        auto query = std::make_unique<zeltra::TZELTRAQuery>(nullptr);
        query->SetName(schema.Name);
        query->SetSessionName(kSessionName);
        query->SetDatabaseName(kDatabaseName);
        // The component is set read-only whatever RequestLive says; the latter comes from the
        // query's own schema.
        query->SetReadOnly(true);
        query->RequestLive = schema.RequestLive;
        for (const std::string& line : schema.Lines) query->SQL().Add(line);
        queries_.push_back(std::move(query));
    }
    // Set before the startup sequence, so code that it calls can already reach the module through
    // the global. At that point the tables are still closed and the queries not prepared.
    HolvaneDataMod = this;
    DataModuleCreate();
}

THolvaneDataMod::~THolvaneDataMod() {
    // Only this instance's own entry is cleared; a global that points to another instance is left
    // alone.
    if (HolvaneDataMod == this) HolvaneDataMod = nullptr;
    // Queries are closed and unprepared first, while the tables, session and database they work
    // with still exist. Each has its own try block, so one failure does not keep the rest from
    // being released.
    for (const auto& query : queries_) {
        try {
            query->Close();
            if (query->Prepared()) query->UnPrepare();
        } catch (const std::exception&) {
            // Nothing of a query outlives the session that ends below.
        }
    }
    queries_.clear();
    for (const auto& table : tables_) {
        // Cleared before closing, so that no lookup returns a table on its way out.
        RegisterTableComponent(table->Name(), nullptr);
        try {
            table->Close();
        } catch (const std::exception&) {
            // Closing flushes; what cannot be written now is lost with the run.
        }
    }
    tables_.clear();
    // By now no table or query component is left. The session is made inactive and the database
    // closed before either object is destroyed, and the database object goes before the session
    // whose name it uses.
    session_->SetActive(false);
    database_->Close();
    database_.reset();
    session_.reset();
}

// Looks for the component name, such as "tblEmps", not the table name "Employee". The result is
// null for an unknown name and stays owned by the module.
zeltra::TZELTRATable* THolvaneDataMod::Table(const std::string& componentName) const {
    for (const auto& table : tables_)
        if (table->Name() == componentName) return table.get();
    return nullptr;
}

// Null when no query has that name. Code that dereferences the result directly relies on the name
// being in the list from MainDataQueries.
zeltra::TZELTRAQuery* THolvaneDataMod::Query(const std::string& componentName) const {
    for (const auto& query : queries_)
        if (query->Name() == componentName) return query.get();
    return nullptr;
}

// Gives the table names in component order, as MissingDataFiles needs them to form the file names.
std::vector<std::string> THolvaneDataMod::TableNames() const {
    std::vector<std::string> names;
    for (const auto& table : tables_) names.push_back(table->TableName());
    return names;
}

// Asks the application to end but does not leave the calling function, so callers must return
// right after it. With ConvertOnly set the splash is not touched, here or in DataModuleCreate.
void THolvaneDataMod::Stop() {
    if (!options_.ConvertOnly) RecordsUi().ReleaseSplash();
    StartupFailed = true;
    RecordsUi().RequestTerminate();
}

// The order of the steps is fixed by what each one needs: folders before the session, the session
// before the files are located, the database directory before the version check, and open tables
// before the queries. Each early return leaves StartupFailed set, and the steps after it are not
// run.
void THolvaneDataMod::DataModuleCreate() {
    zeltra::TZELTRAEngine& engine = *zeltra::GlobalEngine;
    using Ext = zeltra::TZELTRAEngine::TExtension;
    // The engine settings come before the session is activated and before any query is prepared.
    // Temporary tables go into the data folder itself, which is why left-over ones are looked for
    // there.
    engine.SetCreateTempTablesInDatabase(true);
    engine.SetLockFileName(kLockFileName);
    engine.FilterRecordCounts = true;
    engine.SetExtension(Ext::DataTemp, kDataTempExtension);
    engine.SetExtension(Ext::IndexTemp, kIndexTempExtension);
    engine.SetExtension(Ext::BlobTemp, kBlobTempExtension);

    // folder_ always carries its trailing separator from here on, so file names can be appended to
    // it directly. Notices strip it again where the folder is shown within a sentence.
    folder_ = WithTrailingSeparator(GetDataFolder(options_.Places));
    // True means that no folder was configured and the user's temporary one was taken, which still
    // allows the change to the data folder further down.
    const bool privateIsTemp = ChoosePrivateFolder();
    if (!MakePrivateFolder(privateFolder_, privateIsTemp)) {
        ShowNotice(std::string(msg::kTempFolderError),
                   "Unable to create the Holvane Temporary data folder " + privateFolder_ +
                       ".  Please create this folder and run Holvane again.",
                   TNoticeKind::Warning);
        Stop();
        return;
    }
    session_->SetStrictChangeDetection(false);
    session_->SetPrivateDir(EngineFolder(privateFolder_));
    session_->SetActive(true);
    if (!LocateDataFiles(folder_)) {
        Stop();
        return;
    }
    // Stored only once the files were found or the user has answered, so a folder that was given
    // up on is not remembered. LocateDataFiles may have replaced folder_, and the new one is what
    // gets stored.
    SaveDataFolder(folder_);
    TBusyCursor busy;
    if (!options_.ConvertOnly) RecordsUi().RepaintSplash();
    // With no TempDataDir stored and the data in, say, "C:/Shared/Data/" on a local disk, the
    // private folder becomes that data folder. A configured private folder is kept, and data on
    // another computer leaves the temporary folder in use.
    if (privateIsTemp && options_.Places.IsLocalDrive(folder_)) {
        privateFolder_ = folder_;
        session_->SetPrivateDir(EngineFolder(privateFolder_));
    }
    // VersionSupported reads a table file through this database, so the directory must be set
    // first.
    database_->SetDirectory(EngineFolder(folder_));
    if (!VersionSupported()) {
        ShowNotice(
            std::string(msg::kVersionError),
            "This version of the Employee Access module is designed to work with the updated Database files "
            "of version 2.8.\r\rYour current files, located in the " +
                WithoutTrailingSeparators(folder_) +
                " folder are for version 2.7.1 and older.\r\rPlease make sure your Holvane Administrator has "
                "updated your Holvane database files using the new Administrator module and then try again.",
            TNoticeKind::Error);
        StartupFailed = true;
        return;
    }
    CreateWorkTables();
    ConnectDatabase();
    // OnlyUser runs before OpenTables is entered. It opens and closes the employee table itself,
    // so that table is closed again when the loop starts.
    if (!OpenTables(OnlyUser())) {
        Stop();
        return;
    }
    // Before the queries make this copy's own temporary tables there.
    RemoveLeftTempTables(folder_, {kDataTempExtension, kIndexTempExtension, kBlobTempExtension});
    PrepareQueries();
}

void THolvaneDataMod::PrepareQueries() {
    // Each name in the prepare order must also be in MainDataQueries, because the lookup result is
    // used without a null check.
    for (const std::string& name : QueryPrepareOrder()) Query(name)->Prepare();
    // The day list depends on the stored security level, which can be read only now that the
    // preferences are open. Its statement is therefore rebuilt after the general preparation.
    RebuildDayView(EmployeeSecurityLevel());
}

// Falls back to 0 when the preferences are closed, the entry is missing or its text does not begin
// with a number. With 0 no rights bit is set, so DayViewSql gives the narrowest list: the
// employee's own entries and the global ones.
int32_t THolvaneDataMod::EmployeeSecurityLevel() {
    zeltra::TZELTRATable& preferences = *Table("tblPreferences");
    if (!preferences.Active()) return 0;
    // Placed before the index and the position change, so that the guard covers both.
    TTableViewGuard view(preferences);
    // The empty name selects the primary index on PreferID, the field FindKey has to search.
    preferences.SetIndexName("");
    if (!preferences.FindKey({dataset::Variant("EmpSecLevel")})) return 0;
    const std::string text = preferences.FieldByName("PreferValue").AsString();
    int32_t level = 0;
    // The end of the number is not checked: "12abc" gives 12. Text without a leading number, or a
    // number too large for 32 bits, leaves the 0 from above.
    std::from_chars(text.data(), text.data() + text.size(), level);
    // Keeps the low 16 bits as a signed number, so 65537 becomes 1 and 32768 becomes -32768.
    return static_cast<int16_t>(level);
}

// Replaces the whole statement, and with it the set of parameters: DeptID or EmpID exists only for
// some rights. The query is left prepared but closed, so a user has to set the parameters that fit
// the current rights before opening it.
void THolvaneDataMod::RebuildDayView(int32_t rights) {
    zeltra::TZELTRAQuery& dayView = *Query("qryDayView");
    // Closed before its text is changed, so no result of the old statement stays open.
    dayView.Close();
    dayView.SQL().Clear();
    for (const std::string& line : DayViewSql(rights)) dayView.SQL().Add(line);
    dayView.Prepare();
}

bool THolvaneDataMod::ChoosePrivateFolder() {
    privateFolder_ = desktop::ReadProgramSetting(kFoldersSection, "TempDataDir");
    if (!privateFolder_.empty()) return false;
    // The engine gives the folder in its own form of name. It is turned into a native one because
    // privateFolder_ is kept native and converted only when handed to the engine.
    privateFolder_ = WithoutTrailingSeparators(os::EngineToNativeName(os::OwnTempFolder().view()));
    return true;
}

// The user is asked only when at least one table file is missing. False means the question was
// given up, and the folder is then unchanged.
bool THolvaneDataMod::LocateDataFiles(std::string& folder) {
    return MissingDataFiles(folder, TableNames()).empty() || AskDataFolder(folder);
}

// Asks without checking the files first, so OpenTable can use it even when they all seem to be
// there. The folder is written only after an answer and gets its trailing separator back.
bool THolvaneDataMod::AskDataFolder(std::string& folder) {
    const std::vector<std::string> names = TableNames();
    // The names are captured by copy, so the check does not depend on the local list and can run
    // as often as the dialog wants to test a folder.
    const TDataFolderQuestion question{WithoutTrailingSeparators(folder), [names](const std::string& chosen) {
                                           return MissingDataFiles(chosen, names);
                                       }};
    const std::optional<std::string> chosen = RecordsUi().AskDataFolder(question);
    if (!chosen) return false;
    folder = WithTrailingSeparator(*chosen);
    return true;
}

// The version of the reason table alone stands for the whole folder.
bool THolvaneDataMod::VersionSupported() {
    try {
        return DataVersionSupported(Table("tblReasons")->GetTableVersion());
    } catch (const zeltra::EZELTRAEngineError& error) {
        // Files the engine refuses as too old are below any version it reads;
        // other failures are the opening loop's to handle.
        return error.ErrorCode != zeltra::ZELTRA_OLDVERSION;
    }
}

// Each table is made through a component that lasts for one turn of the loop. Tables that exist
// already are left as they are, together with their rows.
void THolvaneDataMod::CreateWorkTables() {
    for (const TTableSchema& schema : WorkTables()) {
        zeltra::TZELTRATable scratch(nullptr);
        scratch.SetSessionName(kSessionName);
        scratch.SetDatabaseName(kMemoryDatabase);
        scratch.SetTableName(schema.TableName);
        if (!scratch.Exists()) CreateTableFromSchema(scratch, schema);
    }
}

// Called at startup and again after a change of folder, hence the close and the new directory
// before the open. It returns no result, so its callers go on either way.
void THolvaneDataMod::ConnectDatabase() {
    try {
        database_->Close();
        database_->SetDirectory(EngineFolder(folder_));
        database_->Open();
    } catch (const zeltra::EZELTRAEngineError& error) {
        if (error.ErrorCode == zeltra::ZELTRA_REMOTEMAXCONNECT)
            ShowNotice(std::string(msg::kServerConnectionError), std::string(msg::kTooManyConnections),
                       TNoticeKind::Warning);
    }
}

// The answer decides whether OpenTable may verify and repair a table, work that must not happen
// while others use the data.
bool THolvaneDataMod::OnlyUser() {
    zeltra::TZELTRATable& employees = *Table("tblEmps");
    try {
        employees.Open();
    } catch (const zeltra::EZELTRAEngineError&) {
        // Unknown: the opening loop deals with the table; no repair on a guess.
        return false;
    }
    // Asked while the employee table is open and before it is closed again. Zero or less counts as
    // alone.
    const bool alone = options_.CountOtherUsers() <= 0;
    employees.Close();
    return alone;
}

// False means that startup has to end. A change of folder starts the loop over, so that all tables
// come from the same folder.
bool THolvaneDataMod::OpenTables(bool alone) {
    for (std::size_t k = 0; k < tables_.size(); ++k) {
        switch (OpenTable(*tables_[k], alone)) {
            case TOpenOutcome::Opened:
                break;
            case TOpenOutcome::Stop:
                return false;
            case TOpenOutcome::Repaired:
                return true;
            case TOpenOutcome::RestartInNewFolder:
                SaveDataFolder(folder_);
                // Tables opened earlier in the loop still belong to the old folder. They are
                // closed before the database is pointed at the new one.
                for (const auto& table : tables_) table->Close();
                ConnectDatabase();
                // This is the largest size_t value, and the loop's ++k wraps it to 0, so the next
                // turn opens the first table again. Setting 0 here would go on with table 1 and
                // leave table 0 closed.
                k = static_cast<std::size_t>(-1);
                break;
        }
    }
    return true;
}

// Turns whatever happens to one table into an outcome for the loop. Opened also covers engine
// errors without special handling, so it does not promise that the table is active.
THolvaneDataMod::TOpenOutcome THolvaneDataMod::OpenTable(zeltra::TZELTRATable& table, bool alone) {
    try {
        // Runs before the table is opened and inside the outer try, so an engine error from it is
        // sorted by code just like one from the open.
        FixTable(kSessionName, kDatabaseName, table.TableName());
        table.SetExclusive(false);
        table.SetReadOnly(false);
        if (alone) {
            try {
                // Repair is tried only after verification has failed, and the notice appears only
                // when the repaired table fails too.
                if (!table.VerifyTable() && !RepairAndVerify(table, folder_)) {
                    ShowNotice(
                        std::string(msg::kCorruption),
                        "At least one of your data files is corrupted and Holvane was unable to repair the "
                        "file.  Please ask your Holvane Administrator to restore the data files (located "
                        "in " +
                            WithoutTrailingSeparators(folder_) +
                            ") manually from the most recent backup file and try starting Holvane again."
                            "\r\rHolvane will now close.",
                        TNoticeKind::Error);
                    return TOpenOutcome::Stop;
                }
            } catch (const std::exception&) {
                // The opening below tells what is wrong with the table.
            }
        }
        table.Open();
        // Asked again after the open although it was set to false above. A table that came up
        // read-only ends the startup here rather than failing at the user's first edit.
        if (table.ReadOnly()) {
            ShowNotice(
                std::string(msg::kAccessError),
                "You do not have the proper access to the Holvane data files located in " +
                    WithoutTrailingSeparators(folder_) +
                    ".  You need a minimum of Modify, Read, and Write access to this folder.  Please check "
                    "with your IT department to make sure you have the proper privileges.\r\rHolvane will "
                    "now close.",
                TNoticeKind::Warning);
            return TOpenOutcome::Stop;
        }
        return TOpenOutcome::Opened;
    } catch (const zeltra::EZELTRAEngineError& error) {
        if (IsCorruption(error.ErrorCode)) {
            ShowNotice(std::string(msg::kCorruption), std::string(msg::kAttemptingRepair),
                       TNoticeKind::Warning);
            // Damage in one table leads to a repair of them all. The list only borrows the
            // pointers; the module keeps the tables.
            std::vector<zeltra::TZELTRATable*> all;
            for (const auto& each : tables_) all.push_back(each.get());
            RepairAllTables(all, folder_);
            return TOpenOutcome::Repaired;
        }
        if (error.ErrorCode == zeltra::ZELTRA_OSENOENT) {
            ShowNotice(std::string(msg::kMissingFile), std::string(msg::kMissingFileText),
                       TNoticeKind::Information);
            // The data files may all be there while another file of the
            // table is not: the user is asked whatever the check finds.
            const std::string before = folder_;
            if (!AskDataFolder(folder_)) return TOpenOutcome::Stop;
            // Both sides carry a trailing separator, so with "C:/Data/" before, the answer
            // "C:/Data" counts as the same folder and the loop moves on. A different folder makes
            // it start over.
            return folder_ == before ? TOpenOutcome::Opened : TOpenOutcome::RestartInNewFolder;
        }
        return TOpenOutcome::Opened;  // left closed; its users get the closed-dataset error
    } catch (const std::exception& error) {
        ShowNotice(std::string(msg::kAccessError),
                   "The following error occurred opening the Holvane data files in " + folder_ + ":\r\r" +
                       error.what(),
                   TNoticeKind::Information);
        return TOpenOutcome::Stop;
    }
}

}  // namespace holvane
