/*
 * Builds a complete demo data folder in memory first and writes it out last. The folder is
 * checked, then one seeded random stream feeds the employees, the benefits and the entries in that
 * order, each step adding rows to a shared map keyed by table name. The key series are worked out
 * from those finished rows, and only then are the tables created and filled, so a refused folder
 * gets no tables.
 */
#include "demo_folder.h"

#include <algorithm>
#include <filesystem>
#include <memory>

#include "app/records/data/database_schema.h"
#include "app/records/data/folder_connection.h"
#include "app/records/base/key_allocation.h"
#include "demo_rows.h"

namespace holvane::demo {

namespace {

constexpr char kSessionName[] = "DemoSession";
constexpr char kDatabaseName[] = "DemoDatabase";

// The data files of an existing table in any letter case.
bool HoldsTables(const std::filesystem::path& folder) {
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        std::string extension = entry.path().extension().string();
        std::transform(extension.begin(), extension.end(), extension.begin(),
                       [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
        // One file with this extension is enough to refuse the folder; subfolders are not
        // searched.
        if (extension == ".DAT") return true;
    }
    return false;
}

void PrepareFolder(const std::string& folder) {
    std::error_code error;
    // A folder that already exists is no error here, so an empty one made beforehand is accepted.
    std::filesystem::create_directories(folder, error);
    if (error) throw EDemoFolderRefused("Cannot make the folder " + folder + ": " + error.message());
    if (HoldsTables(folder)) throw EDemoFolderRefused("The folder " + folder + " already holds tables");
}

// The organisation-wide preferences: rights of the three kinds of user,
// time in hours, a week back for employees' own entries, a benefit year
// from July, and the name on the reports.
std::vector<TSampleRow> Preferences() {
    const std::pair<const char*, const char*> values[] = {
        {"AdminSecLevel", "2047"}, {"ManagerSecLevel", "23"},
        {"EmpSecLevel", "3"},      {"RecordTime", "0"},
        {"EmpDaysPast", "7"},      {"UserMonth", "7"},
        {"UserDay", "1"},          {"Organization", "Harbour Lights Supply Co."},
    };
    std::vector<TSampleRow> rows;
    for (const auto& [name, value] : values) rows.push_back({{"PreferID", name}, {"PreferValue", value}});
    return rows;
}

// Each key series continues after the largest key of its table.
std::vector<TSampleRow> NextIDs(TDemoRows& rows) {
    std::vector<TSampleRow> next;
    for (const TKeySeries& series : KeySeries()) {
        // Starting from 0 gives a table without rows a NextID of 1; a largest key of 40 gives 41.
        int32_t largest = 0;
        for (const TSampleRow& row : rows[std::string(series.Table)])
            for (const auto& [field, value] : row)
                if (field == series.KeyField) largest = std::max(largest, value.AsInteger());
        next.push_back({{"TableName", std::string(series.Name)}, {"NextID", largest + 1}});
    }
    return next;
}

}  // namespace

void MakeDemoFolder(const TDemoOptions& options) {
    PrepareFolder(options.Folder);
    // Every draw moves this one stream on, so reordering the calls below changes the data a given
    // seed produces.
    TDemoRandom random(options.Seed);
    const std::vector<TDemoEmployee> employees = MakeEmployees(random, options.Today);
    TDemoRows rows;
    AddPeople(rows, employees, options.LoginName);
    AddBenefits(rows, random, employees, options.Today);
    AddEntries(rows, random, employees, options.Today);
    rows["Prefer"] = Preferences();
    // Has to come after every step that adds keyed rows, or a series would hand out a key already
    // in use.
    rows["NextID"] = NextIDs(rows);

    const TFolderConnection connection(kSessionName, kDatabaseName, options.Folder);
    CreateSharedTables(kSessionName, kDatabaseName);
    // A schema table that no step filled yields an empty row list here.
    for (const TTableSchema& schema : SharedTables())
        AppendRows(kSessionName, kDatabaseName, schema.TableName, rows[schema.TableName]);
}

}  // namespace holvane::demo
