#pragma once
// The main server's connection thread: it decides for every request whether
// it may run (a session, a logged-in user), holds the session's lock while it
// runs, and serves the requests that manage the connection itself: connect,
// ping, reconnect, login, logout and session parameters.
//
// Invariants:
// - Connect and reconnect on a connection that has a session, and login on
//   a logged-in session, are refused with 11308 and change nothing.
// - A user's connection is counted once, by the login or the reconnect that
//   took it, and released once, by the logout or the end of the connection.
// - The third refused login ends the connection.
// - A database handle names a database of this session's core session; the
//   database is closed when its handle is freed and no request uses it any
//   more. Every right is checked against the configuration at the time of
//   the request; "Memory" has all of them and is the client's own folder.
// - Names of backup files are plain names in the database's folder; a
//   refused name raises before any file is touched.
// - Passwords read from requests never reach the log.
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/server/configuration/config_records.h"
#include "engine/server/connections/session_thread.h"

namespace zeltra {

class TDataCursor;
class TDataServer;
class TDataDirectory;
class TDataSession;
struct TServerStatement;
class TFilter;

// The request that changes the logged-in user's own password has no name.
inline constexpr uint16_t kChangeOwnPasswordRequest = 840;

// The in-memory folder of a client: from its identification and its tag,
// which the client chooses, and the user it logged in as (each in any
// case), so two clients never share one and another user sending the same
// identification and tag reaches a folder of its own.
rtl::ShortString InMemoryFolder(std::string_view clientIdentification, uint32_t clientTag,
                                std::string_view userName);

class TServerThread : public TSessionThread {
public:
    TServerThread(TDataServer& server, TWireSocket socket);
    ~TServerThread() override;

    // ---- The core session's questions, answered on the serving thread ------
    // "Memory" gives the client's own in-memory folder; another name the
    // configured folder of a database the user may read, else 11294.
    rtl::ShortString DatabaseDirectory(const rtl::ShortString& name);
    uint32_t DatabaseRights(const rtl::ShortString& name);
    // Raises 11288 with the user and the database unless the user has the
    // right on the session's open database of that directory.
    void CheckDirectoryRight(const rtl::ShortString& directory, uint32_t right);
    void CheckDatabaseRight(const TDataDirectory& database, TDatabaseRight right);

protected:
    void Connect() override;
    void Reconnect() override;
    void Login() override;
    void Logout() override;
    void DispatchSessionRequest(uint16_t code) override;
    void DoneConnection() override;

private:
    void SessionParams();

