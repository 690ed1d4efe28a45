// A database's backup and restore: its tables answer through their shared
// table objects, and its callbacks carry the reports.
#include <string>
#include <utility>

#include "engine/foundation/core/data_engine.h"
#include "engine/foundation/text/path_names.h"
#include "engine/storage/backup/backup_messages.h"
#include "engine/storage/backup/backup_tables.h"
#include "engine/storage/backup/database_backup.h"
#include "engine/storage/tables/data_directory.h"
#include "engine/storage/tables/data_table.h"

namespace zeltra {

namespace {

class TOpenBackupTable : public IBackupTable {
public:
    TOpenBackupTable(TDataDirectory& database, const rtl::ShortString& name)
        // As a cursor opens it: shared, verified, one use.
        : database_(database), table_(database.OpenTable(name, {.OpenName = name, .Verify = true})) {}
    ~TOpenBackupTable() override {
        // After the outcome of the backup: a close that fails changes nothing it wrote.
        try {
            database_.CloseTable(table_, false, {});
        } catch (const EZELTRAEngineError&) {
        }
    }
    TOpenBackupTable(const TOpenBackupTable&) = delete;
    TOpenBackupTable& operator=(const TOpenBackupTable&) = delete;

    int32_t BlobFieldCount() const override { return table_.DataFile().GetBlobFieldCount(); }
    TEngineFile& File(TTableFileKind kind) override {
        if (kind == TTableFileKind::Data) return table_.DataFile().EngineFile();
        if (kind == TTableFileKind::Index) return table_.IndexFile().EngineFile();
        return table_.BlobFile().EngineFile();
    }

private:
    TDataDirectory& database_;
    TDataTable& table_;
};

class TDatabaseTables : public IBackupTables {
public:
    explicit TDatabaseTables(TDataDirectory& database) : database_(database) {}

    void CommitPendingTransaction() override { database_.CommitPendingTransaction(); }
    std::unique_ptr<IBackupTable> OpenForBackup(const rtl::ShortString& name) override {
        return std::make_unique<TOpenBackupTable>(database_, name);
    }
    void ReleaseForRestore(const rtl::ShortString& name) override {
        // Files a move that stopped left under the name are the table's, not
        // leftovers to restore over; and what an earlier restore left beside
        // a whole table must not join the set this one moves aside.
        database_.SettleStoppedMovesAndLeftovers(name);
        std::size_t index = 0;
        if (database_.FindTable(name, index)) {
            TDataTable& table = *database_.Tables()[index];
            if (table.UseCount() > 0 || table.InTransaction())
                GetDataEngine().RaiseError(ZELTRA_OSEACCES,
                                           {.DatabaseName = database_.GetDisplayName(), .TableName = name});
            CloseForGood(table);
        }
    }
    void PutBackStoppedChanges(const rtl::ShortString& name) override {
        database_.SettleStoppedMoves(name);
        database_.PutBackStoppedCommit(name);
    }

private:
    // Closed for good, as a rename closes it: kept open, its files would stay open.
    void CloseForGood(TDataTable& table) {
        const bool keepTablesOpen = std::exchange(database_.KeepTablesOpen, false);
        try {
            database_.CloseTable(table, true, {});
        } catch (...) {
            database_.KeepTablesOpen = keepTablesOpen;
            throw;
        }
        database_.KeepTablesOpen = keepTablesOpen;
    }

private:
    TDataDirectory& database_;
};

}  // namespace

bool TDataDirectory::Backup(const rtl::ShortString& backupFile, const rtl::ShortString& description,
                            const std::vector<rtl::ShortString>& tables, uint8_t compression) {
    if (IsRemote()) return RemoteBackup(backupFile, description, tables, compression);
    TDatabaseTables databaseTables(*this);
    return TDatabaseBackup(*this, databaseTables).Backup(backupFile, description, tables, compression);
}

bool TDataDirectory::GetBackupInfo(const rtl::ShortString& backupFile, TBackupHeader& info) const {
    if (IsRemote()) return GetRemoteBackupInfo(backupFile, info);
    return zeltra::GetBackupInfo(backupFile, info);
}

bool TDataDirectory::Restore(const rtl::ShortString& backupFile,
                             const std::vector<rtl::ShortString>& tables) {
    if (IsRemote()) return RemoteRestore(backupFile, tables);
    TDatabaseTables databaseTables(*this);
    return TDatabaseBackup(*this, databaseTables).Restore(backupFile, tables);
}

void TDataDirectory::DoProgress(const rtl::ShortString& fileName, uint16_t percent) const {
    if (!progressCallback_) return;
    if (IsRemote()) return progressCallback_(fileName, percent);
    const TDataEngine& engine = GetDataEngine();
    const std::pair<const rtl::ShortString&, std::string_view> labels[] = {
        {engine.TableDataExtension, backup_text::kProgressData},
        {engine.TableIndexExtension, backup_text::kProgressIndex},
        {engine.TableBlobExtension, backup_text::kProgressBlobs},
    };
    const rtl::ShortString name = ExtractFileName(fileName);
    for (const auto& [extension, label] : labels) {
        const rtl::ShortString table = RemoveFileExt(name, extension);
        if (table != name) return progressCallback_(table.str() + std::string(label), percent);
    }
}

void TDataDirectory::DoMessage(const std::string& text) const {
    if (messageCallback_) messageCallback_(text);
}

}  // namespace zeltra
