#pragma once
// The program's connection to the shared data: the session "HVSession", the
// database "HolvaneDatabase" on the data folder, one table component for each
// shared table, and the prepared queries.
//
// Creating it runs the start-up: engine settings, the data folder (asking
// for one when data files are missing), the private folder, the data's
// format version, the in-memory work tables, then each table fixed up to the
// current structure, verified and repaired when no other copy of the program
// runs, and opened. A fatal problem is told to the user, sets StartupFailed
// and asks the application to end; the object then stays as far as it got.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/records/data/data_folder.h"
#include "app/records/data/user_slots.h"

namespace zeltra {
class TZELTRADatabase;
class TZELTRAQuery;
class TZELTRASession;
class TZELTRATable;
}  // namespace zeltra

namespace holvane {

struct TMainDataOptions {
    TDataFolderPlaces Places;
    // The number of user slots other copies of the program hold.
    std::function<int32_t()> CountOtherUsers = [] { return holvane::CountOtherUsers(); };
    // The command-line user "CONVERTONLY": no splash window to touch.
    bool ConvertOnly = false;
};

class THolvaneDataMod {
public:
    explicit THolvaneDataMod(TMainDataOptions options);
    // Closes every table, stops the session and disconnects the database.
    ~THolvaneDataMod();
    THolvaneDataMod(const THolvaneDataMod&) = delete;
    THolvaneDataMod& operator=(const THolvaneDataMod&) = delete;

    zeltra::TZELTRASession& HolvaneSession() const { return *session_; }
    zeltra::TZELTRADatabase& HolvaneDB() const { return *database_; }
    // The table component of that name ("tblDepts"); null when none.
    zeltra::TZELTRATable* Table(const std::string& componentName) const;
    // The query component of that name ("qryDayView"); null when none.
    zeltra::TZELTRAQuery* Query(const std::string& componentName) const;
    // The day list's query follows a new rights mask: its tail rebuilt and
    // prepared again.
    void RebuildDayView(int32_t rights);
    // The data folder with its trailing "/".
    const std::string& Folder() const { return folder_; }
    // The private folder the session uses.
    const std::string& PrivateFolder() const { return privateFolder_; }

private:
    void DataModuleCreate();
    // The end of a failed start.
    void Stop();
    // Asks for another folder while data files are missing in Folder.
    bool LocateDataFiles(std::string& folder);
    // The data-folder dialog on Folder; False when cancelled.
    bool AskDataFolder(std::string& folder);
    std::vector<std::string> TableNames() const;
    // The folder of the preference "TempDataDir", else this user's own in
    // the temporary path, which gives way to a data folder on a local disk:
    // true for that one.
    bool ChoosePrivateFolder();
    bool VersionSupported();
    void CreateWorkTables();
    void ConnectDatabase();
    bool OnlyUser();
    // The opening loop; False when start-up must stop.
    bool OpenTables(bool alone);
    // Opened also for a table left closed, which the loop passes over.
    enum class TOpenOutcome { Opened, Stop, RestartInNewFolder, Repaired };
    TOpenOutcome OpenTable(zeltra::TZELTRATable& table, bool alone);
    void PrepareQueries();
    // The employees' rights mask as the preferences hold it; 0 without one.
    int32_t EmployeeSecurityLevel();

    TMainDataOptions options_;
    std::unique_ptr<zeltra::TZELTRASession> session_;
    std::unique_ptr<zeltra::TZELTRADatabase> database_;
    // In component order.
    std::vector<std::unique_ptr<zeltra::TZELTRATable>> tables_;
    std::vector<std::unique_ptr<zeltra::TZELTRAQuery>> queries_;
    std::string folder_;
    std::string privateFolder_;
};

// The program's one instance, set while it exists.
inline THolvaneDataMod* HolvaneDataMod = nullptr;

}  // namespace holvane