    // ---- Databases, transactions and server facts (database_requests.cpp) --
    // False when the code is not one of them.
    bool DispatchDatabaseRequest(uint16_t code);
    TDataSession& CoreSession();
    std::shared_ptr<TDataDirectory> ReadDatabase();
    void DeleteMemoryTables();
    void GetTableNames();
    void OpenDatabase();
    void CloseDatabase();
    void ChangeTablePasswords(uint16_t code);
    void StartTransaction();
    void CommitTransaction();
    void RollbackTransaction();
    void Backup();
    void BackupInfo();
    void Restore();
    void TableExists();
    void ChangeOwnPassword();
    void ConfigurationNames(bool procedures);
    void DatabaseUserRights();
    void ServerFacts(uint16_t code);
    // The file a backup request names, inside the database's folder.
    rtl::ShortString BackupFileName(const TDataDirectory& database, const rtl::ShortString& name);
    // ---- Server cursors (cursor_requests.cpp) -------------------------------
    // False when the code is not one of them.
    bool DispatchCursorRequest(uint16_t code);
    // 11014 for a closed cursor unless mustBeOpen is false.
    std::shared_ptr<TDataCursor> ReadCursor(bool mustBeOpen = true);
    // Exactly the cursor's key length, or record size; 15002 otherwise.
    std::vector<uint8_t> ReadBookmark(const TDataCursor& cursor);
    std::vector<uint8_t> ReadRecordImage(const TDataCursor& cursor);
    // The client's bookmark, BOF and EOF, restored on the cursor.
    void ReadClientPosition(TDataCursor& cursor);
    // A count of records with their bookmarks; below 0, or more than a
    // message may hold, raises 11279 before anything is allocated.
    int32_t ReadRecordCount(const TDataCursor& cursor);
    void WriteCursorState(TDataCursor& cursor);
    // For the first user of a table: its flags, headers and definitions.
    void WriteTableProperties(TDataCursor& cursor);
    // The same with the rights the client holds on the cursor's table.
    void WriteTableProperties(TDataCursor& cursor, uint32_t rights);
    void ReplyCursorState(TDataCursor& cursor);
    void CreateCursor();
    void OpenCursor();
    void CloseOrFreeCursor(uint16_t code);
    void SetIndexName();
    void MoveCursor(uint16_t code);
    void SetToCursor();
    void SetToBookmark();
    void GetCurrentRecord(uint16_t code);
    void GetNextOrPriorRecords(uint16_t code);
    void ReadRecordBlock(uint16_t code);
    void RefreshRecordBlock();
    void TextIndexParams();
    // ---- Statements and server procedures (statement_requests.cpp) ----------
    // False when the code is not one of them.
    bool DispatchStatementRequest(uint16_t code);
    void CreateStatement();
    void PrepareStatement();
    void ExecuteStatement();
    void FreeStatement();
    void SaveStatementResult();
    void RunServerProcedure();
    std::shared_ptr<TServerStatement> ReadStatement();
    // Serves the statement's result cursor under a handle of its own, with its rights.
    void ServeResult(const std::shared_ptr<TServerStatement>& statement);
    void ReleaseResult(TServerStatement& statement);
    // The result cursor's description, properties when asked, state and active index.
    void WriteResultCursor(TServerStatement& statement, bool withProperties);
    // ---- Table maintenance (maintenance_requests.cpp) -----------------------
    // False when the code is not one of them.
    bool DispatchMaintenanceRequest(uint16_t code);
    // The cursor given the request's table name, exclusive and writable, once the user has the right.
    std::shared_ptr<TDataCursor> ReadNamedCursor(TDatabaseRight right);
    // Gives the cursor a table name from the client: a name in the cursor's
    // database, never a path (11013), whichever delimiter it uses; checked
    // before the cursor cuts a path down to its last part.
    void NameTable(TDataCursor& cursor, const rtl::ShortString& name);
    // An open cursor at the client's position.
    std::shared_ptr<TDataCursor> ReadPositionedCursor();
    void ReplyEmpty();
    void GetDataHeader();
    void GetTableSize();
    void CreateOrAlterTable(uint16_t code);
    void RepairTable();
    void UpgradeTable();
    void EmptyTable();
    void DeleteOrRenameTable(uint16_t code);
    void OptimizeTable();
    void CopyTable();
    void TransferTextFile(uint16_t code);
    void LoadFromStream();
    void SaveToStream();
    void AddIndex(uint16_t code);
    void DeleteIndexes(uint16_t code);
    // A parameter from outside that the request cannot take: 11279 naming it.
    [[noreturn]] void RaiseBadParameter(const std::string& detail);
    // ---- Records, locks and BLOBs (record_requests.cpp, blob_requests.cpp) --
    // False when the code is not one of them.
    bool DispatchRecordRequest(uint16_t code);
    // The open cursor of the request, the right checked before anything else is read.
    std::shared_ptr<TDataCursor> ReadCursorWithRight(TDatabaseRight right);
    // The client's changed BLOB values, put into their buffers and the record image.
    void ReadBlobBuffers(TDataCursor& cursor, std::span<uint8_t> record);
    void AppendOrModifyRecord(uint16_t code);
    void DeleteRecord();
    void CancelRecord();
    void FlushBuffers(uint16_t code);
    void LockRequest(uint16_t code);
    void AddOrUpdateRecordBlock(uint16_t code);
    void DeleteRecordBlock();
    bool DispatchBlobRequest(uint16_t code);
    void OpenBlob();
    void FreeBlob(uint16_t code);
    void GetBlob();
    void PutOrTruncateBlob(uint16_t code);
    void GetBlobSize();
    // ---- Searches, ranges and filters (search_requests.cpp) -----------------
    bool DispatchSearchRequest(uint16_t code);
    void FindKey();
    void Locate();
    void SetOrResetRange(uint16_t code);
    void AddExpressionFilter();
    void AddCallbackFilter();
    void ChangeFilter(uint16_t code);
    // The filter a handle names; nullptr for handle 0 (every filter), 10050 for no filter's handle.
    TFilter* FindFilter(TDataCursor& cursor, uint32_t handle);
    uint32_t AddFilterHandle(const TDataCursor& cursor, TFilter& filter);
    void FreeFilterHandles(const TDataCursor& cursor);
    // The checks connect and reconnect share; false after refusing.
    bool PassesConnectChecks(std::string_view what);

    TDataServer& server_;
    int refusedLogins_ = 0;
};

}  // namespace zeltra
