/*
 * Holds the server's configuration in memory and answers questions about it: who may connect, log
 * in, open a database or run a procedure, and when an event last ran. Everything lives in state_,
 * and methods take configLock_ themselves or through the helper they call. Several call one
 * another with the lock held, so it must be recursive. A change edits state_ and ends in Changed,
 * which saves at once; a request that cannot be met returns an empty result and saves nothing.
 * Getters hand out copies, which stay valid after the lock is released.
 */
#include "engine/server/configuration/configuration.h"

#include <cmath>
#include <filesystem>
#include <system_error>

#include "engine/foundation/core/data_engine.h"
#include "engine/foundation/text/path_names.h"
#include "engine/server/server_log.h"
#include "engine/storage/tables/data_session.h"
#include "platform/os/file_names.h"
#include "platform/os/own_temp_folder.h"
#include "platform/rtl/ansi_case.h"
#include "platform/rtl/clock.h"

namespace zeltra {

namespace {

// Names and texts are kept to 255 characters, as the file stores them.
std::string Cut(std::string_view text) {
    return std::string(text.substr(0, rtl::ShortString::kMaxLength));
}

// Copies the names in list order, so the result can be used after the lock is released or the list
// has changed.
template <typename T>
std::vector<std::string> NamesOf(const TNameList<T>& list) {
    std::vector<std::string> names;
    names.reserve(list.size());
    for (const auto& entry : list) names.push_back(entry.first);
    return names;
}

// Points into the list itself, so the result is good only under configLock_ and until that entry
// is erased. Adding other entries does not move it, as std::map keeps its nodes in place.
template <typename T>
T* Find(TNameList<T>& list, std::string_view name) {
    const auto found = list.find(name);
    return found == list.end() ? nullptr : &found->second;
}

// "::ffff:10.1.2.3" is the IPv4 peer 10.1.2.3 on a dual-stack socket; its
// patterns are written for the IPv4 form.
std::string_view IPv4Form(std::string_view address) {
    constexpr std::string_view kMappedPrefix = "::ffff:";
    if (address.size() > kMappedPrefix.size() &&
        rtl::AnsiSameText(address.substr(0, kMappedPrefix.size()), kMappedPrefix) &&
        address.find('.') != std::string_view::npos)
        return address.substr(kMappedPrefix.size());
    return address;
}

// An empty list matches nothing: with no authorized pattern every address is refused, with no
// blocked pattern none is.
bool MatchesAny(std::string_view address, const std::vector<std::string>& patterns) {
    for (const auto& pattern : patterns)
        if (NameMatches(address, pattern)) return true;
    return false;
}

// Directory made absolute, in the engine's form.
std::string ExpandDirectory(std::string_view directory) {
    const std::string normal = NormalizePathDelimiters(directory).str();
    // A leading backslash marks a path that is already absolute; anything else is taken from the
    // current directory. An empty text therefore gives the current directory itself.
    if (!normal.empty() && normal.front() == '\\') return normal;
    return AddPathDelimiter(os::GetCurrentDir()).str() + normal;
}

// The default folder, as saved, is the own folder of the user whose server
// saved it; it means the own folder of whoever runs this server, so that a
// configuration set up by one user and run by another (an administrator's,
// run as a service's user) never makes, writes or takes the first one's.
std::string TempDirectoryOfThisUser(std::string_view folder) {
    return os::IsOwnTempFolderOfAnyUser(folder) ? os::OwnTempFolder().str() : Cut(folder);
}

// Whether the folder exists or could be made, with every missing parent.
bool ForceDirectory(std::string_view directory) {
    std::error_code error;
    const std::filesystem::path path = os::ResolveOSFileName(ExpandDirectory(directory));
    // The return value of create_directories is no use here, since it is false for a folder that
    // already exists. The error code and the test below decide, and the test also turns down a
    // plain file of that name.
    std::filesystem::create_directories(path, error);
    return !error && std::filesystem::is_directory(path, error);
}

}  // namespace

TConfiguration::TConfiguration(TServerLog& log, TDataEngine& engine, TBuiltInAdministrator administrator)
    : log_(log), engine_(engine), administrator_(std::move(administrator)) {
    // Gives the object a cipher from the start, keyed by the engine's default password until
    // SetPassword is called with another.
    SetPassword(engine.DefaultPassword.view());
}

TConfiguration::~TConfiguration() = default;

void TConfiguration::SetFileName(std::string fileName) {
    TLock lock(configLock_);
    fileName_ = std::move(fileName);
}

void TConfiguration::SetPassword(std::string_view password) {
    TLock lock(configLock_);
    // Without the test of cipher_, the first call could return before any cipher was built if the
    // password equalled the initial password_.
    if (cipher_ && rtl::AnsiSameText(password, password_)) return;
    password_ = Cut(password);
    // Made from the cut password, so characters after the 255th have no part in the key.
    keyDigest_ = MD5DigestOfText(password_);
    int32_t contextBytes = 0;
    cipher_ = engine_.CryptoInit(keyDigest_, contextBytes);
}

// Replaces the whole state, including users and their counts of open connections. Unlike the
// setters it neither sets modified_ nor saves.
void TConfiguration::SetDefaults() {
    TLock lock(configLock_);
    state_ = TConfigState{};
    state_.Settings.TempDirectory = os::OwnTempFolder().str();
    // The list has just been emptied, so this creates the entry; MaxConnections keeps its default
    // of 100.
    TConfigUser& admin = state_.Users[administrator_.UserName];
    admin.UserTitle = "Server Administrator";
    admin.Password = administrator_.Password;
    admin.Description =
        "Default Administrator - For security reasons please remove after establishing existing users and "
        "administrators";
    admin.Administrator = true;
}

// Settles which temporary folder is used: another user's own folder is swapped for this user's,
// and a folder that cannot be made gives way to it as well. The outcome stays in memory and is not
// saved here.
void TConfiguration::CheckTempDirectory() {
    TLock lock(configLock_);
    // This user's own folder is made by the first session that needs it,
    // for him alone.
    const std::string own = os::OwnTempFolder().str();
    state_.Settings.TempDirectory = TempDirectoryOfThisUser(state_.Settings.TempDirectory);
    // The own folder is left out of ForceDirectory on purpose, which would make it here and now.
    if (state_.Settings.TempDirectory != own && !ForceDirectory(state_.Settings.TempDirectory))
        state_.Settings.TempDirectory = own;
}

bool TConfiguration::Modified() {
    TLock lock(configLock_);
    return modified_;
}

// Takes no lock, so the caller must hold configLock_ from its edit until this returns. Done speaks
// of the change in memory and is true even when saving fails; SaveError carries what Save
// returned.
TChangeResult TConfiguration::Changed() {
    modified_ = true;
    return {.Done = true, .SaveError = Save()};
}

// ---- Settings ---------------------------------------------------------------

TConfigSettings TConfiguration::GetSettings() {
    TLock lock(configLock_);
    return state_.Settings;
}

TChangeResult TConfiguration::SetSettings(const TConfigSettings& settings) {
    TLock lock(configLock_);
    // The group is replaced as a whole, so a caller who wants to change one value starts from
    // GetSettings.
    state_.Settings = settings;
    // The folder is not made or tested at this point; CheckTempDirectory does that.
    state_.Settings.TempDirectory = TempDirectoryOfThisUser(settings.TempDirectory);
    return Changed();
}

// ---- Checks -----------------------------------------------------------------

bool TConfiguration::IsAddressAllowed(std::string_view address) {
    TLock lock(configLock_);
    const std::string_view form = IPv4Form(address);
    return MatchesAny(form, state_.Settings.AuthorizedAddresses) &&
           !MatchesAny(form, state_.Settings.BlockedAddresses);
}

// The user name is found without regard to case, but the password must match exactly. An unknown
// user and a wrong password both give false.
bool TConfiguration::CheckLogin(std::string_view userName, std::string_view password) {
    TLock lock(configLock_);
    const TConfigUser* user = Find(state_.Users, userName);
    return user && user->Password == password;
}

bool TConfiguration::IsAdministrator(std::string_view userName) {
    TLock lock(configLock_);
    const TConfigUser* user = Find(state_.Users, userName);
    return user && user->Administrator;
}

// Tests and counts under one lock, so two logins at once cannot both take the last place. With
// MaxConnections 2 the third call fails until RemoveUserConnection is called; with 0 every call
// fails. Each success must be paired with one removal.
bool TConfiguration::AddUserConnection(std::string_view userName) {
    TLock lock(configLock_);
    TConfigUser* user = Find(state_.Users, userName);
    if (!user || user->Connections >= user->MaxConnections) return false;
    ++user->Connections;
    return true;
}

void TConfiguration::RemoveUserConnection(std::string_view userName) {
    TLock lock(configLock_);
    TConfigUser* user = Find(state_.Users, userName);
    // A user deleted and added again starts at 0 while older sessions may still be open; without
    // the test their release would wrap the 16-bit count to 65535.
    if (user && user->Connections > 0) --user->Connections;
}

// Starts from all names and strikes out those the user has no right to. Administrators, and
// callers that pass checkRights as false, get the full list.
std::vector<std::string> TConfiguration::NamesWithRight(std::string_view userName, bool checkRights,
                                                        bool procedures) {
    TLock lock(configLock_);
    std::vector<std::string> names = procedures ? NamesOf(state_.Procedures) : NamesOf(state_.Databases);
    if (!checkRights || IsAdministrator(userName)) return names;
    // The lookups cannot miss, because the names were copied from the same list under the lock
    // still held.
    std::erase_if(names, [&](const std::string& name) {
        const TRightsList& users = procedures ? state_.Procedures.find(name)->second.Users
                                              : state_.Databases.find(name)->second.Users;
        // One mask serves both lists because drRead and prExecute are both bit 0.
        return (GetUserRights(users, userName) & 1u) == 0;  // read, or execute
    });
    return names;
}

std::vector<std::string> TConfiguration::GetDatabaseNames(std::string_view userName, bool checkRights) {
    return NamesWithRight(userName, checkRights, /*procedures=*/false);
}

std::vector<std::string> TConfiguration::GetProcedureNames(std::string_view userName, bool checkRights) {
    return NamesWithRight(userName, checkRights, /*procedures=*/true);
}

std::optional<std::string> TConfiguration::GetDatabaseDirectory(std::string_view userName,
                                                                std::string_view databaseName,
                                                                std::size_t maxLength) {
    TLock lock(configLock_);
    const TConfigDatabase* database = Find(state_.Databases, databaseName);
    // An unknown database and a missing read right give the same empty answer. The test for the
    // database comes first and is needed for administrators, whose rights are complete even for a
    // name that does not exist.
    if (!database || (GetDatabaseRights(userName, databaseName) & drRead) == 0) return std::nullopt;
    return ExpandDirectory(database->Directory).substr(0, maxLength);
}

uint32_t TConfiguration::GetDatabaseRights(std::string_view userName, std::string_view databaseName) {
    TLock lock(configLock_);
    // Answered before the database is looked up: an administrator gets 2047, all eleven bits, for
    // any name, while others get 0 for an unknown one.
    if (IsAdministrator(userName)) return kAllRights;
    const TConfigDatabase* database = Find(state_.Databases, databaseName);
    return database ? GetUserRights(database->Users, userName) : 0;
}

bool TConfiguration::CanExecuteProcedure(std::string_view userName, std::string_view procedureName) {
    TLock lock(configLock_);
    const TConfigProcedure* procedure = Find(state_.Procedures, procedureName);
    // Here the procedure must exist even for an administrator, unlike in GetDatabaseRights.
    return procedure &&
           (IsAdministrator(userName) || (GetUserRights(procedure->Users, userName) & prExecute));
}

TChangeResult TConfiguration::ChangeUserPassword(std::string_view userName, std::string_view newPassword) {
    TLock lock(configLock_);
    TConfigUser* user = Find(state_.Users, userName);
    if (!user) return {};
    user->Password = Cut(newPassword);
    return Changed();
}

// ---- Users ------------------------------------------------------------------

std::vector<std::string> TConfiguration::GetUserNames() {
    TLock lock(configLock_);
    return NamesOf(state_.Users);
}

// Puts in a blank record and lets ModifyUser fill it, so there is one save for the whole step. The
// lock is held across both, and no other thread sees the blank user.
TChangeResult TConfiguration::AddUser(std::string_view userName, const TConfigUser& user) {
    TLock lock(configLock_);
    if (Find(state_.Users, userName)) return {};
    state_.Users.emplace(Cut(userName), TConfigUser{});
    return ModifyUser(userName, user);
}

TChangeResult TConfiguration::ModifyUser(std::string_view userName, const TConfigUser& user) {
    TLock lock(configLock_);
    TConfigUser* stored = Find(state_.Users, userName);
    if (!stored) return {};
    // Fields are copied one by one because assigning the whole record would overwrite Connections,
    // the count of sessions open right now.
    stored->Password = Cut(user.Password);
    stored->Description = Cut(user.Description);
    stored->Administrator = user.Administrator;
    // A limit below the current count closes no session; AddUserConnection just refuses new ones
    // until enough have ended.
    stored->MaxConnections = user.MaxConnections;
    return Changed();
}

// Does not touch the user's open sessions; when they end, RemoveUserConnection finds no entry and
// does nothing.
TChangeResult TConfiguration::DeleteUser(std::string_view userName) {
    TLock lock(configLock_);
    const auto found = state_.Users.find(userName);
    if (found == state_.Users.end()) return {};
    state_.Users.erase(found);
    return Changed();
}

std::optional<TConfigUser> TConfiguration::GetUser(std::string_view userName) {
    TLock lock(configLock_);
    const TConfigUser* user = Find(state_.Users, userName);
    return user ? std::optional(*user) : std::nullopt;
}

// ---- Databases --------------------------------------------------------------

TChangeResult TConfiguration::StoreDatabase(std::string_view databaseName, std::string_view description,
                                            std::string_view directory, bool adding) {
    TLock lock(configLock_);
    // One comparison covers both uses: adding needs the name to be free, modifying needs it to be
    // taken. Adding "Sales" when "SALES" exists compares true with true and returns.
    if ((Find(state_.Databases, databaseName) != nullptr) == adding) return {};
    // An empty folder would make the server's own folder, with its
    // configuration file, a database.
    if (directory.empty() || !ForceDirectory(directory)) return {.BadDirectory = true};
    // Reached only once the folder is there, so a bad one leaves the list as it was. The operator
    // creates the entry when adding and finds it when modifying; an existing entry keeps its
    // rights and the spelling of its name.
    TConfigDatabase& database = state_.Databases[Cut(databaseName)];
    database.Description = Cut(description);
    // Kept as given but for its delimiters. A relative folder is made absolute each time
    // GetDatabaseDirectory is asked, from the directory current at that moment.
    database.Directory = NormalizePathDelimiters(directory).str();
    return Changed();
}

TChangeResult TConfiguration::AddDatabase(std::string_view databaseName, std::string_view description,
                                          std::string_view directory) {
    return StoreDatabase(databaseName, description, directory, /*adding=*/true);
}

TChangeResult TConfiguration::ModifyDatabase(std::string_view databaseName, std::string_view description,
                                             std::string_view directory) {
    return StoreDatabase(databaseName, description, directory, /*adding=*/false);
}

// Removes the entry and the rights stored in it; the folder and its files stay on disk.
TChangeResult TConfiguration::DeleteDatabase(std::string_view databaseName) {
    TLock lock(configLock_);
    const auto found = state_.Databases.find(databaseName);
    if (found == state_.Databases.end()) return {};
    state_.Databases.erase(found);
    return Changed();
}

std::optional<TDatabaseInfo> TConfiguration::GetDatabaseInfo(std::string_view databaseName) {
    TLock lock(configLock_);
    const TConfigDatabase* database = Find(state_.Databases, databaseName);
    if (!database) return std::nullopt;
    // The directory comes back as stored, not made absolute as in GetDatabaseDirectory.
    return TDatabaseInfo{database->Description, database->Directory};
}

// ---- Rights entries of databases and procedures -----------------------------

template <typename T>
TChangeResult TConfiguration::AddRights(TNameList<T>& owners, std::string_view ownerName,
                                        std::string_view userName, uint32_t rights) {
    TLock lock(configLock_);
    T* owner = Find(owners, ownerName);
    // emplace refuses a pattern already in the list, also one that differs only in case, so
    // existing rights are not changed by adding.
    if (!owner || !owner->Users.emplace(Cut(userName), rights).second) return {};
    return Changed();
}

// Looks up the entry by its own text and not as a pattern: for "bob" it does not find a "*" entry,
// even if that is the one giving bob his rights.
template <typename T>
TChangeResult TConfiguration::ModifyRights(TNameList<T>& owners, std::string_view ownerName,
                                           std::string_view userName, uint32_t rights) {
    TLock lock(configLock_);
    T* owner = Find(owners, ownerName);
    uint32_t* entry = owner ? Find(owner->Users, userName) : nullptr;
    if (!entry) return {};
    *entry = rights;
    return Changed();
}

// Removing an entry can uncover a later one. With "*" gone, a user "bob" gets the rights of the
// next pattern that matches him, or 0 if there is none.
template <typename T>
TChangeResult TConfiguration::DeleteRights(TNameList<T>& owners, std::string_view ownerName,
                                           std::string_view userName) {
    TLock lock(configLock_);
    T* owner = Find(owners, ownerName);
    if (!owner) return {};
    const auto found = owner->Users.find(userName);
    if (found == owner->Users.end()) return {};
    owner->Users.erase(found);
    return Changed();
}

namespace {

// Tells an unknown owner, which gives no value, from an owner without entries, which gives an
// empty list. Takes no lock, so the caller must hold it, as for EntryRights.
template <typename T>
std::optional<std::vector<std::string>> EntryNames(TNameList<T>& owners, std::string_view ownerName) {
    const T* owner = Find(owners, ownerName);
    return owner ? std::optional(NamesOf(owner->Users)) : std::nullopt;
}

// The rights written in this one entry. What a user may really do comes from GetUserRights, where
// an earlier pattern can win.
template <typename T>
std::optional<uint32_t> EntryRights(TNameList<T>& owners, std::string_view ownerName,
                                    std::string_view userName) {
    T* owner = Find(owners, ownerName);
    const uint32_t* rights = owner ? Find(owner->Users, userName) : nullptr;
    return rights ? std::optional(*rights) : std::nullopt;
}

}  // namespace

std::optional<std::vector<std::string>> TConfiguration::GetDatabaseUserNames(std::string_view databaseName) {
    TLock lock(configLock_);
    return EntryNames(state_.Databases, databaseName);
}

TChangeResult TConfiguration::AddDatabaseUser(std::string_view databaseName, std::string_view userName,
                                              uint32_t rights) {
    // Only a reference to the list is passed on without the lock; AddRights takes it before
    // looking inside.
    return AddRights(state_.Databases, databaseName, userName, rights);
}

TChangeResult TConfiguration::ModifyDatabaseUser(std::string_view databaseName, std::string_view userName,
                                                 uint32_t rights) {
    return ModifyRights(state_.Databases, databaseName, userName, rights);
}

TChangeResult TConfiguration::DeleteDatabaseUser(std::string_view databaseName, std::string_view userName) {
    return DeleteRights(state_.Databases, databaseName, userName);
}

std::optional<uint32_t> TConfiguration::GetDatabaseUserRights(std::string_view databaseName,
                                                              std::string_view userName) {
    TLock lock(configLock_);
    return EntryRights(state_.Databases, databaseName, userName);
}

// ---- Procedures -------------------------------------------------------------

TChangeResult TConfiguration::AddProcedure(std::string_view procedureName, std::string_view description) {
    TLock lock(configLock_);
    // A name already taken leaves the stored procedure as it is, and the new record is dropped.
    if (!state_.Procedures.emplace(Cut(procedureName), TConfigProcedure{Cut(description), {}}).second)
        return {};
    return Changed();
}

TChangeResult TConfiguration::ModifyProcedure(std::string_view procedureName, std::string_view description) {
    TLock lock(configLock_);
    TConfigProcedure* procedure = Find(state_.Procedures, procedureName);
    if (!procedure) return {};
    // Only the text changes; the rights entries stay.
    procedure->Description = Cut(description);
    return Changed();
}

// The rights entries are part of the record and go with it.
TChangeResult TConfiguration::DeleteProcedure(std::string_view procedureName) {
    TLock lock(configLock_);
    const auto found = state_.Procedures.find(procedureName);
    if (found == state_.Procedures.end()) return {};
    state_.Procedures.erase(found);
    return Changed();
}

std::optional<std::string> TConfiguration::GetProcedureInfo(std::string_view procedureName) {
    TLock lock(configLock_);
    const TConfigProcedure* procedure = Find(state_.Procedures, procedureName);
    return procedure ? std::optional(procedure->Description) : std::nullopt;
}

std::optional<std::vector<std::string>> TConfiguration::GetProcedureUserNames(
    std::string_view procedureName) {
    TLock lock(configLock_);
    return EntryNames(state_.Procedures, procedureName);
}

TChangeResult TConfiguration::AddProcedureUser(std::string_view procedureName, std::string_view userName,
                                               uint32_t rights) {
    return AddRights(state_.Procedures, procedureName, userName, rights);
}

TChangeResult TConfiguration::ModifyProcedureUser(std::string_view procedureName, std::string_view userName,
                                                  uint32_t rights) {
    return ModifyRights(state_.Procedures, procedureName, userName, rights);
}

TChangeResult TConfiguration::DeleteProcedureUser(std::string_view procedureName, std::string_view userName) {
    return DeleteRights(state_.Procedures, procedureName, userName);
}

std::optional<uint32_t> TConfiguration::GetProcedureUserRights(std::string_view procedureName,
                                                               std::string_view userName) {
    TLock lock(configLock_);
    return EntryRights(state_.Procedures, procedureName, userName);
}

// ---- Events -----------------------------------------------------------------

std::vector<std::string> TConfiguration::GetEventNames() {
    TLock lock(configLock_);
    return NamesOf(state_.Events);
}

// Works as AddUser does: a blank event goes in and ModifyEvent fills it and saves, all under one
// lock. LastRun starts at 0.
TChangeResult TConfiguration::AddEvent(std::string_view eventName, const TEventSchedule& schedule) {
    TLock lock(configLock_);
    if (Find(state_.Events, eventName)) return {};
    state_.Events.emplace(Cut(eventName), TConfigEvent{});
    return ModifyEvent(eventName, schedule);
}

TChangeResult TConfiguration::ModifyEvent(std::string_view eventName, const TEventSchedule& schedule) {
    TLock lock(configLock_);
    TConfigEvent* event = Find(state_.Events, eventName);
    if (!event) return {};
    // Replaces the schedule alone, so LastRun and the state of a run in progress survive an edit.
    event->Schedule = schedule;
    event->Schedule.Description = Cut(schedule.Description);
    return Changed();
}

TChangeResult TConfiguration::DeleteEvent(std::string_view eventName) {
    TLock lock(configLock_);
    const auto found = state_.Events.find(eventName);
    if (found == state_.Events.end()) return {};
    state_.Events.erase(found);
    return Changed();
}

// The copy includes Running and PendingLastRun, which exist only in memory.
std::optional<TConfigEvent> TConfiguration::GetEvent(std::string_view eventName) {
    TLock lock(configLock_);
    const TConfigEvent* event = Find(state_.Events, eventName);
    return event ? std::optional(*event) : std::nullopt;
}

// Marks the start or end of a run without saving. A start also works out in PendingLastRun the
// time the run will be booked under; EventCompleted makes it the LastRun.
bool TConfiguration::SetEventRunning(std::string_view eventName, bool running) {
    TLock lock(configLock_);
    TConfigEvent* event = Find(state_.Events, eventName);
    if (!event) return false;
    event->Running = running;
    // The end of a run leaves PendingLastRun alone, so EventCompleted can still use it afterwards.
    if (!running) return true;
    const rtl::TDateTime now = rtl::Now();
    if (event->Schedule.RunType == static_cast<uint8_t>(TEventRunType::Hourly)) {
        // Hourly events are booked at the actual start, the others at the start time of their day.
        event->PendingLastRun = now;
        return true;
    }
    // A run started before the day's start time belongs to yesterday's slot.
    const double startTime = std::abs(event->Schedule.StartTime - std::trunc(event->Schedule.StartTime));
    // Whole numbers are days and fractions the time of day. With a start time of 0.25 (6:00), a
    // run begun at 45000.50 is booked as 45000.25, and one begun at 45000.10 as 44999.25.
    double day = std::floor(now);
    if (now - day < startTime) day -= 1;
    event->PendingLastRun = day + startTime;
    return true;
}

// Needs an earlier SetEventRunning with true, which sets the time copied here. A run that never
// gets this far leaves LastRun as it was. Running is not cleared here; that takes SetEventRunning
// with false.
TChangeResult TConfiguration::EventCompleted(std::string_view eventName) {
    TLock lock(configLock_);
    TConfigEvent* event = Find(state_.Events, eventName);
    if (!event) return {};
    event->LastRun = event->PendingLastRun;
    return Changed();
}

}  // namespace zeltra
