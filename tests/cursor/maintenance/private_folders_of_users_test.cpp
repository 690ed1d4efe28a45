// Two users of one machine, each a process of his own, share its temporary
// path, and may share a data folder or a private folder too: the default
// private folder of each is his alone, so nothing one of them runs or
// leaves there, nor a link or FIFO he plants, stops the other's statements
// or reaches the other's files.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <string>
#include <utility>

#include "cursor/support/cursor_fixture.h"
#include "engine/foundation/core/error_codes.h"
#include "storage/support/process_probes.h"
#include "support/helper_process.h"
#include "support/only_as_root.h"
#include "support/other_user.h"
#include "support/temp_folder.h"
#include "support/users_files.h"

namespace zeltra {
namespace {

namespace fs = std::filesystem;
using ostest::FilesOf;
using ostest::GiveTo;
using ostest::OpenToAll;
using ostest::Seen;

constexpr uid_t kRoot = 0;
// Neither of the two: one who plants files where both may write.
constexpr uid_t kThirdUser = 65533;
const std::string kRefused = "fail " + std::to_string(ZELTRA_OSEACCES);
// A result table (no index on Days), a rebuild in the private folder and one beside the table.
constexpr const char* kSelect = "SELECT Name, Days FROM Leave ORDER BY Days";
constexpr const char* kAlter = "ALTER TABLE Leave ADD Note VARCHAR(10)";
constexpr const char* kOptimize = "OPTIMIZE TABLE Leave";
// Where a user meets a lock file: his database's folder, or his private folder.
constexpr const char* kDataFolder = "data folder";
constexpr const char* kPlacesOfALockFile[] = {kDataFolder, "private folder"};

std::string Name(uid_t user) {
    return user == kRoot ? "root" : "nobody";
}

uid_t OtherThan(uid_t user) {
    return user == kRoot ? ostest::kOtherUser : kRoot;
}

// A session of the cursor helper, as the user, on the user's data folder.
// Its commands must never wait on what another user planted: one that has
// not answered after a minute hangs, and answers "".
class UserSession {
public:
    UserSession(uid_t user, const std::string& folder) : helper_(fixtures::HelperPath("cursor_user")) {
        if (user != kRoot) {
            EXPECT_EQ(helper_.Ask("user " + std::to_string(user)), "ok");
        }
        opened_ = Ask("open " + folder);
    }
    const std::string& Opened() const { return opened_; }
    std::string Ask(const std::string& command) {
        return helper_.AskWithin(command, std::chrono::minutes(1));
    }
    void Kill() { helper_.Kill(); }

private:
    ostest::HelperProcess helper_;
    std::string opened_;
};

class PrivateFoldersOfUsers : public ::testing::Test {
protected:
    void SetUp() override {
        ONLY_AS_ROOT("only root can act as another user");
        cursortest::StartedEngine();
        for (const ostest::TempFolder* folder : {&root_, &nobody_}) OpenToAll(folder->Path(), 0755);
        for (uid_t user : {kRoot, ostest::kOtherUser}) {
            cursortest::TDatabase database(DataOf(user));
            cursortest::CreateLeave(database, {{"Ann", 3}, {"Bob", 1}, {"Cid", 2}});
        }
        GiveTo(DataOf(ostest::kOtherUser), ostest::kOtherUser);
    }

    const std::string& DataOf(uid_t user) const { return user == kRoot ? root_.Path() : nobody_.Path(); }
    std::string OwnFolderOf(uid_t user) const { return temporary_.OwnFolderOf(user); }

    // A team's database in a folder others may write as the mode says, its
    // lock file not made yet.
    static void MakeSharedDatabase(const std::string& folder, mode_t mode) {
        OpenToAll(folder, mode);
        {
            cursortest::TDatabase database(folder);
            cursortest::CreateLeave(database, {{"Ann", 3}});
        }
        fs::remove(folder + "/zeltra.lck");
    }

    // The user's open of the shared folder's database, or his statements
    // that keep tables in it as his private folder: each refused.
    void ExpectLockFileRefused(uid_t user, const std::string& shared, const std::string& where) {
        if (where == kDataFolder) {
            EXPECT_EQ(UserSession(user, shared).Opened(), kRefused);
            return;
        }
        UserSession session(user, DataOf(user));
        ASSERT_EQ(session.Opened(), "ok");
        EXPECT_EQ(session.Ask("worktables " + shared), "ok");
        EXPECT_EQ(session.Ask(std::string("sql ") + kSelect), kRefused);
        EXPECT_EQ(session.Ask(std::string("sql ") + kAlter), kRefused);
    }

