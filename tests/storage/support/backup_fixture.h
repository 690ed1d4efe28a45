#pragma once
// Backup and restore over table files in temporary folders: the database's
// tables answered by their plain files (the database's own tables are not
// needed to move files in and out of a backup), and a database whose log
// lines and progress reports are kept.
#include <array>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/foundation/files/engine_file.h"
#include "engine/storage/backup/backup_tables.h"
#include "engine/storage/tables/data_directory.h"
#include "engine/storage/tables/data_session.h"

namespace zeltra::fixtures {

// The tables of a folder as their files: name.dat, name.idx and, for a
// table given BLOB fields, name.blb.
class TFolderTables : public IBackupTables {
public:
    explicit TFolderTables(TDataDirectory& database) : database_(database) {}

    void CommitPendingTransaction() override {}
    std::unique_ptr<IBackupTable> OpenForBackup(const rtl::ShortString& name) override;
    void ReleaseForRestore(const rtl::ShortString& name) override { Released.push_back(name.str()); }
    void PutBackStoppedChanges(const rtl::ShortString&) override {}

    std::map<std::string, int32_t> BlobFields;  // by table name; 0 when absent
    std::vector<std::string> Released;

private:
    TDataDirectory& database_;
};

// A database of a session of its own over a folder, keeping what it reports.
class TReportingDatabase {
public:
    explicit TReportingDatabase(const std::string& folder);
    ~TReportingDatabase();
    TReportingDatabase(const TReportingDatabase&) = delete;
    TReportingDatabase& operator=(const TReportingDatabase&) = delete;

    TDataDirectory& Database() const { return database_; }
    TFolderTables& Tables() { return tables_; }
    // The last log line, "" for none.
    std::string LastLine() const { return Lines.empty() ? "" : Lines.back(); }

    std::vector<std::string> Lines;
    std::vector<std::pair<std::string, uint16_t>> Progress;

private:
    TDataSession& session_;
    TDataDirectory& database_;
    TFolderTables tables_{database_};
};

// Bytes that differ from file to file and from block to block.
std::string PatternBytes(std::size_t count, uint32_t seed);

}  // namespace zeltra::fixtures
