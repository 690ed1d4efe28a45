#pragma once
// Everything an administrator sets on the server: the addresses that may
// connect, limits and timers, the temporary folder, users, databases and
// procedures with the rights of user name patterns, and scheduled events.
//
// Invariants: one re-entrant lock guards every field and is held for the
// whole of each operation, the file writes included. An operation that
// changes something marks the configuration modified and saves before it
// returns; a failed save keeps the change in memory (and Modified set, so the
// next change or the shutdown tries again) and is reported in the result. A
// False result means nothing was done. Names ignore case.
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/foundation/core/engine_hooks.h"
#include "engine/foundation/crypto/md5.h"
#include "engine/server/configuration/config_records.h"

namespace zeltra {

class TDataEngine;
class TServerLog;

// The built-in administrator a fresh configuration starts with. The host
// sets these like the configuration password, never from a command line.
struct TBuiltInAdministrator {
    std::string UserName = "Admin";
    std::string Password = "Plinvet";
};

// What a changing operation did: Done is False when nothing was done (the
// name is missing or exists); SaveError holds the message of a failed save.
struct TChangeResult {
    bool Done = false;
    bool BadDirectory = false;
    std::string SaveError;
    explicit operator bool() const { return Done; }
};

struct TDatabaseInfo {
    std::string Description;
    std::string Directory;  // as stored, not expanded
};

class TConfiguration {
public:
    TConfiguration(TServerLog& log, TDataEngine& engine, TBuiltInAdministrator administrator = {});
    ~TConfiguration();
    TConfiguration(const TConfiguration&) = delete;
    TConfiguration& operator=(const TConfiguration&) = delete;

    // ---- Life and file -------------------------------------------------------
    void SetFileName(std::string fileName);
    // Ignored when it equals the current password but for case.
    void SetPassword(std::string_view password);
    // Fills the configuration from its file, or with the defaults when there
    // is none or it cannot be read; never raises.
    void Load();
    // Writes the configuration when modified; the message of a failure, empty
    // on success. Never raises.
    std::string Save();
    void SetDefaults();
    void CheckTempDirectory();
    bool Modified();

    // ---- Settings ------------------------------------------------------------
    TConfigSettings GetSettings();
    TChangeResult SetSettings(const TConfigSettings& settings);

    // ---- Checks of the two servers -------------------------------------------
    bool IsAddressAllowed(std::string_view address);
    bool CheckLogin(std::string_view userName, std::string_view password);
    bool IsAdministrator(std::string_view userName);
    bool AddUserConnection(std::string_view userName);
    void RemoveUserConnection(std::string_view userName);
    std::vector<std::string> GetDatabaseNames(std::string_view userName, bool checkRights);
    std::vector<std::string> GetProcedureNames(std::string_view userName, bool checkRights);
    // The database's folder made absolute and cut to MaxLength, for a user who may read it.
    std::optional<std::string> GetDatabaseDirectory(std::string_view userName, std::string_view databaseName,
                                                    std::size_t maxLength);
    uint32_t GetDatabaseRights(std::string_view userName, std::string_view databaseName);
    bool CanExecuteProcedure(std::string_view userName, std::string_view procedureName);
    TChangeResult ChangeUserPassword(std::string_view userName, std::string_view newPassword);

    // ---- Users ---------------------------------------------------------------
    std::vector<std::string> GetUserNames();
    // Password, Description, Administrator and MaxConnections of User count.
    TChangeResult AddUser(std::string_view userName, const TConfigUser& user);
    TChangeResult ModifyUser(std::string_view userName, const TConfigUser& user);
    TChangeResult DeleteUser(std::string_view userName);
    std::optional<TConfigUser> GetUser(std::string_view userName);

