#include "engine/storage/backup/database_backup.h"

#include <algorithm>
#include <exception>
#include <string>

#include "engine/foundation/core/data_engine.h"
#include "engine/foundation/files/engine_file.h"
#include "engine/foundation/text/path_names.h"
#include "engine/storage/backup/backup_messages.h"
#include "engine/storage/backup/backup_tables.h"
#include "engine/storage/backup/staged_files.h"
#include "engine/storage/files/repair_messages.h"
#include "engine/storage/tables/commit_journal.h"
#include "engine/storage/tables/data_directory.h"
#include "engine/storage/tables/data_session.h"
#include "engine/storage/tables/lock_file.h"
#include "platform/os/locale_text.h"
#include "platform/rtl/clock.h"

namespace zeltra {

namespace {

using namespace backup_text;

// One of the all-tables locks, held until released or until the scope ends.
class TAllTablesLock {
public:
    using TMember = void (TDataDirectoryLocks::*)();
    TAllTablesLock(TDataDirectoryLocks& locks, TMember lock, TMember unlock)
        : locks_(locks), unlock_(unlock) {
        (locks_.*lock)();
    }
    ~TAllTablesLock() {
        // On the way out of a failure, which is the one reported.
        if (held_) {
            try {
                (locks_.*unlock_)();
            } catch (const std::exception&) {
            }
        }
    }
    TAllTablesLock(const TAllTablesLock&) = delete;
    TAllTablesLock& operator=(const TAllTablesLock&) = delete;
    void Release() {
        held_ = false;
        (locks_.*unlock_)();
    }

private:
    TDataDirectoryLocks& locks_;
    TMember unlock_;
    bool held_ = true;
};

// Each "%s" of pattern in turn replaced by the next value.
std::string Fill(std::string_view pattern, std::initializer_list<std::string_view> values) {
    std::string text;
    const auto* value = values.begin();
    for (std::size_t at = 0;;) {
        std::size_t mark = pattern.find("%s", at);
        if (mark == std::string_view::npos || value == values.end()) return text.append(pattern.substr(at));
        text.append(pattern.substr(at, mark - at)).append(*value++);
        at = mark + 2;
    }
}

// A table's name without path and data extension, as the backup's header
// stores it and as sections are matched.
rtl::ShortString TableBaseName(const rtl::ShortString& name) {
    return ExtractFileBaseName(NormalizePathDelimiters(name), GetDataEngine().TableDataExtension);
}

// Opens the backup file for reading, once what a backup of that name cut
// short left is put right; whether there was any.
bool OpenBackupFile(TEngineFile& backup, const rtl::ShortString& backupFile) {
    const bool putRight = TStagedFiles(false).PutRightStopped(backupFile);
    backup.Name = backupFile;
    backup.Exclusive = true;
    backup.OpenFile();
    return putRight;
}

bool SameName(const rtl::ShortString& a, const rtl::ShortString& b) {
    return os::CompareShortText(a, b) == 0;
}

bool Lists(const std::vector<rtl::ShortString>& names, const rtl::ShortString& name) {
    return std::any_of(names.begin(), names.end(),
                       [&](const rtl::ShortString& listed) { return SameName(listed, name); });
}

}  // namespace

void TDatabaseBackup::Log(std::string_view pattern, std::initializer_list<std::string_view> values) const {
    database_.DoMessage(Fill(pattern, values));
}

TFileProgressEvent TDatabaseBackup::ProgressOf(const rtl::ShortString& fileName) const {
    return [this, fileName](void*, const rtl::ShortString&, uint16_t percent) {
        database_.DoProgress(fileName, percent);
    };
}

bool TDatabaseBackup::Backup(const rtl::ShortString& backupFile, const rtl::ShortString& description,
                             const std::vector<rtl::ShortString>& tables, uint8_t compression) {
    const rtl::ShortString database = database_.GetDisplayName();
    Log(kBackupStarted, {database, NowText()});
    try {
        tables_.CommitPendingTransaction();
        TAllTablesLock trans(database_.Locks(), &TDataDirectoryLocks::TransLockAll,
                             &TDataDirectoryLocks::TransUnlockAll);
        // Always a file on disk, also for the in-memory database.
        TStagedFiles staged(false);
        if (staged.PutRightStopped(backupFile)) Log(kBackupFilePutRight, {backupFile});
        TEngineFile backup;
        staged.Create(backup, backupFile);
        Log(kBackupFileCreated, {backupFile});
        TBackupHeader header{.BackupDateTime = rtl::Now(), .Description = description, .Tables = {}};
        for (const rtl::ShortString& name : tables) header.Tables.push_back(TableBaseName(name));
        WriteBackupHeader(backup, header);
        for (const rtl::ShortString& name : header.Tables) WriteTable(backup, name, compression);
        // Durable before it takes the place of an older backup.
        backup.FlushFile();
        backup.CloseFile();
        trans.Release();
        staged.Commit();
    } catch (const std::exception& error) {
        Log(kBackupFailed, {database, error.what()});
        return false;
    }
    Log(kBackupCompleted, {database, NowText()});
    return true;
}

void TDatabaseBackup::WriteTable(TEngineFile& backup, const rtl::ShortString& name, uint8_t compression) {
    Log(kTableBackupStarting, {name});
    std::unique_ptr<IBackupTable> table = tables_.OpenForBackup(name);
    const int32_t blobFields = table->BlobFieldCount();
    auto writeFile = [&](TTableFileKind kind, std::string_view label) {
        TEngineFile& file = table->File(kind);
        const TBackupFileEntry entry{
            .Name = ExtractFileName(file.Name), .BlobFieldCount = blobFields, .Size = file.GetSize()};
        WriteFileEntry(backup, entry, kind == TTableFileKind::Data);
        Log(kTableBackingUp, {name, label, std::to_string(entry.Size)});
        file.WriteCopyTo(backup, compression, database_.GetProgressPercentStep(), ProgressOf(file.Name),
                         nullptr);
    };
    writeFile(TTableFileKind::Data, kDataLabel);
    writeFile(TTableFileKind::Index, kBackupIndexLabel);
    if (blobFields > 0) writeFile(TTableFileKind::Blob, kBlobsLabel);
    Log(kTableBackupCompleted, {name});
}

bool TDatabaseBackup::Restore(const rtl::ShortString& backupFile,
                              const std::vector<rtl::ShortString>& tables) {
    const rtl::ShortString database = database_.GetDisplayName();
    Log(kRestoreStarted, {database, NowText()});
    try {
        tables_.CommitPendingTransaction();
        std::vector<rtl::ShortString> wanted;
        for (const rtl::ShortString& name : tables) wanted.push_back(TableBaseName(name));
        // Before the locks of all tables, which a table's own release would meet.
        for (const rtl::ShortString& name : wanted) tables_.ReleaseForRestore(name);
        TAllTablesLock trans(database_.Locks(), &TDataDirectoryLocks::TransLockAll,
                             &TDataDirectoryLocks::TransUnlockAll);
        TEngineFile backup;
        if (OpenBackupFile(backup, backupFile)) Log(kBackupFilePutRight, {backupFile});
        Log(kBackupFileRead, {backupFile});
        TAllTablesLock write(database_.Locks(), &TDataDirectoryLocks::WriteLockAll,
                             &TDataDirectoryLocks::WriteUnlockAll);
        const TBackupHeader header = ReadBackupHeader(backup, database);
        for (std::size_t section = 0; section < header.Tables.size(); ++section)
            RestoreSection(backup, header, wanted);
        write.Release();
        backup.CloseFile();
        trans.Release();
    } catch (const std::exception& error) {
        Log(kRestoreFailed, {database, error.what()});
        return false;
    }
    Log(kRestoreCompleted, {database, NowText()});
    return true;
}

void TDatabaseBackup::RestoreSection(TEngineFile& backup, const TBackupHeader& header,
                                     const std::vector<rtl::ShortString>& wanted) {
    const TDataEngine& engine = GetDataEngine();
    const TBackupFileEntry data = ReadFileEntry(backup, true);
    // Matched without any path the stored name may carry, so that a crafted
    // one is refused below rather than passed over.
    const rtl::ShortString table = TableBaseName(data.Name);
    if (!Lists(wanted, table)) {
        backup.SkipCopyIn(backup, data.Size);
        backup.SkipCopyIn(backup, ReadFileEntry(backup, false).Size);
        if (data.BlobFieldCount > 0) backup.SkipCopyIn(backup, ReadFileEntry(backup, false).Size);
        return;
    }
    Log(kTableRestoreStarting, {table});
    const rtl::ShortString base = RemoveFileExt(data.Name, engine.TableDataExtension);
    if (!Lists(header.Tables, base)) RaiseInvalidBackup(backup, database_.GetDisplayName());
    // Before the restored files are staged: the open that puts the commit
    // back would take them for what a stopped restore left.
    tables_.PutBackStoppedChanges(table);
    const rtl::ShortString dataName = TargetName(backup, data.Name, base, engine.TableDataExtension);
    TStagedFiles staged(database_.IsInMemory());
    auto restoreFile = [&](const TBackupFileEntry& entry, const rtl::ShortString& target,
                           std::string_view label) {
        TEngineFile file;
        staged.Create(file, target);
        Log(kTableRestoring, {table, label, std::to_string(entry.Size)});
        file.ReadCopyFrom(backup, entry.Size, database_.GetProgressPercentStep(), ProgressOf(target),
                          nullptr);
        file.FlushFile();
        file.CloseFile();
    };
    restoreFile(data, dataName, kDataLabel);
    const TBackupFileEntry index = ReadFileEntry(backup, false);
    restoreFile(index, TargetName(backup, index.Name, base, engine.TableIndexExtension), kRestoreIndexLabel);
    const rtl::ShortString blobName =
        WholeFileName(database_.Directory().str() + base.str() + engine.TableBlobExtension.str());
    if (data.BlobFieldCount > 0) {
        const TBackupFileEntry blobs = ReadFileEntry(backup, false);
        restoreFile(blobs, TargetName(backup, blobs.Name, base, engine.TableBlobExtension), kBlobsLabel);
    } else {
        // A BLOB file of the old table would lie beside a table that has none.
        staged.Remove(blobName);
    }
    // What the put back left in the journal is of the old files: it goes
    // aside after them and comes back before them, when the commit fails or
    // an open puts back the set a kill left aside, and goes with them once
    // the restored files stand.
    staged.Remove(WholeFileName(TCommitJournal::NameOf(database_.Directory().str(), base.str()).str()));
    staged.Commit();
    Log(kTableRestoreCompleted, {table});
}

rtl::ShortString TDatabaseBackup::TargetName(const TEngineFile& backup, const rtl::ShortString& stored,
                                             const rtl::ShortString& base,
                                             const rtl::ShortString& extension) const {
    if (!IsPlainFileName(stored) || !SameName(stored, base.str() + extension.str()))
        RaiseInvalidBackup(backup, database_.GetDisplayName());
    return WholeFileName(database_.Directory().str() + stored.str());
}

bool GetBackupInfo(const rtl::ShortString& backupFile, TBackupHeader& info) {
    info = {};
    try {
        TEngineFile backup;
        OpenBackupFile(backup, backupFile);
        info = ReadBackupHeader(backup);
        backup.CloseFile();
        return true;
    } catch (const std::exception&) {
        info = {};
        return false;
    }
}

}  // namespace zeltra
