#pragma once
// The texts backup and restore log and the labels of their progress reports,
// word for word.
#include <string_view>

namespace zeltra::backup_text {

inline constexpr std::string_view kBackupStarted = "Backup of database %s started at %s";
inline constexpr std::string_view kBackupFileCreated = "Backup file %s created";
// Before a backup or restore goes on: the file under the backup's name is
// the one a backup cut short left there whole, and nothing is left beside it.
inline constexpr std::string_view kBackupFilePutRight =
    "Backup file %s put right after an interrupted backup";
inline constexpr std::string_view kTableBackupStarting = "Starting backup of table %s";
inline constexpr std::string_view kTableBackingUp = "Backing up table %s%s%s bytes";
inline constexpr std::string_view kTableBackupCompleted = "Backup of table %s completed";
inline constexpr std::string_view kBackupCompleted = "Backup of database %s completed at %s";
inline constexpr std::string_view kBackupFailed = "Error during backup of database %s - %s";

inline constexpr std::string_view kRestoreStarted = "Restore of database %s started at %s";
inline constexpr std::string_view kBackupFileRead = "Backup file %s read";
inline constexpr std::string_view kTableRestoreStarting = "Starting restore of table %s";
inline constexpr std::string_view kTableRestoring = "Restoring table %s%s%s bytes";
inline constexpr std::string_view kTableRestoreCompleted = "Restore of table %s completed";
inline constexpr std::string_view kRestoreCompleted = "Restore of database %s completed at %s";
inline constexpr std::string_view kRestoreFailed = "Error during restore of database %s - %s";

// Between the table name and the size of a file's log line.
inline constexpr std::string_view kDataLabel = " (data) ";
inline constexpr std::string_view kBackupIndexLabel = " (index) ";
inline constexpr std::string_view kRestoreIndexLabel = " (indexes) ";
inline constexpr std::string_view kBlobsLabel = " (BLOBs) ";

// After the table name in a progress report.
inline constexpr std::string_view kProgressData = " (data)";
inline constexpr std::string_view kProgressIndex = " (indexes)";
inline constexpr std::string_view kProgressBlobs = " (BLOBs)";

}  // namespace zeltra::backup_text
