#pragma once
// One open database of a session: a directory on disk or the in-memory
// database "Memory". So far it carries what the session's bookkeeping and the
// lock file need; tables, cursors and transactions come with their own layers.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/storage/session_callback.h"
#include "platform/rtl/short_string.h"

namespace zeltra {

// Backup and restore report a file's label with the percent done, and status texts.
using TBackupProgressCallback = TSessionCallback<void(const rtl::ShortString& label, uint16_t percent)>;
using TBackupMessageCallback = TSessionCallback<void(const std::string& text)>;

class TDataSession;
class TDataDirectoryLocks;

inline constexpr std::size_t kMaxDatabaseNameLength = 60;

class TDataDirectory {
public:
    // The name is cut to its first 60 characters; directory ends with a
    // delimiter or is empty. Opens or creates the lock file.
    TDataDirectory(TDataSession& session, const rtl::ShortString& databaseName,
                   const rtl::ShortString& directory);
    TDataDirectory(const TDataDirectory&) = delete;
    TDataDirectory& operator=(const TDataDirectory&) = delete;
    ~TDataDirectory();

    TDataSession& Session() const { return session_; }
    const rtl::ShortString& DatabaseName() const { return databaseName_; }
    const rtl::ShortString& Directory() const { return directory_; }
    bool IsInMemory() const;
    // No usable lock file: nothing may be written, and no lock is taken.
    bool ReadOnly() const;
    TDataDirectoryLocks& Locks() const { return *locks_; }

    bool KeepTablesOpen = false;

    uint16_t UseCount() const { return useCount_; }
    void AddRef() { ++useCount_; }
    // Never below 0.
    void Release() {
        if (useCount_ > 0) --useCount_;
    }

    // The name that error messages give: the database name on a server, else
    // the directory without its trailing delimiter.
    rtl::ShortString GetDisplayName() const;
    // The tables in the directory (their data files), without extension, in
    // the order of the file listing.
    void GetTableNames(std::vector<rtl::ShortString>& list) const;

    // ---- Backup and restore reports ----------------------------------------------------
    void SetProgressCallback(TBackupProgressCallback callback) { progressCallback_ = std::move(callback); }
    void SetMessageCallback(TBackupMessageCallback callback) { messageCallback_ = std::move(callback); }
    // Reports the percent done of a table file under its label: the table
    // name with " (data)", " (indexes)" or " (BLOBs)" after the file's
    // extension; a file of any other extension reports nothing.
    void DoProgress(const rtl::ShortString& fileName, uint16_t percent) const;
    void DoMessage(const std::string& text) const;

private:
    TDataSession& session_;
    rtl::ShortString databaseName_;
    rtl::ShortString directory_;
    uint16_t useCount_ = 0;
    std::unique_ptr<TDataDirectoryLocks> locks_;
    TBackupProgressCallback progressCallback_;
    TBackupMessageCallback messageCallback_;
};

}  // namespace zeltra