    ostest::TempFolder root_;
    ostest::TempFolder nobody_;
    // Made after the data folders, which lie in the test's own temporary path.
    ostest::SharedTemporaryPath temporary_;
};

// Whoever comes first leaves his lock file and a killed process's half-made
// result table in his private folder; the other's statements still answer,
// and not one of the first one's files changes.
TEST_F(PrivateFoldersOfUsers, EachUsersStatementsAnswerWhateverTheOtherRanOrLeft) {
    for (const uid_t first : {kRoot, ostest::kOtherUser}) {
        const uid_t second = OtherThan(first);
        SCOPED_TRACE(Name(first) + " first");
        fs::remove_all(OwnFolderOf(kRoot));
        fs::remove_all(OwnFolderOf(ostest::kOtherUser));
        for (const uid_t user : {first, second}) {
            SCOPED_TRACE(Name(user));
            const std::map<std::string, std::string> othersFiles =
                FilesOf(temporary_.Path(), OtherThan(user));
            UserSession session(user, DataOf(user));
            ASSERT_EQ(session.Opened(), "ok");
            EXPECT_EQ(session.Ask(std::string("sql ") + kSelect), "ok 3");
            EXPECT_EQ(session.Ask(std::string("sql ") + kAlter), "ok");
            EXPECT_EQ(session.Ask(std::string("sql ") + kOptimize), "ok");
            EXPECT_EQ(session.Ask("sql ALTER TABLE Leave DROP Note"), "ok");
            UserSession killed(user, DataOf(user));
            ASSERT_EQ(killed.Ask(std::string("sqlheld write 3 ") + kSelect), "held");
            killed.Kill();
            EXPECT_EQ(FilesOf(temporary_.Path(), OtherThan(user)), othersFiles);
        }
        EXPECT_FALSE(FilesOf(OwnFolderOf(first), first).empty()) << "no leftovers met";
    }
}

// A link where a user's own folder belongs leads nowhere: his statements
// that need the folder are refused, and the files it leads to stay as they are.
TEST_F(PrivateFoldersOfUsers, ALinkPlantedWhereAUsersOwnFolderBelongsIsRefused) {
    for (const uid_t user : {kRoot, ostest::kOtherUser}) {
        SCOPED_TRACE(Name(user));
        const uid_t planter = OtherThan(user);
        fs::remove_all(OwnFolderOf(user));
        fs::create_directory_symlink(DataOf(planter), OwnFolderOf(user));
        ASSERT_EQ(lchown(OwnFolderOf(user).c_str(), planter, planter), 0);
        const std::map<std::string, std::string> plantersFiles = FilesOf(DataOf(planter), planter);
        UserSession session(user, DataOf(user));
        ASSERT_EQ(session.Opened(), "ok");
        EXPECT_EQ(session.Ask(std::string("sql ") + kSelect), kRefused);
        EXPECT_EQ(session.Ask(std::string("sql ") + kAlter), kRefused);
        EXPECT_EQ(FilesOf(DataOf(planter), planter), plantersFiles);
        fs::remove(OwnFolderOf(user));
    }
}

// A lock file that another user made a link to a file of this user's, in a
// data folder or a private folder both may write: refused, never followed.
TEST_F(PrivateFoldersOfUsers, ALockFilePlantedAsALinkToAFileOfTheUsersIsRefused) {
    ostest::TempFolder shared;
    MakeSharedDatabase(shared.Path(), 0777);
    const std::string lockFile = shared / "zeltra.lck";
    for (const uid_t user : {kRoot, ostest::kOtherUser}) {
        SCOPED_TRACE(Name(user));
        // Empty, as a lock file just made is: the lock list would go in.
        const std::string own = DataOf(user) + "/own.txt";
        ostest::WriteText(own, "");
        ASSERT_EQ(lchown(own.c_str(), user, user), 0);
        for (const char* where : kPlacesOfALockFile) {
            SCOPED_TRACE(where);
            fs::create_symlink(own, lockFile);
            ASSERT_EQ(lchown(lockFile.c_str(), OtherThan(user), OtherThan(user)), 0);
            const std::string before = Seen(own);
            ExpectLockFileRefused(user, shared.Path(), where);
            EXPECT_EQ(Seen(own), before);
            fs::remove(lockFile);
        }
    }
}

// A lock file that a third user made a FIFO, in a team's folder where every
// user may make files and delete only his own: the open, or the statement
// with it as the private folder, is refused at once instead of waiting for
// ever for a writer of the FIFO, and nothing reaches the FIFO.
TEST_F(PrivateFoldersOfUsers, ALockFilePlantedAsAFifoIsRefusedAtOnce) {
    ostest::TempFolder shared;
    MakeSharedDatabase(shared.Path(), 01777);
    const std::string lockFile = shared / "zeltra.lck";
    const std::pair<const char*, mode_t> modes[] = {{"0644", 0644}, {"0444", 0444}};
    for (const auto& [modeName, mode] : modes) {
        for (const uid_t user : {kRoot, ostest::kOtherUser}) {
            for (const char* where : kPlacesOfALockFile) {
                SCOPED_TRACE(std::string(modeName) + ", " + Name(user) + ", " + where);
                ASSERT_EQ(mkfifo(lockFile.c_str(), mode), 0);
                ASSERT_EQ(lchown(lockFile.c_str(), kThirdUser, kThirdUser), 0);
                ASSERT_EQ(chmod(lockFile.c_str(), mode), 0);  // whatever the umask took
                const std::string before = Seen(lockFile);
                ExpectLockFileRefused(user, shared.Path(), where);
                EXPECT_EQ(Seen(lockFile), before);
                fs::remove(lockFile);
            }
        }
    }
}

}  // namespace
}  // namespace zeltra