    // ---- Databases and their users -------------------------------------------
    TChangeResult AddDatabase(std::string_view databaseName, std::string_view description,
                              std::string_view directory);
    TChangeResult ModifyDatabase(std::string_view databaseName, std::string_view description,
                                 std::string_view directory);
    TChangeResult DeleteDatabase(std::string_view databaseName);
    std::optional<TDatabaseInfo> GetDatabaseInfo(std::string_view databaseName);
    std::optional<std::vector<std::string>> GetDatabaseUserNames(std::string_view databaseName);
    TChangeResult AddDatabaseUser(std::string_view databaseName, std::string_view userName, uint32_t rights);
    TChangeResult ModifyDatabaseUser(std::string_view databaseName, std::string_view userName,
                                     uint32_t rights);
    TChangeResult DeleteDatabaseUser(std::string_view databaseName, std::string_view userName);
    // The entry of exactly that name, no pattern matching.
    std::optional<uint32_t> GetDatabaseUserRights(std::string_view databaseName, std::string_view userName);

    // ---- Procedures and their users ------------------------------------------
    TChangeResult AddProcedure(std::string_view procedureName, std::string_view description);
    TChangeResult ModifyProcedure(std::string_view procedureName, std::string_view description);
    TChangeResult DeleteProcedure(std::string_view procedureName);
    std::optional<std::string> GetProcedureInfo(std::string_view procedureName);
    std::optional<std::vector<std::string>> GetProcedureUserNames(std::string_view procedureName);
    TChangeResult AddProcedureUser(std::string_view procedureName, std::string_view userName,
                                   uint32_t rights);
    TChangeResult ModifyProcedureUser(std::string_view procedureName, std::string_view userName,
                                      uint32_t rights);
    TChangeResult DeleteProcedureUser(std::string_view procedureName, std::string_view userName);
    std::optional<uint32_t> GetProcedureUserRights(std::string_view procedureName, std::string_view userName);

    // ---- Events --------------------------------------------------------------
    std::vector<std::string> GetEventNames();
    TChangeResult AddEvent(std::string_view eventName, const TEventSchedule& schedule);
    // Replaces the schedule; LastRun stays.
    TChangeResult ModifyEvent(std::string_view eventName, const TEventSchedule& schedule);
    TChangeResult DeleteEvent(std::string_view eventName);
    std::optional<TConfigEvent> GetEvent(std::string_view eventName);
    // Does not save.
    bool SetEventRunning(std::string_view eventName, bool running);
    TChangeResult EventCompleted(std::string_view eventName);

private:
    using TLock = std::lock_guard<std::recursive_mutex>;

    // Marks the change and saves; the result of a done change.
    TChangeResult Changed();
    template <typename T>
    TChangeResult AddRights(TNameList<T>& owners, std::string_view ownerName, std::string_view userName,
                            uint32_t rights);
    template <typename T>
    TChangeResult ModifyRights(TNameList<T>& owners, std::string_view ownerName, std::string_view userName,
                               uint32_t rights);
    template <typename T>
    TChangeResult DeleteRights(TNameList<T>& owners, std::string_view ownerName, std::string_view userName);
    TChangeResult StoreDatabase(std::string_view databaseName, std::string_view description,
                                std::string_view directory, bool adding);
    std::vector<std::string> NamesWithRight(std::string_view userName, bool checkRights, bool procedures);

    // The file's reading and writing (configuration_file.cpp).
    // Empty when the file filled the configuration, else what went wrong.
    std::string TryLoad();
    // Moves an unreadable file out of the way of later saves.
    void SetAside();
    void WriteFile();
    // Where a save writes before the file takes the new bytes.
    std::string TemporaryName() const;

    TServerLog& log_;
    TDataEngine& engine_;
    const TBuiltInAdministrator administrator_;
    std::recursive_mutex configLock_;
    std::string password_;
    TMD5Digest keyDigest_{};
    std::unique_ptr<TCryptoContext> cipher_;
    std::string fileName_;
    TConfigState state_;
    bool modified_ = false;
    // After the file could not be read: saves move no file to the backup,
    // which still holds the last good configuration.
    bool keepBackup_ = false;
    // The unreadable file could not be moved aside: no save may replace it.
    bool saveRefused_ = false;
};

}  // namespace zeltra
