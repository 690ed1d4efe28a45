#pragma once
// The database component: the component face of one open engine database, a
// folder of table files or the in-memory database "Memory". It belongs to a
// session component found by SessionName; datasets find it by DatabaseName
// within that session. It opens and closes the core database, closes its
// datasets when it disconnects, and runs transactions.
//
// Names keep the engine's "\" separators: every "/" written to DatabaseName,
// Directory or RemoteDatabase becomes "\", which the file layer turns back
// into the host's separator when a file is opened.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/dataset/core/connection.h"

namespace zeltra {

class TDataDirectory;
class TZELTRASession;
class TZELTRAParams;
class TZELTRAQuery;

class TZELTRADatabase : public dataset::TCustomConnection {
public:
    explicit TZELTRADatabase(dataset::TComponent* owner);
    ~TZELTRADatabase() override;

    static std::string EngineVersion();
    // Null while not connected.
    TDataDirectory* CoreDatabase() const { return core_; }
    TZELTRASession* Session() const { return session_; }

    const std::string& DatabaseName() const { return databaseName_; }
    // A folder path is refused unless the database is a temporary one.
    void SetDatabaseName(const std::string& value);
    const std::string& Directory() const { return directory_; }
    // Stored without trailing "\".
    void SetDirectory(const std::string& value);
    const std::string& RemoteDatabase() const { return remoteDatabase_; }
    void SetRemoteDatabase(const std::string& value);
    const std::string& SessionName() const { return sessionName_; }
    void SetSessionName(const std::string& value);
    bool KeepConnection() const { return keepConnection_; }
    // False without users closes the database.
    void SetKeepConnection(bool value);
    bool KeepTablesOpen() const { return keepTablesOpen_; }
    void SetKeepTablesOpen(bool value);

    void CheckConnected() const;
    void CheckNotConnected() const;
    void CheckDatabaseName() const;
    // The session of SessionName becomes this database's: with Required it
    // must exist and is activated.
    void BindSession(bool required);
    // Refuses a name another database of the session has, unless that one is
    // a temporary database without users, which is freed to make room.
    void CheckUniqueName(const std::string& name);
    void CloseDataSets();

    // ---- Transactions -----------------------------------------------------------

    bool InTransaction() const;
    // Without tables, over every table of the database.
    virtual void StartTransaction(const std::vector<std::string>& tables = {});
    // With ForceFlush the changes are on disk before it returns.
    virtual void Commit(bool forceFlush);
    virtual void Rollback();

    // Opens the database and runs Sql through Query (closed first), or through
    // a query of its own, with a copy of Params; the rows it affected.
    int32_t Execute(const std::string& sql, const TZELTRAParams* params = nullptr,
                    TZELTRAQuery* query = nullptr);

    // ---- For the session and the engine's adapters --------------------------------

    bool Temporary() const { return temporary_; }
    void MarkTemporary() { temporary_ = true; }
    int32_t UserCount() const { return userCount_; }
    void AddUser() { ++userCount_; }
    void ReleaseUser() {
        if (userCount_ > 0) --userCount_;
    }
    // Binds the component to an open core database that it never closes.
    void AttachCoreDatabase(TDataDirectory& database);
    // Its session is being freed: a database the session does not own falls
    // back to the session "Default" unless the session was that one.
    void LeaveSession(bool sessionWasDefault);

protected:
    bool GetConnected() const override { return core_ != nullptr; }
    void DoConnect() override;
    void DoDisconnect() override;
    void Loaded() override;

private:
    // While loading the text is only stored; otherwise the change of an open
    // database is refused. True when the caller goes on to store the value.
    bool ChangeAllowed(std::string& stored, const std::string& value);
    void EndTransaction(bool commit, bool forceFlush);
    void JoinSession(TZELTRASession* session);

    bool keepConnection_ = true;
    bool keepTablesOpen_ = false;
    bool temporary_ = false;
    int32_t userCount_ = 0;
    bool attached_ = false;
    TDataDirectory* core_ = nullptr;
    TZELTRASession* session_ = nullptr;
    std::string sessionName_;
    std::string databaseName_;
    std::string directory_;
    std::string remoteDatabase_;
};

}  // namespace zeltra
