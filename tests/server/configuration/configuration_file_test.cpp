/*
 * Checks how a configuration is kept on disk: the bytes of the file, the reading of older
 * versions, and what is left after damage or a failed save. Files are either written by a real
 * configuration or built byte by byte, as version, then compressed and encrypted image. A test
 * then opens the same file name again and compares the two configurations as text, together with
 * the log entries and the files in the folder. Changes such as AddUser save by themselves, so most
 * tests never call Save. Fault tests arm the replaced file system only around the save under test
 * and disarm it before reading back.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <set>
#include <string>

#include "engine/foundation/crypto/md5.h"
#include "engine/foundation/crypto/zlib_codec.h"
#include "engine/foundation/text/path_names.h"
#include "engine/server/configuration/config_image.h"
#include "engine/server/configuration/configuration.h"
#include "faults/fault_file_system.h"
#include "platform/os/file_names.h"
#include "platform/os/own_temp_folder.h"
#include "platform/rtl/endian.h"
#include "server/support/config_fixture.h"
#include "support/scoped_environment.h"

namespace zeltra {
namespace {

namespace fs = std::filesystem;
using ostest::ReadText;
using ostest::WriteText;

// Little-endian bytes, as an older server wrote them.
struct TBytes {
    // The image so far; Put and Text only append, so the order of the calls is the layout of the
    // file.
    std::vector<uint8_t> bytes;
    template <typename T>
    TBytes& Put(T value) {
        // Grows first and takes the address afterwards, as resize may move the buffer.
        // Put<uint16_t>(7) appends 07 00.
        bytes.resize(bytes.size() + sizeof(T));
        rtl::StoreLE<T>(bytes.data() + bytes.size() - sizeof(T), value);
        return *this;
    }
    TBytes& Text(std::string_view text) {
        // A four-byte length and then the characters, without a terminator: "bob" takes 7 bytes,
        // 03 00 00 00 62 6F 62, and an empty text is four zero bytes.
        Put<uint32_t>(static_cast<uint32_t>(text.size()));
        bytes.insert(bytes.end(), text.begin(), text.end());
        return *this;
    }
};

// The settings part every version shares: one authorised address, no
// blocked one, the limits, a folder.
TBytes SettingsPart() {
    TBytes image;
    // One authorised entry, zero blocked ones, then the flag that denies logins, which Summary
    // shows as the first 1 after "limits".
    image.Put<uint32_t>(1).Text("10.*").Put<uint32_t>(0).Put<uint8_t>(1);
    // The type of the loop variable matters, as Put takes its width from it: two bytes each, ten
    // in all. In order they are the connections, connect timeout, dead session interval,
    // expiration and number of dead sessions.
    for (uint16_t limit : {7, 60, 15, 600, 8}) image.Put<uint16_t>(limit);
    image.Text("/var/tmp");
    return image;
}

// A whole file of Version with the given image, keyed with Password.
std::string FileOf(TDataEngine& engine, int64_t version, const std::vector<uint8_t>& image,
                   std::string_view password = "quintorbale") {
    // Compression comes before encryption, so a reader has to decrypt first and decompress second.
    std::vector<uint8_t> body = *ZlibCompress(image, 9);
    int32_t contextBytes = 0;
    // The key is the digest of the password exactly as spelled. The default password has to be the
    // one Open() uses without an argument, since the tests read these files back that way.
    const TMD5Digest key = MD5DigestOfText(password);
    engine.EncryptBuffer(*engine.CryptoInit(key, contextBytes), body);
    TBytes file;
    // The version stays outside the encrypted body, as eight plain bytes, so it can be read before
    // the key is used.
    file.Put<int64_t>(version);
    file.bytes.insert(file.bytes.end(), body.begin(), body.end());
    return std::string(file.bytes.begin(), file.bytes.end());
}

// Adds to the shared fixture a filled configuration, a text form to compare two of them, and views
// of the log and the folder.
class ConfigurationFileTest : public ConfigFixture {
protected:
    // A configuration with something in every list.
    void Fill(TConfiguration& config) {
        // Settings are replaced as a whole, so the present ones are copied and changed; the fields
        // not named here keep their values.
        TConfigSettings settings = config.GetSettings();
        settings.AuthorizedAddresses = {"10.*", "192.168.*"};
        settings.BlockedAddresses = {"10.9.*"};
        settings.DenyLogins = true;
        settings.MaxConnections = 12;
        settings.DeadSessionExpiration = 77;
        ASSERT_TRUE(config.SetSettings(settings));
        ASSERT_TRUE(config.AddUser("bob", {.Password = "pw", .Description = "Bob", .MaxConnections = 3}));
        ASSERT_TRUE(config.AddDatabase("Main", "main data", folder / "data"));
        // Two entries for one database, a pattern and a name, so that a list inside a list is
        // written and read too.
        ASSERT_TRUE(config.AddDatabaseUser("Main", "*", drRead));
        ASSERT_TRUE(config.AddDatabaseUser("Main", "bob", kAllRights));
        ASSERT_TRUE(config.AddProcedure("Report", "monthly"));
        ASSERT_TRUE(config.AddProcedureUser("Report", "b*", prExecute));
        // The schedule mixes different values so that fields read in the wrong order show up in
        // Summary. Days starts with Sunday, so these flags are Sunday, Monday and Saturday; the
        // months not given are zero.
        ASSERT_TRUE(config.AddEvent("Nightly", {.Description = "backup",
                                                .RunType = 3,
                                                .StartDate = 45000,
                                                .StartTime = 0.125,
                                                .Interval = 2,
                                                .Days = {1, 1, 0, 0, 0, 0, 1},
                                                .DayOfMonth = 33,
                                                .DayOfWeek = 2,
                                                .Months = {1, 0, 1}}));
    }

    // What the configuration holds, as text, to compare two of them.
    static std::string Summary(TConfiguration& config) {
        // Numbers with a fraction go through std::to_string, which prints six decimals, so 0.125
        // becomes 0.125000 and smaller differences are not seen. Whether an event is running is
        // left out.
        std::string out;
        const TConfigSettings s = config.GetSettings();
        for (const auto& a : s.AuthorizedAddresses) out += "auth " + a + "\n";
        for (const auto& a : s.BlockedAddresses) out += "block " + a + "\n";
        out += "limits " + std::to_string(s.DenyLogins) + " " + std::to_string(s.MaxConnections) + " " +
               std::to_string(s.ConnectTimeout) + " " + std::to_string(s.DeadSessionInterval) + " " +
               std::to_string(s.DeadSessionExpiration) + " " + std::to_string(s.MaxDeadSessions) + " " +
               s.TempDirectory + "\n";
        for (const auto& name : config.GetUserNames()) {
            const TConfigUser u = *config.GetUser(name);
            out += "user " + name + " " + u.UserTitle + "|" + u.Password + "|" + u.Description + " " +
                   std::to_string(u.Administrator) + " " + std::to_string(u.MaxConnections) + "\n";
        }
        // With the rights check off the user name does not matter, and databases without any user
        // are listed too.
        for (const auto& name : config.GetDatabaseNames("", false)) {
            const TDatabaseInfo info = *config.GetDatabaseInfo(name);
            out += "database " + name + " " + info.Description + "|" + info.Directory + "\n";
            // The list is held in a variable because a range-for over the dereferenced temporary
            // would outlive the optional it points into. The procedures below need the same.
            const auto users = config.GetDatabaseUserNames(name);
            for (const auto& user : *users)
                out += "  " + user + " " + std::to_string(*config.GetDatabaseUserRights(name, user)) + "\n";
        }
        for (const auto& name : config.GetProcedureNames("", false)) {
            out += "procedure " + name + " " + *config.GetProcedureInfo(name) + "\n";
            const auto users = config.GetProcedureUserNames(name);
            for (const auto& user : *users)
                out += "  " + user + " " + std::to_string(*config.GetProcedureUserRights(name, user)) + "\n";
        }
        for (const auto& name : config.GetEventNames()) {
            const TConfigEvent e = *config.GetEvent(name);
            const TEventSchedule& s = e.Schedule;
            out += "event " + name + " " + s.Description + " " + std::to_string(s.RunType) + " " +
                   std::to_string(s.StartDate) + " " + std::to_string(s.EndDate) + " " +
                   std::to_string(s.StartTime) + " " + std::to_string(s.EndTime) + " " +
                   std::to_string(s.Interval) + " " + std::to_string(s.DayOfMonth) + " " +
                   std::to_string(s.DayOfWeek) + " " + std::to_string(e.LastRun) + " ";
            // The flags are bytes, which std::to_string takes as numbers; the days set by Fill
            // come out as 1100001.
            for (uint8_t d : s.Days) out += std::to_string(d);
            out += " ";
            for (uint8_t m : s.Months) out += std::to_string(m);
            out += "\n";
        }
        return out;
    }

    // Entries of category 14.
    std::vector<std::string> ConfigurationEntries() const {
        std::vector<std::string> found;
        // Messages() has to give one text per entry in the same order, as the index of an entry is
        // used to pick its message.
        const std::vector<std::string> messages = Messages();
        for (std::size_t i = 0; i < entries.size(); ++i)
            if (entries[i][log_record::kCategory] == static_cast<uint8_t>(TLogCategory::Configuration))
                found.push_back(messages[i]);
        return found;
    }

    // Regular files only, so database and temporary folders do not count, and the loops that empty
    // the folder through this list leave them alone.
    std::set<std::string> Files() const {
        std::set<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder.Path()))
            if (entry.is_regular_file()) names.insert(entry.path().filename().string());
        return names;
    }
};

TEST_F(ConfigurationFileTest, ASavedFileStartsWithItsVersionAndReadsBackTheSame) {
    auto config = Open("s3cret");
    Fill(*config);
    // Taken before bob is deleted further down, so the bytes decoded at the end are those of the
    // full configuration.
    const std::string file = ReadText(fileName);
    // 43000 is 0xA7F8, stored low byte first as F8 A7 and six zeros. The length 8 is given because
    // the text would otherwise end at its first zero.
    EXPECT_EQ(file.substr(0, 8), std::string("\xF8\xA7\0\0\0\0\0\0", 8));
    // Nothing has called Save here: the changes in Fill have already written themselves.
    EXPECT_FALSE(config->Modified());

    EXPECT_EQ(Summary(*Open("s3cret")), Summary(*config));
    // The password in other case changes nothing: the file stays keyed with the first spelling.
    config->SetPassword("S3CRET");
    // A change forces a new save after the password was set again; opening with the first spelling
    // shows which key that save used.
    ASSERT_TRUE(config->DeleteUser("bob"));
    EXPECT_EQ(Summary(*Open("s3cret")), Summary(*config));
    // The image decoded by hand is the one this configuration writes.
    std::vector<uint8_t> body(file.begin() + 8, file.end());
    int32_t contextBytes = 0;
    // The steps of FileOf in reverse, with the eight version bytes already left out because they
    // were never encrypted.
    engine.DecryptBuffer(*engine.CryptoInit(MD5DigestOfText("s3cret"), contextBytes), body);
    const std::vector<uint8_t> image = *ZlibDecompress(body, 1 << 20);
    // Reading and writing again must give the same bytes, which catches a field that is dropped or
    // put elsewhere even if Summary does not show it.
    EXPECT_EQ(WriteConfigImage(ReadConfigImage(image, kConfigVersionWritten)), image);
}

TEST_F(ConfigurationFileTest, AnEventsIntervalRepeatsTheSundayAndMondayFlagsInItsHighHalf) {
    TConfigState state;
    // An address left in the list would move every later field and spoil the offset computed
    // below.
    state.Settings.AuthorizedAddresses.clear();
    state.Events["e"].Schedule = {.Interval = 0x0102, .Days = {1, 1}};
    const std::vector<uint8_t> image = WriteConfigImage(state);
    // Two empty address lists, the flag, five limits, the folder, three
    // empty lists, the event count and name, the description, run type and
    // four dates.
    const std::size_t interval = 4 + 4 + 1 + 10 + 4 + 4 + 4 + 4 + 4 + 5 + 4 + 1 + 32;
    // The sum is 81. The interval 0x0102 lies there as 02 01, followed by the flags 01 and 01, and
    // the four bytes read together give 0x01010102.
    EXPECT_EQ(rtl::LoadLE<uint32_t>(image.data() + interval), 0x01010102u);
    // Readers take the low half only.
    std::vector<uint8_t> other = image;
    // Byte 83 is Sunday's copy. The stored number becomes 0x01EE0102, and the interval read must
    // still be 0x0102.
    other[interval + 2] = 0xEE;
    EXPECT_EQ(ReadConfigImage(other, kConfigVersionWritten).Events.at("e").Schedule.Interval, 0x0102);
}

TEST_F(ConfigurationFileTest, OlderFilesReadWithTheFieldsOfTheirVersion) {
    // Users, databases and (from 4.05) procedures as each version wrote them.
    struct Case {
        int64_t version;
        std::string expected;
    };
    // Builds the image as the given version laid it out. A field is written only from the version
    // that brought it, since a reader taking one too many or too few would misread everything
    // after it.
    const auto image = [](int64_t version) {
        TBytes b = SettingsPart();
        b.Put<uint32_t>(1).Text("bob").Text("").Text("pw").Text("Bob").Put<uint8_t>(0);
        // Files before 40900 have no limit for a user; the first case expects such a user to get
        // 100.
        if (version >= 40900) b.Put<uint16_t>(5);
        b.Put<uint32_t>(1).Text("Main");
        if (version >= 42200) b.Text("main data");
        b.Text("/srv/main").Put<uint32_t>(1).Text("*").Put<uint32_t>(drRead);
        // 40400 itself has no procedure list, so its image goes straight from the databases to the
        // count of events.
        if (version > 40400) {
            b.Put<uint32_t>(1).Text("Report");
            if (version >= 42300) b.Text("monthly");
            b.Put<uint32_t>(1).Text("b*").Put<uint32_t>(prExecute);
        }
        // No events, in any version; the count must still be there.
        b.Put<uint32_t>(0);
        return b.bytes;
    };
    const std::string common = "auth 10.*\nlimits 1 7 60 15 600 8 /var/tmp\n";
    // The versions lie around the changes: 40400 lacks limit, descriptions and procedures, 42100
    // has the limit and procedures, 42200 adds the database description and 42300 that of the
    // procedure. A missing description reads as empty, as in "Main |/srv/main".
    const Case cases[] = {
        {40400, common + "user bob |pw|Bob 0 100\ndatabase Main |/srv/main\n  * 1\n"},
        {42100,
         common + "user bob |pw|Bob 0 5\ndatabase Main |/srv/main\n  * 1\nprocedure Report \n  b* 1\n"},
        {42200,
         common +
             "user bob |pw|Bob 0 5\ndatabase Main main data|/srv/main\n  * 1\nprocedure Report \n  b* 1\n"},
        {42300,
         common + "user bob |pw|Bob 0 5\ndatabase Main main data|/srv/main\n  * 1\nprocedure Report monthly\n"
                  "  b* 1\n"},
    };
    for (const Case& c : cases) {
        WriteText(fileName, FileOf(engine, c.version, image(c.version)));
        EXPECT_EQ(Summary(*Open()), c.expected) << c.version;
        // An old version is no fault, so reading it must not log anything.
        EXPECT_EQ(ConfigurationEntries(), std::vector<std::string>{}) << c.version;
    }
}

// The default folder as a server of another user saved it, that user's own
// folder in the temporary path, is to a server that loads it the own folder
// of its own user, which neither the load nor the check makes; so is it when
// an administrator's client sets it. A folder set by hand is the one used,
// made when missing, as before.
TEST_F(ConfigurationFileTest, TheDefaultFolderSavedByAnotherUsersServerIsTheOwnFolderOfItsUser) {
    ostest::ScopedEnvironment environment;
    // Set before the temporary path is asked for below, so that the folders named there lie inside
    // the test's own folder.
    environment.Set("TMPDIR", folder / "temp");
    fs::create_directory(folder / "temp");
    const std::string temp = os::GetTempDir().str();
    const std::string own = os::OwnTempFolder().str();
    // The own folder's name ends in the user's number, so one more gives another user's: for user
    // 1000 it is zeltra-1001.
    const std::string others = temp + "zeltra-" + std::to_string(geteuid() + 1);
    const std::string byHand = NormalizePathDelimiters(folder / "by hand").str();
    // Saved is what the file or the client gives, Used what the settings must hold afterwards. The
    // name ending in "1x" is not a number, so it counts as a folder set by hand and is kept as
    // spelled.
    const struct {
        const char* What;
        std::string Saved;
        std::string Used;
    } cases[] = {
        {"another user's own folder", others + "\\", own},
        {"without its trailing delimiter", others, own},
        {"in the system's form", os::EngineToNativeName(others) + "/", own},
        {"this user's own folder", own, own},
        {"a name of another form beside them", temp + "zeltra-1x\\", temp + "zeltra-1x\\"},
        {"a folder set by hand", byHand, byHand},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        TConfigState saved;
        saved.Settings.TempDirectory = c.Saved;
        WriteText(fileName, FileOf(engine, kConfigVersionWritten, WriteConfigImage(saved)));
        std::unique_ptr<TConfiguration> config = Open();
        // The check is what makes a missing folder set by hand; the last line of the test looks
        // for it on disk.
        config->CheckTempDirectory();
        EXPECT_EQ(config->GetSettings().TempDirectory, c.Used);
        TConfigSettings settings = config->GetSettings();
        settings.TempDirectory = c.Saved;
        // The same name now comes in as a change of settings instead of from the file, and must be
        // turned into the same folder.
        ASSERT_TRUE(config->SetSettings(settings));
        EXPECT_EQ(config->GetSettings().TempDirectory, c.Used);
    }
    // Looked at after all the cases, so neither loading, checking nor setting may have made an own
    // folder.
    for (const std::string& unmade : {others, own})
        EXPECT_FALSE(fs::exists(os::EngineToNativeName(unmade))) << unmade;
    EXPECT_TRUE(fs::is_directory(folder / "by hand"));
}

TEST_F(ConfigurationFileTest, ABodyNotAMultipleOfEightReads) {
    auto config = Open();
    std::set<std::size_t> tails;
    // Sixteen description lengths are tried because the compressed size cannot be chosen directly;
    // it only has to vary enough to leave different remainders.
    for (int length = 0; length < 16; ++length) {
        ASSERT_TRUE(
            config->ModifyUser("Admin", {.Password = "Plinvet", .Description = std::string(length, 'x')}));
        // The version's eight bytes are not part of the body. A file of 101 bytes has a body of
        // 93, which leaves a tail of 5 after eleven blocks.
        tails.insert((ReadText(fileName).size() - 8) % 8);
        EXPECT_EQ(Summary(*Open()), Summary(*config)) << length;
    }
    EXPECT_GT(tails.size(), 1u);  // both whole and partial last blocks were met
}

TEST_F(ConfigurationFileTest, SavingTwiceWithoutAChangeWritesOnce) {
    faults::TFaultFileSystem faults;
    faults::TFileSystemScope scope(faults);
    auto config = Open();
    // Armed only to count: with step 1000 far out of reach no create fails, but Steps() tells how
    // many there were. It comes after Open so that creates made while opening are not counted.
    faults.Arm({"creates", faults::Op(faults::TFileOp::Create)}, 1000);
    ASSERT_TRUE(config->AddUser("bob", {}));
    EXPECT_EQ(config->Save(), "");
    EXPECT_EQ(config->Save(), "");
    // The one create belongs to AddUser, which saves by itself; both calls of Save found nothing
    // changed.
    EXPECT_EQ(faults.Steps(), 1u);
    faults.Disarm();
}

TEST_F(ConfigurationFileTest, AnUnreadableFileIsKeptAsideAndNoSaveReplacesItOrTheBackup) {
    {
        auto config = Open("first");
        ASSERT_TRUE(config->AddUser("bob", {}));
        ASSERT_TRUE(config->AddUser("carol", {}));  // the first save's file becomes the backup
    }
    // The current file holds bob and carol, the backup only bob, so the two can be told apart
    // later.
    const std::string current = ReadText(fileName), backup = ReadText(folder / "dbsrvr.scb");
    // Another password gives another key, so the file cannot be decoded and the built-in
    // administrator is all that remains.
    auto config = Open("second");
    EXPECT_EQ(config->GetUserNames(), std::vector<std::string>{"Admin"});
    const std::string aside = fileName + ".unreadable";
    EXPECT_EQ(
        ConfigurationEntries(),
        std::vector<std::string>{"Configuration file corrupted or invalid, server starting using default "
                                 "settings - the file was kept as " +
                                 aside});
    // Three saves, because the later ones find a file in place again and would ordinarily move it
    // over the backup.
    for (const char* user : {"dave", "erin", "frank"}) EXPECT_EQ(config->AddUser(user, {}).SaveError, "");
    EXPECT_EQ(ReadText(aside), current);
    EXPECT_EQ(ReadText(folder / "dbsrvr.scb"), backup);
    // The exact set of names also shows that no temporary file stays behind.
    EXPECT_EQ(Files(), (std::set<std::string>{"dbsrvr.scf", "dbsrvr.scb", "dbsrvr.scf.unreadable"}));
    EXPECT_EQ(Open("second")->GetUserNames(), (std::vector<std::string>{"Admin", "dave", "erin", "frank"}));
}

TEST_F(ConfigurationFileTest, DamagedFilesGiveTheDefaults) {
    // Puts the tail after a sound settings part, so the damage lies in the list of users, the next
    // thing read.
    const auto withTail = [](TBytes tail) {
        TBytes b = SettingsPart();
        b.bytes.insert(b.bytes.end(), tail.bytes.begin(), tail.bytes.end());
        return b.bytes;
    };
    struct Case {
        const char* name;
        std::string file;
    };
    // From no bytes at all to a body that is no compressed data. "cut short" ends after the name
    // of its only user, 256 is the first length over the limit, and the huge count must be refused
    // although no entries follow it.
    const Case cases[] = {
        {"empty", ""},
        {"version only", FileOf(engine, 43000, {}).substr(0, 8)},
        {"older than 4.00", FileOf(engine, 30000, SettingsPart().bytes)},
        {"cut short", FileOf(engine, 43000, withTail(TBytes().Put<uint32_t>(1).Text("bob")))},
        {"a text over 255",
         FileOf(engine, 43000, withTail(TBytes().Put<uint32_t>(1).Text(std::string(256, 'u'))))},
        {"a count beyond the file", FileOf(engine, 43000, withTail(TBytes().Put<uint32_t>(0x7FFFFFFF)))},
        {"not compressed", std::string("\xF8\xA7\0\0\0\0\0\0", 8) + std::string(40, 'z')},
    };
    for (const Case& c : cases) {
        // The cases share the file names, so what an earlier one kept aside has to go first, and
        // its log entries too, or the count of 1 below would be wrong.
        for (const auto& name : Files()) fs::remove(folder / name);
        entries.clear();
        WriteText(fileName, c.file);
        auto config = Open();
        EXPECT_EQ(config->GetUserNames(), std::vector<std::string>{"Admin"}) << c.name;
        EXPECT_EQ(ConfigurationEntries().size(), 1u) << c.name;
        EXPECT_EQ(ReadText(fileName + ".unreadable"), c.file) << c.name;
        // The defaults do not count as a change, so Save has no reason to write them over
        // anything.
        EXPECT_FALSE(config->Modified()) << c.name;
    }
}

TEST_F(ConfigurationFileTest, AFaultAtAnyStepOfASaveLeavesALoadableFile) {
    faults::TFaultFileSystem faults;
    faults::TFileSystemScope scope(faults);
    uint32_t failed = 0;
    // Runs the same scenario from an empty folder for each fault and step it is given, so the
    // outcome of one run cannot help the next.
    faults::ForEachRecoverableFaultStep(faults, [&](const faults::TFault& fault, uint32_t step) {
        for (const auto& name : Files()) fs::remove(folder / name);
        std::string before, after;
        {
            auto config = Open();
            ASSERT_TRUE(config->AddUser("bob", {}));
            // This state is already on disk; only the save that adds carol meets the fault.
            before = Summary(*config);
            faults.Arm(fault, step);
            const TChangeResult added = config->AddUser("carol", {});
            // Disarmed at once, so that neither the checks nor the next load runs into the fault.
            faults.Disarm();
            after = Summary(*config);
            ASSERT_TRUE(added.Done);  // the change stays in memory
            if (!added.SaveError.empty()) {
                ++failed;
                EXPECT_TRUE(config->Modified()) << fault.Name << " at " << step;
                EXPECT_EQ(ConfigurationEntries().back(),
                          "Server could not save configuration file to disk - " + added.SaveError);
            } else {
                // A save may report success only if the fault that fired is one it can get over.
                EXPECT_FALSE(faults::MustFail(fault, faults.Fired())) << fault.Name << " at " << step;
            }
        }
        // Drops the entry of the failed save, so that whatever is found below was logged by the
        // load.
        entries.clear();
        auto reread = Open();
        EXPECT_EQ(ConfigurationEntries(), std::vector<std::string>{}) << fault.Name << " at " << step;
        const std::string loaded = Summary(*reread);
        // Either the old state or the new one, never a mixture and never the defaults.
        EXPECT_TRUE(loaded == before || loaded == after) << fault.Name << " at " << step;
        EXPECT_EQ(Files().count("dbsrvr.scf.tmp"), 0u) << fault.Name << " at " << step;
    });
    // Without this the test would also pass if no save had ever failed.
    EXPECT_GT(failed, 0u);
}

TEST_F(ConfigurationFileTest, ASaveThatDiesBetweenItsRenamesIsFoundByTheNextLoad) {
    faults::TFaultFileSystem faults;
    faults::TFileSystemScope scope(faults);
    std::string saved;
    {
        auto config = Open();
        ASSERT_TRUE(config->AddUser("bob", {}));
        // The file has gone to the backup when every rename starts failing,
        // as when the machine stops.
        faults.Arm({.Name = "renames", .Ops = faults::Op(faults::TFileOp::Rename), .FailsAfter = true}, 2);
        EXPECT_NE(config->AddUser("carol", {}).SaveError, "");
        faults.Disarm();
        // Includes carol, as the change stays in memory although its save failed.
        saved = Summary(*config);
    }
    EXPECT_EQ(Files().count("dbsrvr.scf"), 0u);
    // The backup was made before carol was added, so this can only match if the load finds the new
    // file that never got its final name.
    EXPECT_EQ(Summary(*Open()), saved);
    EXPECT_EQ(ConfigurationEntries().size(), 1u);  // the failed save's only
}

}  // namespace
}  // namespace zeltra
