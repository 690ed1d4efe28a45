// The admin requests on users, databases, procedures, events and settings.
// Names come from the client: every one is read as a short string (15002
// past 255 characters) and looked up without case.
#include <algorithm>
#include <array>

#include "engine/foundation/core/data_engine.h"
#include "engine/foundation/core/raise_error.h"
#include "engine/server/admin/admin_thread.h"
#include "engine/server/data_server.h"
#include "engine/wire/wire_versions.h"
#include "platform/rtl/ansi_case.h"

namespace zeltra {
namespace {

// Clients from this version send and get a user's connection limit.
constexpr int64_t kUserLimitVersion = 40900;
// Put into the user record when the client is too old to send a limit, on a modify as well as on
// an add.
constexpr uint16_t kDefaultUserLimit = 100;
// The shortest connect time-out an administrator can set, in seconds.
constexpr uint16_t kMinConnectTimeout = 60;

// Names no configured database may take: the in-memory database and the
// server's own query database.
bool IsReservedDatabaseName(std::string_view name) {
    // Compared without case, so MEMORY is refused like Memory. Only adding a database asks this.
    return rtl::AnsiSameText(name, "Memory") || rtl::AnsiSameText(name, "Remote_Query");
}

// A list: its count, then that many texts.
void WriteList(TMessageWriter& writer, const std::vector<std::string>& texts) {
    writer.WriteValue<int32_t>(static_cast<int32_t>(texts.size()));
    for (const std::string& text : texts) writer.WriteText(text);
}

template <std::size_t N>
std::array<uint8_t, N> ReadFlags(TMessageReader& params) {
    // Exactly N bytes are taken with no count in front, so N must match what the client sends: 7
    // for the days and 12 for the months of an event.
    std::array<uint8_t, N> flags{};
    params.ReadExact(flags);
    return flags;
}

}  // namespace

// ---- Replies ------------------------------------------------------------------------

void TAdminThread::ReplyDone() {
    BeginReply(0);
    FinishReply();
}

void TAdminThread::ReplySaved(const TChangeResult& result) {
    // The user, database, procedure and event changes test for a refusal before they come here, so
    // an error left at this point is about writing the configuration file. The client then gets a
    // write error with that file's name in the TableName place, and no success reply.
    if (!result.SaveError.empty())
        RaiseEngineError(ZELTRA_WRITEERR, {.TableName = rtl::ShortString(server_.ConfigFileName())});
    ReplyDone();
}

void TAdminThread::ReplyList(const std::vector<std::string>& names) {
    BeginReply(0);
    WriteList(Reply(), names);
    FinishReply();
}

std::vector<std::string> TAdminThread::ReadList() {
    // A count of 0 or less gives an empty list, since the loop then never runs. Each entry is read
    // as a short string and so has the 255-character limit of names.
    const auto count = Params().ReadValue<int32_t>();
    std::vector<std::string> texts;
    // Each text takes at least its 4-byte length, so a count the message
    // cannot hold fails at the first missing text, before any large reserve.
    for (int32_t n = 0; n < count; ++n) texts.push_back(Params().ReadShortString().str());
    return texts;
}

// The database user requests and the procedure user requests share their
// shape: an owner (database or procedure), a user name, and rights.
struct TOwnerKind {
    uint16_t InvalidUser;
    uint16_t MissingOwner;
    uint16_t MissingUser;
    uint16_t DuplicateUser;
    // The context naming the owner (and the user, when given).
    TErrorContext (*Context)(const rtl::ShortString& owner, const rtl::ShortString& user);
    bool (*Exists)(TConfiguration& configuration, std::string_view owner);
    // The member pointers let one request routine serve both kinds of owner. A false result says
    // only that nothing was done; it covers a missing owner as well as a problem with the entry,
    // and Exists is asked afterwards to tell the two apart.
    TChangeResult (TConfiguration::*Add)(std::string_view, std::string_view, uint32_t);
    TChangeResult (TConfiguration::*Modify)(std::string_view, std::string_view, uint32_t);
    TChangeResult (TConfiguration::*Delete)(std::string_view, std::string_view);
    std::optional<uint32_t> (TConfiguration::*Get)(std::string_view, std::string_view);
};

namespace {

// The initializers follow the order of the struct's fields. The first four have one type, so
// swapping two would still compile and send the wrong error: empty user, missing owner, missing
// user, duplicate user.
const TOwnerKind kDatabaseUsers{ZELTRA_REMOTEINVDBUSER,
                                ZELTRA_REMOTENODB,
                                ZELTRA_REMOTENODBUSER,
                                ZELTRA_REMOTEDUPDBUSER,
                                [](const rtl::ShortString& owner, const rtl::ShortString& user) {
                                    return TErrorContext{.UserName = user, .DatabaseName = owner};
                                },
                                [](TConfiguration& configuration, std::string_view owner) {
                                    return configuration.GetDatabaseInfo(owner).has_value();
                                },
                                &TConfiguration::AddDatabaseUser,
                                &TConfiguration::ModifyDatabaseUser,
                                &TConfiguration::DeleteDatabaseUser,
                                &TConfiguration::GetDatabaseUserRights};

// 11299 to 11307 have texts but no constant names.
const TOwnerKind kProcedureUsers{11302,
                                 11300,
                                 11303,
                                 11304,
                                 [](const rtl::ShortString& owner, const rtl::ShortString& user) {
                                     // The owner goes into ProcedureName here, where the database
                                     // table fills DatabaseName, so the error names the right kind
                                     // of object. The four codes above are 11302 for an empty
                                     // user, 11300 for a missing procedure, 11303 for a missing
                                     // user and 11304 for a duplicate.
                                     return TErrorContext{.UserName = user, .ProcedureName = owner};
                                 },
                                 [](TConfiguration& configuration, std::string_view owner) {
                                     return configuration.GetProcedureInfo(owner).has_value();
                                 },
                                 &TConfiguration::AddProcedureUser,
                                 &TConfiguration::ModifyProcedureUser,
                                 &TConfiguration::DeleteProcedureUser,
                                 &TConfiguration::GetProcedureUserRights};

}  // namespace

// ---- Dispatch -----------------------------------------------------------------------

bool TAdminThread::ServeConfigurationRequest(uint16_t code) {
    // A known code is answered in full by its handler or ends in an exception. False comes back
    // for an unknown code only, with no parameter read and no reply begun, so the caller still has
    // the message untouched. A case that replied and then returned False would break this.
    TConfiguration& configuration = server_.Configuration();
    switch (code) {
        case REQUEST_GETUSERNAMES:
            ReplyList(configuration.GetUserNames());
            return true;
        case REQUEST_ADDUSER:
            AddUser(true);
            return true;
        case REQUEST_MODIFYUSER:
            AddUser(false);
            return true;
        case REQUEST_DELETEUSER:
            DeleteUser();
            return true;
        case REQUEST_GETUSER:
            GetUser();
            return true;
        case REQUEST_GETDBNAMES:
            // The user name comes from the thread, not from the request message. The flag differs
            // from the one for procedures below, False here and True there, so the two calls are
            // not interchangeable in form.
            ReplyList(configuration.GetDatabaseNames(GetUserName().view(), false));
            return true;
        case REQUEST_GETPROCNAMES:
            ReplyList(configuration.GetProcedureNames(GetUserName().view(), true));
            return true;
        case REQUEST_ADDDB:
            StoreDatabase(true);
            return true;
        case REQUEST_MODIFYDB:
            StoreDatabase(false);
            return true;
        case REQUEST_DELETEDB:
            DeleteDatabase();
            return true;
        case REQUEST_GETDB:
            GetDatabase();
            return true;
        case REQUEST_GETDBUSERNAMES:
            GetDatabaseUserNames();
            return true;
        case REQUEST_ADDDBUSER:
            // The add, modify, delete and get requests on owner users all go through
            // ServeOwnerUser; the table passed in decides which configuration methods run and
            // which errors are sent.
            ServeOwnerUser(kDatabaseUsers, TOwnerUserRequest::Add);
            return true;
        case REQUEST_MODIFYDBUSER:
            ServeOwnerUser(kDatabaseUsers, TOwnerUserRequest::Modify);
            return true;
        case REQUEST_DELETEDBUSER:
            ServeOwnerUser(kDatabaseUsers, TOwnerUserRequest::Delete);
            return true;
        case REQUEST_GETDBUSER:
            ServeOwnerUser(kDatabaseUsers, TOwnerUserRequest::Get);
            return true;
        case REQUEST_ADDPROC:
            AddProcedure();
            return true;
        case REQUEST_MODIFYPROC:
            ModifyProcedure();
            return true;
        case REQUEST_DELETEPROC:
            DeleteProcedure();
            return true;
        case REQUEST_GETPROC:
            GetProcedure();
            return true;
        case REQUEST_GETPROCUSERNAMES:
            GetProcedureUserNames();
            return true;
        case REQUEST_ADDPROCUSER:
            ServeOwnerUser(kProcedureUsers, TOwnerUserRequest::Add);
            return true;
        case REQUEST_MODIFYPROCUSER:
            ServeOwnerUser(kProcedureUsers, TOwnerUserRequest::Modify);
            return true;
        case REQUEST_DELETEPROCUSER:
            ServeOwnerUser(kProcedureUsers, TOwnerUserRequest::Delete);
            return true;
        case REQUEST_GETPROCUSER:
            ServeOwnerUser(kProcedureUsers, TOwnerUserRequest::Get);
            return true;
        case REQUEST_GETEVENTNAMES:
            ReplyList(configuration.GetEventNames());
            return true;
        case REQUEST_ADDEVENT:
            StoreEvent(true);
            return true;
        case REQUEST_MODIFYEVENT:
            StoreEvent(false);
            return true;
        case REQUEST_DELETEEVENT:
            DeleteEvent();
            return true;
        case REQUEST_GETEVENT:
            GetEvent();
            return true;
        case REQUEST_MODIFYCONFIG:
            ModifyConfig();
            return true;
        case REQUEST_GETCONFIG:
            GetConfig();
            return true;
        default:
            return false;
    }
}

// ---- Users --------------------------------------------------------------------------

void TAdminThread::AddUser(bool adding) {
    // The reads follow the order of the message: name, password, description, administrator,
    // limit. The reader is given no field names, so a read moved or left out would shift the
    // meaning of those after it.
    const rtl::ShortString userName = Params().ReadShortString();
    TConfigUser user;
    user.Password = Params().ReadShortString().str();
    user.Description = Params().ReadShortString().str();
    user.Administrator = Params().ReadBool();
    // An older client sends nothing here, so reading a limit from its message would fail or take
    // bytes that are not one. Version 40800 gives 100, version 40900 the number sent.
    user.MaxConnections =
        ClientVersion >= kUserLimitVersion ? Params().ReadValue<uint16_t>() : kDefaultUserLimit;
    TConfiguration& configuration = server_.Configuration();
    if (adding) {
        if (userName.empty()) RaiseEngineError(ZELTRA_REMOTEINVUSER);
        const TChangeResult added = configuration.AddUser(userName.view(), user);
        if (!added) RaiseEngineError(ZELTRA_REMOTEDUPUSER, {.UserName = userName});
        ReplySaved(added);
        return;
    }
    const TChangeResult modified = configuration.ModifyUser(userName.view(), user);
    if (!modified) RaiseEngineError(ZELTRA_REMOTENOUSER, {.UserName = userName});
    ReplySaved(modified);
}

void TAdminThread::DeleteUser() {
    const rtl::ShortString userName = Params().ReadShortString();
    const TChangeResult deleted = server_.Configuration().DeleteUser(userName.view());
    if (!deleted) RaiseEngineError(ZELTRA_REMOTENOUSER, {.UserName = userName});
    ReplySaved(deleted);
}

// The stored password never leaves the server: the reply's password text is empty.
void TAdminThread::GetUser() {
    const rtl::ShortString userName = Params().ReadShortString();
    const std::optional<TConfigUser> user = server_.Configuration().GetUser(userName.view());
    // Raised before BeginReply, so a missing user never leaves a reply half written. The other Get
    // requests that can fail on a name keep the same order.
    if (!user) RaiseEngineError(ZELTRA_REMOTENOUSER, {.UserName = userName});
    BeginReply(0);
    // The empty text holds the password's place in the reply; without it a client would read the
    // description as the password.
    Reply().WriteText("");
    Reply().WriteText(user->Description);
    Reply().WriteBool(user->Administrator);
    // Written under the same condition as AddUser reads it. An older client does not expect these
    // two bytes.
    if (ClientVersion >= kUserLimitVersion) Reply().WriteValue<uint16_t>(user->MaxConnections);
    FinishReply();
}

// ---- Databases ----------------------------------------------------------------------

void TAdminThread::StoreDatabase(bool adding) {
    const rtl::ShortString databaseName = Params().ReadShortString();
    const rtl::ShortString description = Params().ReadShortString();
    const rtl::ShortString directory = Params().ReadShortString();
    TConfiguration& configuration = server_.Configuration();
    // Modify skips the check because it creates no name: a reserved or empty one is looked up and,
    // when not configured, gives the missing database error.
    if (adding && (databaseName.empty() || IsReservedDatabaseName(databaseName.view())))
        RaiseEngineError(ZELTRA_REMOTEINVDB);
    const TChangeResult stored =
        adding ? configuration.AddDatabase(databaseName.view(), description.view(), directory.view())
               : configuration.ModifyDatabase(databaseName.view(), description.view(), directory.view());
    // Tested before the general failure, so that a bad directory is not reported as a duplicate or
    // missing database. It shares its code with a bad name, and neither carries a context.
    if (stored.BadDirectory) RaiseEngineError(ZELTRA_REMOTEINVDB);
    if (!stored)
        RaiseEngineError(adding ? ZELTRA_REMOTEDUPDB : ZELTRA_REMOTENODB, {.DatabaseName = databaseName});
    ReplySaved(stored);
}

void TAdminThread::DeleteDatabase() {
    const rtl::ShortString databaseName = Params().ReadShortString();
    const TChangeResult deleted = server_.Configuration().DeleteDatabase(databaseName.view());
    if (!deleted) RaiseEngineError(ZELTRA_REMOTENODB, {.DatabaseName = databaseName});
    ReplySaved(deleted);
}

void TAdminThread::GetDatabase() {
    const rtl::ShortString databaseName = Params().ReadShortString();
    const std::optional<TDatabaseInfo> info = server_.Configuration().GetDatabaseInfo(databaseName.view());
    if (!info) RaiseEngineError(ZELTRA_REMOTENODB, {.DatabaseName = databaseName});
    BeginReply(0);
    Reply().WriteText(info->Description);
    Reply().WriteText(info->Directory);
    FinishReply();
}

void TAdminThread::GetDatabaseUserNames() {
    const rtl::ShortString databaseName = Params().ReadShortString();
    const auto names = server_.Configuration().GetDatabaseUserNames(databaseName.view());
    // No value means that the database is missing. A database without users gives an empty list,
    // which goes out as a count of 0.
    if (!names) RaiseEngineError(ZELTRA_REMOTENODB, {.DatabaseName = databaseName});
    ReplyList(*names);
}

// Raises the error of a request on an owner's user entry that found nothing
// to do: the owner is missing, or else the entry (entryError).
[[noreturn]] void TAdminThread::RaiseOwnerUserError(const TOwnerKind& kind, const rtl::ShortString& owner,
                                                    const rtl::ShortString& user, uint16_t entryError) {
    // Take a failed add of user clerk to database sales: when sales is not configured, the client
    // gets the missing owner error naming sales alone; when it is, the duplicate error naming
    // both. The owner is checked first, as its absence would otherwise be reported as a problem of
    // the entry.
    if (!kind.Exists(server_.Configuration(), owner.view()))
        RaiseEngineError(kind.MissingOwner, kind.Context(owner, {}));
    RaiseEngineError(entryError, kind.Context(owner, user));
}

// One routine for two kinds of owner and four actions. Owner and user come first in each of the
// messages; the rights follow only for Add and Modify, so they are read inside those cases. Each
// path sends one reply or raises.
void TAdminThread::ServeOwnerUser(const TOwnerKind& kind, TOwnerUserRequest request) {
    TConfiguration& configuration = server_.Configuration();
    const rtl::ShortString owner = Params().ReadShortString();
    const rtl::ShortString user = Params().ReadShortString();
    switch (request) {
        case TOwnerUserRequest::Add: {
            const auto rights = Params().ReadValue<uint32_t>();
            if (user.empty()) RaiseEngineError(kind.InvalidUser);
            // The parentheses around the member access are needed: a call binds tighter than .*
            // and would be applied to the member pointer itself.
            const TChangeResult added = (configuration.*kind.Add)(owner.view(), user.view(), rights);
            if (!added) RaiseOwnerUserError(kind, owner, user, kind.DuplicateUser);
            ReplySaved(added);
            return;
        }
        case TOwnerUserRequest::Modify: {
            const auto rights = Params().ReadValue<uint32_t>();
            const TChangeResult modified = (configuration.*kind.Modify)(owner.view(), user.view(), rights);
            if (!modified) RaiseOwnerUserError(kind, owner, user, kind.MissingUser);
            ReplySaved(modified);
            return;
        }
        case TOwnerUserRequest::Delete: {
            const TChangeResult deleted = (configuration.*kind.Delete)(owner.view(), user.view());
            if (!deleted) RaiseOwnerUserError(kind, owner, user, kind.MissingUser);
            ReplySaved(deleted);
            return;
        }
        case TOwnerUserRequest::Get: {
            const std::optional<uint32_t> rights = (configuration.*kind.Get)(owner.view(), user.view());
            // Tests whether a value is present, so rights of 0 are sent as 0 and not taken for a
            // missing entry.
            if (!rights) RaiseOwnerUserError(kind, owner, user, kind.MissingUser);
            BeginReply(0);
            Reply().WriteValue<uint32_t>(*rights);
            FinishReply();
            return;
        }
    }
}

// ---- Procedures ---------------------------------------------------------------------

void TAdminThread::AddProcedure() {
    const rtl::ShortString procedureName = Params().ReadShortString();
    const rtl::ShortString description = Params().ReadShortString();
    // Procedure errors: 11299 for an empty name, 11301 for a name already taken, 11300 for one
    // that is missing. Only the last has a field in kProcedureUsers, which the routines below use.
    if (procedureName.empty()) RaiseEngineError(11299);
    const TChangeResult added =
        server_.Configuration().AddProcedure(procedureName.view(), description.view());
    if (!added) RaiseEngineError(11301, {.ProcedureName = procedureName});
    ReplySaved(added);
}

void TAdminThread::ModifyProcedure() {
    const rtl::ShortString procedureName = Params().ReadShortString();
    const rtl::ShortString description = Params().ReadShortString();
    const TChangeResult modified =
        server_.Configuration().ModifyProcedure(procedureName.view(), description.view());
    // Taken from the table so that a missing procedure gives 11300 here and in the user requests
    // alike.
    if (!modified) RaiseEngineError(kProcedureUsers.MissingOwner, {.ProcedureName = procedureName});
    ReplySaved(modified);
}

void TAdminThread::DeleteProcedure() {
    const rtl::ShortString procedureName = Params().ReadShortString();
    const TChangeResult deleted = server_.Configuration().DeleteProcedure(procedureName.view());
    if (!deleted) RaiseEngineError(kProcedureUsers.MissingOwner, {.ProcedureName = procedureName});
    ReplySaved(deleted);
}

void TAdminThread::GetProcedure() {
    const rtl::ShortString procedureName = Params().ReadShortString();
    const std::optional<std::string> description =
        server_.Configuration().GetProcedureInfo(procedureName.view());
    // An empty description is a value too, so a procedure without one is found and sent as an
    // empty text.
    if (!description) RaiseEngineError(kProcedureUsers.MissingOwner, {.ProcedureName = procedureName});
    BeginReply(0);
    Reply().WriteText(*description);
    FinishReply();
}

void TAdminThread::GetProcedureUserNames() {
    const rtl::ShortString procedureName = Params().ReadShortString();
    const auto names = server_.Configuration().GetProcedureUserNames(procedureName.view());
    if (!names) RaiseEngineError(kProcedureUsers.MissingOwner, {.ProcedureName = procedureName});
    ReplyList(*names);
}

// ---- Events -------------------------------------------------------------------------

void TAdminThread::StoreEvent(bool adding) {
    const rtl::ShortString eventName = Params().ReadShortString();
    // The schedule is read completely, in message order, before the name is checked or anything is
    // stored, so a message that ends early changes nothing.
    TEventSchedule schedule;
    schedule.Description = Params().ReadShortString().str();
    schedule.RunType = Params().ReadValue<uint8_t>();
    schedule.StartDate = Params().ReadValue<double>();
    schedule.EndDate = Params().ReadValue<double>();
    schedule.StartTime = Params().ReadValue<double>();
    schedule.EndTime = Params().ReadValue<double>();
    schedule.Interval = Params().ReadValue<uint16_t>();
    schedule.Days = ReadFlags<7>(Params());
    schedule.DayOfMonth = Params().ReadValue<uint8_t>();
    schedule.DayOfWeek = Params().ReadValue<uint8_t>();
    schedule.Months = ReadFlags<12>(Params());
    TConfiguration& configuration = server_.Configuration();
    if (adding) {
        // Event errors: 11305 for an empty name when adding, 11307 for a name already taken, 11306
        // for one that is missing on a modify, delete or get.
        if (eventName.empty()) RaiseEngineError(11305);
        const TChangeResult added = configuration.AddEvent(eventName.view(), schedule);
        if (!added) RaiseEngineError(11307, {.EventName = eventName});
        ReplySaved(added);
        return;
    }
    const TChangeResult modified = configuration.ModifyEvent(eventName.view(), schedule);
    if (!modified) RaiseEngineError(11306, {.EventName = eventName});
    ReplySaved(modified);
}

void TAdminThread::DeleteEvent() {
    const rtl::ShortString eventName = Params().ReadShortString();
    const TChangeResult deleted = server_.Configuration().DeleteEvent(eventName.view());
    if (!deleted) RaiseEngineError(11306, {.EventName = eventName});
    ReplySaved(deleted);
}

void TAdminThread::GetEvent() {
    const rtl::ShortString eventName = Params().ReadShortString();
    const std::optional<TConfigEvent> event = server_.Configuration().GetEvent(eventName.view());
    if (!event) RaiseEngineError(11306, {.EventName = eventName});
    const TEventSchedule& schedule = event->Schedule;
    BeginReply(0);
    Reply().WriteText(schedule.Description);
    Reply().WriteValue<uint8_t>(schedule.RunType);
    Reply().WriteValue<double>(schedule.StartDate);
    Reply().WriteValue<double>(schedule.EndDate);
    Reply().WriteValue<double>(schedule.StartTime);
    Reply().WriteValue<double>(schedule.EndTime);
    Reply().WriteValue<uint16_t>(schedule.Interval);
    Reply().WriteParam(schedule.Days);
    Reply().WriteValue<uint8_t>(schedule.DayOfMonth);
    Reply().WriteValue<uint8_t>(schedule.DayOfWeek);
    Reply().WriteParam(schedule.Months);
    // The last run follows the fields shared with StoreEvent, which does not read one: it can be
    // fetched but not set by these requests.
    Reply().WriteValue<double>(event->LastRun);
    FinishReply();
}

// ---- Settings -----------------------------------------------------------------------

void TAdminThread::ModifyConfig() {
    TConfigSettings settings;
    settings.DenyLogins = Params().ReadBool();
    settings.MaxConnections = Params().ReadValue<uint16_t>();
    // A low value is raised to 60 and not refused: 0 and 30 both become 60, 300 stays 300. Both
    // arguments are uint16_t, which std::max needs to deduce its type.
    settings.ConnectTimeout = std::max(Params().ReadValue<uint16_t>(), kMinConnectTimeout);
    settings.DeadSessionInterval = Params().ReadValue<uint16_t>();
    settings.DeadSessionExpiration = Params().ReadValue<uint16_t>();
    settings.MaxDeadSessions = Params().ReadValue<uint16_t>();
    settings.TempDirectory = Params().ReadShortString().str();
    // Both lists have the same form, so only their order tells them apart: authorized first,
    // blocked second, as in GetConfig.
    settings.AuthorizedAddresses = ReadList();
    settings.BlockedAddresses = ReadList();
    const TChangeResult stored = server_.Configuration().SetSettings(settings);
    // The running server gets the new interval before ReplySaved can raise, so it is passed on
    // even when the configuration file could not be written and the client receives an error.
    server_.SetDeadSessionInterval(settings.DeadSessionInterval);
    ReplySaved(stored);
}

void TAdminThread::GetConfig() {
    // The settings are held in a local value, so the whole reply is built from one state of them.
    const TConfigSettings settings = server_.Configuration().GetSettings();
    BeginReply(0);
    // Mirrors the reads of ModifyConfig field by field; this lets a client change one setting by
    // fetching them, altering it and sending all of them back.
    Reply().WriteBool(settings.DenyLogins);
    Reply().WriteValue<uint16_t>(settings.MaxConnections);
    Reply().WriteValue<uint16_t>(settings.ConnectTimeout);
    Reply().WriteValue<uint16_t>(settings.DeadSessionInterval);
    Reply().WriteValue<uint16_t>(settings.DeadSessionExpiration);
    Reply().WriteValue<uint16_t>(settings.MaxDeadSessions);
    Reply().WriteText(settings.TempDirectory);
    WriteList(Reply(), settings.AuthorizedAddresses);
    WriteList(Reply(), settings.BlockedAddresses);
    FinishReply();
}

}  // namespace zeltra
