#pragma once
// The admin server's connection thread: an administrator connects (always
// encrypted), logs in, and manages users, databases, procedures, events and
// settings, reads the log, starts and stops the main listener and looks at
// or removes the main server's sessions.
//
// Invariants:
// - Connect and reconnect on a connection that has a session, and login on
//   a logged-in session, are refused with 11308 and change nothing.
// - Whether the user is still an administrator is read from the
//   configuration at every request after login: a user deleted or no longer
//   an administrator gets 11289 and nothing is done.
// - No reply ever carries a stored password.
// - A change whose configuration save failed answers 9218 naming the file;
//   the change stays in memory and the next save tries again.
// - The third refused login ends the connection.
#include <cstdint>
#include <string>
#include <vector>

#include "engine/server/connections/session_thread.h"

namespace zeltra {

class TDataServer;
struct TChangeResult;
struct TOwnerKind;

class TAdminThread : public TSessionThread {
public:
    TAdminThread(TDataServer& server, TWireSocket socket);
    ~TAdminThread() override;

protected:
    void Connect() override;
    void Reconnect() override;
    void Login() override;
    void Logout() override;
    void DispatchSessionRequest(uint16_t code) override;
    void DoneConnection() override;

private:
    // Raises 11289 when the session's user is no administrator any more.
    void CheckAdministrator();

    // The requests after login; false for a code that is none of them.
    bool ServeConfigurationRequest(uint16_t code);
    bool ServeServerRequest(uint16_t code);

    // Users, databases, procedures, events and settings (admin_configuration_requests.cpp).
    void AddUser(bool adding);
    void DeleteUser();
    void GetUser();
    void StoreDatabase(bool adding);
    void DeleteDatabase();
    void GetDatabase();
    void GetDatabaseUserNames();
    void AddProcedure();
    void ModifyProcedure();
    void DeleteProcedure();
    void GetProcedure();
    void GetProcedureUserNames();
    // The user entries of a database or a procedure.
    enum class TOwnerUserRequest { Add, Modify, Delete, Get };
    void ServeOwnerUser(const TOwnerKind& kind, TOwnerUserRequest request);
    [[noreturn]] void RaiseOwnerUserError(const TOwnerKind& kind, const rtl::ShortString& owner,
                                          const rtl::ShortString& user, uint16_t entryError);
    void StoreEvent(bool adding);
    void DeleteEvent();
    void GetEvent();
    void ModifyConfig();
    void GetConfig();

    // Log, listener, sessions and server facts (admin_server_requests.cpp).
    void GetLogRecord();
    void GetSessionInfo();
    void DisconnectSession(bool remove);

    // ---- Replies -------------------------------------------------------------
    void ReplyDone();
    // Done, or 9218 naming the configuration file when its save failed.
    void ReplySaved(const TChangeResult& result);
    void ReplyList(const std::vector<std::string>& names);
    std::vector<std::string> ReadList();

    TDataServer& server_;
    int refusedLogins_ = 0;
};

}  // namespace zeltra
