/*
 * Checks the rules a loaded configuration applies when the server asks it something: which
 * addresses, logins and connections are let in, which rights a user has, which folders a database
 * may use and when an event last ran. Most tests start from a newly opened configuration that
 * holds only the built-in administrator, add what they need and then ask. Names are matched
 * without regard to case, and many calls spell them differently on purpose. Refusals are checked
 * next to successes, often in the same table.
 */
#include "engine/server/configuration/configuration.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "engine/foundation/text/path_names.h"
#include "platform/os/own_temp_folder.h"
#include "platform/rtl/clock.h"
#include "server/support/config_fixture.h"

namespace zeltra {
namespace {

class ConfigurationTest : public ConfigFixture {
protected:
    // Opened while the test object is built, after the fixture it relies on; a test therefore
    // starts with the defaults already loaded.
    std::unique_ptr<TConfiguration> config = Open();

    // Replaces both lists and leaves the other settings alone, so cases run one after another do
    // not add up.
    void Addresses(std::vector<std::string> authorized, std::vector<std::string> blocked) {
        TConfigSettings settings = config->GetSettings();
        settings.AuthorizedAddresses = std::move(authorized);
        settings.BlockedAddresses = std::move(blocked);
        ASSERT_TRUE(config->SetSettings(settings));
    }
};

TEST_F(ConfigurationTest, AnAddressMustMatchAnAuthorisedPatternAndNoBlockedOne) {
    struct Case {
        std::vector<std::string> authorized, blocked;
        std::string address;
        bool allowed;
    };
    const Case cases[] = {
        {{"10.1.*"}, {"10.1.2.*"}, "10.1.2.3", false},
        {{"10.1.*"}, {"10.1.2.*"}, "10.1.9.9", true},
        {{"192.168.0.?"}, {}, "192.168.0.5", false},  // "?" is an ordinary character
        {{"192.168.0.?"}, {}, "192.168.0.?", true},
        {{}, {}, "10.1.2.3", false},  // an empty authorised list refuses all
        {{}, {"*"}, "10.1.2.3", false},
        {{"*"}, {}, "fe80::1", true},
        {{"10.1.2.3"}, {}, "10.1.2.30", false},                // a pattern without "*" matches whole
        {{"10.1.*"}, {"10.1.2.*"}, "::ffff:10.1.2.3", false},  // an IPv4 peer on a dual-stack socket
        {{"10.1.*"}, {}, "::FFFF:10.1.9.9", true},
        {{"::ffff:*"}, {}, "::ffff:10.1.9.9", false},  // only its IPv4 form is matched
    };
    for (const Case& c : cases) {
        Addresses(c.authorized, c.blocked);
        EXPECT_EQ(config->IsAddressAllowed(c.address), c.allowed) << c.address;
    }
}

TEST_F(ConfigurationTest, AFreshConfigurationHoldsTheBuiltInAdministratorOnly) {
    EXPECT_EQ(config->GetUserNames(), std::vector<std::string>{"Admin"});
    // Looked up in capitals, while the list above shows the name as it was given.
    const std::optional<TConfigUser> admin = config->GetUser("ADMIN");
    ASSERT_TRUE(admin);
    EXPECT_TRUE(admin->Administrator);
    EXPECT_EQ(admin->MaxConnections, 100);
    EXPECT_EQ(admin->UserTitle, "Server Administrator");
    // Loading changes one default only: the empty temporary folder becomes the user's own.
    // Comparing whole settings also covers the fields not named here.
    EXPECT_EQ(config->GetSettings(), [] {
        TConfigSettings defaults;
        defaults.TempDirectory = os::OwnTempFolder().str();
        return defaults;
    }());
}

TEST_F(ConfigurationTest, UserNamesIgnoreCaseButPasswordsDoNot) {
    struct Case {
        std::string user, password;
        bool accepted;
    };
    const Case cases[] = {
        {"admin", "Plinvet", true}, {"ADMIN", "Plinvet", true},   {"admin", "plinvet", false},
        {"admin", "", false},       {"nobody", "Plinvet", false},
    };
    for (const Case& c : cases) EXPECT_EQ(config->CheckLogin(c.user, c.password), c.accepted) << c.user;
    EXPECT_FALSE(config->AddUser("ADMIN", {.Password = "x"}));  // the name exists
}

TEST(BuiltInAdministrator, ComesFromTheSettingsGiven) {
    TDataEngine engine;
    TServerLog log(engine);
    ostest::TempFolder folder;
    // Built without the fixture, because the administrator is given to the constructor. The log
    // and the engine are declared first so that they outlive the configuration that uses them.
    TConfiguration config(log, engine, {.UserName = "Root", .Password = "s3cret"});
    // The name has to be set before Load, which looks for the file there; finding none, it starts
    // with the given administrator.
    config.SetFileName(folder / "dbsrvr.scf");
    config.Load();
    EXPECT_TRUE(config.CheckLogin("root", "s3cret"));
    EXPECT_FALSE(config.CheckLogin("Admin", "Plinvet"));
}

TEST_F(ConfigurationTest, AUsersConnectionsStopAtItsLimitUntilOneEnds) {
    ASSERT_TRUE(config->AddUser("bob", {.Password = "pw", .MaxConnections = 2}));
    // Both spellings count for the same user: two connections reach the limit, the third is
    // refused, and removing one brings the count to 1 and lets another in.
    EXPECT_TRUE(config->AddUserConnection("bob"));
    EXPECT_TRUE(config->AddUserConnection("BOB"));
    EXPECT_FALSE(config->AddUserConnection("bob"));
    config->RemoveUserConnection("bob");
    EXPECT_TRUE(config->AddUserConnection("bob"));
    EXPECT_FALSE(config->AddUserConnection("nobody"));
    // A limit of 0 refuses even the first, and removing below 0 stays at 0.
    ASSERT_TRUE(config->AddUser("zero", {.MaxConnections = 0}));
    // Were the count to fall to -1, it would be below the limit of 0 and the next line would let a
    // connection in.
    config->RemoveUserConnection("zero");
    EXPECT_FALSE(config->AddUserConnection("zero"));
}

TEST_F(ConfigurationTest, TheFirstMatchingEntryInNameOrderGivesTheRights) {
    const std::string directory = folder / "data";
    ASSERT_TRUE(config->AddDatabase("Main", "", directory));
    // Added out of order on purpose: the search follows the names, where "*" sorts before letters,
    // and not the order of adding.
    ASSERT_TRUE(config->AddDatabaseUser("Main", "bob", kAllRights));
    ASSERT_TRUE(config->AddDatabaseUser("Main", "*", drRead));
    ASSERT_TRUE(config->AddDatabaseUser("Main", "a*", drInsert));
    EXPECT_EQ(config->GetDatabaseUserNames("main"), (std::vector<std::string>{"*", "a*", "bob"}));
    ASSERT_TRUE(config->AddUser("bob", {.Password = "pw"}));
    EXPECT_EQ(config->GetDatabaseRights("bob", "Main"), drRead);  // "*" shadows bob's own entry
    EXPECT_EQ(config->GetDatabaseRights("Admin", "Main"), kAllRights);
    // An administrator has all rights without any entry being looked up, even for a database that
    // does not exist; another user gets none there.
    EXPECT_EQ(config->GetDatabaseRights("Admin", "Missing"), kAllRights);
    EXPECT_EQ(config->GetDatabaseRights("bob", "Missing"), 0u);
    EXPECT_EQ(config->GetDatabaseUserRights("Main", "BOB"), kAllRights);  // the exact entry, no pattern

    // An entry without rights still matches and ends the search, so bob loses access although his
    // own entry grants everything.
    ASSERT_TRUE(config->ModifyDatabaseUser("Main", "*", 0));
    EXPECT_EQ(config->GetDatabaseRights("bob", "Main"), 0u);
    EXPECT_EQ(config->GetDatabaseNames("bob", /*checkRights=*/true), std::vector<std::string>{});
    EXPECT_EQ(config->GetDatabaseNames("bob", /*checkRights=*/false), std::vector<std::string>{"Main"});
    EXPECT_FALSE(config->GetDatabaseDirectory("bob", "Main", 255));
    // In the engine's form of names, as the server opens databases by it.
    const std::string engineForm = NormalizePathDelimiters(directory).str();
    EXPECT_EQ(config->GetDatabaseDirectory("admin", "main", 255), engineForm);
    // The last argument limits the length, and a longer folder is cut to its first characters, not
    // refused.
    EXPECT_EQ(config->GetDatabaseDirectory("admin", "main", 4), engineForm.substr(0, 4));

    EXPECT_FALSE(config->AddDatabaseUser("Main", "BOB", 0));  // exists
    EXPECT_FALSE(config->AddDatabaseUser("Missing", "bob", 0));
    EXPECT_FALSE(config->ModifyDatabaseUser("Main", "carol", 0));
    // With "*" gone the search passes "a*", which does not match bob, and reaches his own entry.
    EXPECT_TRUE(config->DeleteDatabaseUser("Main", "*"));
    EXPECT_EQ(config->GetDatabaseRights("bob", "Main"), kAllRights);
}

TEST_F(ConfigurationTest, ProceduresNeedTheExecuteRight) {
    ASSERT_TRUE(config->AddProcedure("Report", "monthly"));
    EXPECT_FALSE(config->AddProcedure("REPORT", ""));
    ASSERT_TRUE(config->AddUser("bob", {.Password = "pw"}));
    // Being a user is not enough: without a matching entry the procedure is refused.
    EXPECT_FALSE(config->CanExecuteProcedure("bob", "Report"));
    ASSERT_TRUE(config->AddProcedureUser("Report", "b*", prExecute));
    EXPECT_TRUE(config->CanExecuteProcedure("bob", "report"));
    EXPECT_TRUE(config->CanExecuteProcedure("Admin", "Report"));
    // Unlike the rights to a database, this asks whether the procedure exists, even for an
    // administrator.
    EXPECT_FALSE(config->CanExecuteProcedure("Admin", "Missing"));
    EXPECT_EQ(config->GetProcedureNames("carol", true), std::vector<std::string>{});
    EXPECT_EQ(config->GetProcedureNames("bob", true), std::vector<std::string>{"Report"});
    EXPECT_EQ(config->GetProcedureInfo("report"), "monthly");
}

TEST_F(ConfigurationTest, ADatabaseNeedsAFolderThatExistsOrCanBeMade) {
    // A plain file in the way, to try both as the folder itself and as the parent of one.
    ostest::WriteText(folder / "plain", "not a folder");
    struct Case {
        std::string directory;
        bool accepted;
    };
    // The order counts: "a" already exists when its turn comes, because the first case made it as
    // a parent.
    const Case cases[] = {
        {folder / "a/b/c", true},                // made with its parents
        {folder / "a", true},      {"", false},  // would make the server's own folder a database
        {folder / "plain", false}, {folder / "plain/sub", false},
    };
    int n = 0;
    for (const Case& c : cases) {
        // Gives the names db1 to db5, so no case fails for a name in use; db1, which is accepted,
        // is used again below.
        const std::string name = "db" + std::to_string(++n);
        const TChangeResult added = config->AddDatabase(name, "", c.directory);
        EXPECT_EQ(added.Done, c.accepted) << c.directory;
        EXPECT_EQ(added.BadDirectory, !c.accepted) << c.directory;
        EXPECT_EQ(config->GetDatabaseInfo(name).has_value(), c.accepted);
    }
    EXPECT_TRUE(std::filesystem::is_directory(folder / "a/b/c"));
    // A name that exists is refused without blaming the folder, so a caller can tell the two
    // reasons apart.
    const TChangeResult again = config->AddDatabase("DB1", "", folder / "x");
    EXPECT_FALSE(again.Done);
    EXPECT_FALSE(again.BadDirectory);
    EXPECT_FALSE(config->ModifyDatabase("missing", "", folder / "x"));
    EXPECT_TRUE(config->ModifyDatabase("db1", "described", folder / "a"));
    EXPECT_EQ(config->GetDatabaseInfo("DB1")->Description, "described");
}

TEST_F(ConfigurationTest, ARunningEventNotesTheRunItBelongsTo) {
    // 2024-03-10 (a Sunday) at 06:00, and an event starting at 08:00.
    const rtl::TDateTime day = 45361, sixOClock = 0.25, eightOClock = 8.0 / 24;
    // The time is a count of days with the hour as its fraction, so the clock stands at 45361.25.
    // Being fixed, it lets the expected runs be exact.
    rtl::TScopedFixedClock clock(day + sixOClock);
    struct Case {
        TEventRunType runType;
        rtl::TDateTime expected;
    };
    // The hourly run is noted at the present time, 45361.25. For the others 06:00 is before the
    // start at 08:00, so the run belongs to the day before: 45360 + 8/24.
    const Case cases[] = {
        {TEventRunType::Hourly, day + sixOClock},
        {TEventRunType::Daily, day - 1 + eightOClock},  // before its start time: yesterday's run
        {TEventRunType::Weekly, day - 1 + eightOClock},
    };
    for (const Case& c : cases) {
        // The name carries the number of the run type; the lines after the loop count on one of
        // them being "e2".
        const std::string name = "e" + std::to_string(static_cast<int>(c.runType));
        // The start time has another day in its whole part, 45000, to show that only the fraction,
        // 8/24, is used.
        ASSERT_TRUE(config->AddEvent(
            name, {.RunType = static_cast<uint8_t>(c.runType), .StartTime = 45000 + eightOClock}));
        ASSERT_TRUE(config->SetEventRunning(name, true));
        // Starting an event leaves its last run alone; it moves when the event completes.
        EXPECT_EQ(config->GetEvent(name)->LastRun, 0);
        EXPECT_TRUE(config->GetEvent(name)->Running);
        ASSERT_TRUE(config->EventCompleted(name));
        EXPECT_DOUBLE_EQ(config->GetEvent(name)->LastRun, c.expected);
    }
    {
        // At noon the start time has passed, so the run is today's, 45361 + 8/24, and not the
        // moment of completion.
        rtl::TScopedFixedClock later(day + 0.5);
        ASSERT_TRUE(config->SetEventRunning("e2", true));
        ASSERT_TRUE(config->EventCompleted("e2"));
        EXPECT_DOUBLE_EQ(config->GetEvent("e2")->LastRun, day + eightOClock);
    }
    // Modifying keeps the last run.
    ASSERT_TRUE(config->ModifyEvent("e2", {.Description = "changed"}));
    // The new schedule replaces the old one, but the run noted before stays.
    EXPECT_DOUBLE_EQ(config->GetEvent("e2")->LastRun, day + eightOClock);
    EXPECT_FALSE(config->SetEventRunning("missing", true));
    // Names of events ignore case as well, so this one is taken.
    EXPECT_FALSE(config->AddEvent("E2", {}));
}

}  // namespace
}  // namespace zeltra
