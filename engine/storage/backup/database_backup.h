#pragma once
// Backup and restore of a database's tables through one backup file.
//
// Both run under the transaction lock of all tables, so that no other
// session writes meanwhile; a restore also holds the write lock of all
// tables from the opening of the backup file on, so that readers wait too.
// Progress and status texts go through the database's callbacks; failure is
// the result False and a log text, never an exception.
//
// Invariants:
// - a backup is written under a staging name and replaces an older file of
//   its name only when complete: a failed backup leaves no file behind and
//   an older backup as it was. One cut short by a crash may leave the
//   staging file, or the older file aside with none under its name; the
//   next backup, restore or look at the file of that name puts the older
//   file back and clears the rest first, so that only a backup reported
//   done ever replaces it;
// - a restored table's files are all written under staging names and put in
//   place together: a failed, cut-off or refused restore leaves the table's
//   old files as they were, and the tables restored before it restored;
// - a table is restored only from a section whose file names are plain
//   names (IsPlainFileName) of a table the backup's header lists, with the
//   data, index and BLOB extensions; nothing is written outside the
//   database's folder;
// - a table file that any session or process has open is never replaced (11013).
#include <cstdint>
#include <initializer_list>
#include <string_view>
#include <vector>

#include "engine/foundation/files/file_copy.h"
#include "engine/storage/backup/backup_file.h"
#include "platform/rtl/short_string.h"

namespace zeltra {

class TDataDirectory;
class IBackupTables;

class TDatabaseBackup {
public:
    TDatabaseBackup(TDataDirectory& database, IBackupTables& tables) : database_(database), tables_(tables) {}

    // Writes the listed tables (names may carry a path and the data
    // extension) into a new backup file, each copy compressed at level 1-9
    // or plain with 0.
    bool Backup(const rtl::ShortString& backupFile, const rtl::ShortString& description,
                const std::vector<rtl::ShortString>& tables, uint8_t compression);
    // Restores the listed tables that the backup holds; the others are skipped.
    bool Restore(const rtl::ShortString& backupFile, const std::vector<rtl::ShortString>& tables);

private:
    void WriteTable(TEngineFile& backup, const rtl::ShortString& name, uint8_t compression);
    void RestoreSection(TEngineFile& backup, const TBackupHeader& header,
                        const std::vector<rtl::ShortString>& tables);
    // The final name of a section's file in the database's folder; raises
    // 12036 unless the stored name is base + extension and a plain name.
    rtl::ShortString TargetName(const TEngineFile& backup, const rtl::ShortString& stored,
                                const rtl::ShortString& base, const rtl::ShortString& extension) const;
    void Log(std::string_view pattern, std::initializer_list<std::string_view> values) const;
    // Reports a copy's progress under the table file's own name (a staging
    // file's name would give no label).
    TFileProgressEvent ProgressOf(const rtl::ShortString& fileName) const;

    TDataDirectory& database_;
    IBackupTables& tables_;
};

// The header of a backup file: description, time and table names. False, and
// nothing passes on, for any failure (12036 for a file that is no backup).
bool GetBackupInfo(const rtl::ShortString& backupFile, TBackupHeader& info);

}  // namespace zeltra
