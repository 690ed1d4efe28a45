// Two users of one machine, each a process of his own, share its temporary
// path, and may share a data folder or a private folder too: the default
// private folder of each is his alone, so nothing one of them runs or
// leaves there, nor a link he plants, stops the other's statements or
// reaches the other's files.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <map>
#include <string>

#include "cursor/support/cursor_fixture.h"
#include "engine/foundation/core/error_codes.h"
#include "storage/support/process_probes.h"
#include "support/helper_process.h"
#include "support/only_as_root.h"
#include "support/other_user.h"
#include "support/scoped_environment.h"
#include "support/temp_folder.h"

namespace zeltra {
namespace {

namespace fs = std::filesystem;

constexpr uid_t kRoot = 0;
const std::string kRefused = "fail " + std::to_string(ZELTRA_OSEACCES);
// A result table (no index on Days), a rebuild in the private folder and one beside the table.
constexpr const char* kSelect = "SELECT Name, Days FROM Leave ORDER BY Days";
constexpr const char* kAlter = "ALTER TABLE Leave ADD Note VARCHAR(10)";
constexpr const char* kOptimize = "OPTIMIZE TABLE Leave";

std::string Name(uid_t user) {
    return user == kRoot ? "root" : "nobody";
}

uid_t OtherThan(uid_t user) {
    return user == kRoot ? ostest::kOtherUser : kRoot;
}

// Hands the folder and everything in it to the user.
void GiveTo(const std::string& folder, uid_t user) {
    ASSERT_EQ(lchown(folder.c_str(), user, user), 0);
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(folder))
        ASSERT_EQ(lchown(entry.path().c_str(), user, user), 0);
}

// A folder anyone may pass through, made by and for the test.
void OpenToAll(const ostest::TempFolder& folder, mode_t mode) {
    ASSERT_EQ(chmod(folder.Path().c_str(), mode), 0);
}

// An entry as another process's write, move or delete of it would show:
// its inode, its change time and a digest of a file's bytes; empty for none.
std::string Seen(const std::string& path) {
    struct stat st;
    if (lstat(path.c_str(), &st) != 0) return "";
    std::string seen = std::to_string(st.st_ino) + " " + std::to_string(st.st_mtim.tv_sec) + "." +
                       std::to_string(st.st_mtim.tv_nsec);
    if (S_ISREG(st.st_mode)) seen += " " + std::to_string(std::hash<std::string>{}(ostest::ReadText(path)));
    return seen;
}

// Each entry below the folder that the user owns, as Seen; none for a missing folder.
std::map<std::string, std::string> FilesOf(const std::string& folder, uid_t user) {
    std::map<std::string, std::string> files;
    if (!fs::is_directory(fs::symlink_status(folder))) return files;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(folder)) {
        struct stat st;
        if (lstat(entry.path().c_str(), &st) == 0 && st.st_uid == user)
            files[entry.path().string()] = Seen(entry.path());
    }
    return files;
}

// A session of the cursor helper, as the user, on the user's data folder.
class UserSession {
public:
    UserSession(uid_t user, const std::string& folder) : helper_(fixtures::HelperPath("cursor_user")) {
        if (user != kRoot) {
            EXPECT_EQ(helper_.Ask("user " + std::to_string(user)), "ok");
        }
        opened_ = helper_.Ask("open " + folder);
    }
    const std::string& Opened() const { return opened_; }
    std::string Ask(const std::string& command) { return helper_.Ask(command); }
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
        for (const ostest::TempFolder* folder : {&temporary_, &root_, &nobody_}) OpenToAll(*folder, 0755);
        // The temporary path as the machine's: every user may make files there, and delete only his own.
        OpenToAll(temporary_, 01777);
        for (uid_t user : {kRoot, ostest::kOtherUser}) {
            cursortest::TDatabase database(DataOf(user));
            cursortest::CreateLeave(database, {{"Ann", 3}, {"Bob", 1}, {"Cid", 2}});
        }
        GiveTo(DataOf(ostest::kOtherUser), ostest::kOtherUser);
        environment_.Set("TMPDIR", temporary_.Path());
    }

    const std::string& DataOf(uid_t user) const { return user == kRoot ? root_.Path() : nobody_.Path(); }
    std::string OwnFolderOf(uid_t user) const { return temporary_ / ("zeltra-" + std::to_string(user)); }

    ostest::TempFolder temporary_;
    ostest::TempFolder root_;
    ostest::TempFolder nobody_;
    ostest::ScopedEnvironment environment_;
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
    OpenToAll(shared, 0777);
    {
        cursortest::TDatabase database(shared.Path());
        cursortest::CreateLeave(database, {{"Ann", 3}});
    }
    const std::string lockFile = shared / "zeltra.lck";
    fs::remove(lockFile);
    for (const uid_t user : {kRoot, ostest::kOtherUser}) {
        SCOPED_TRACE(Name(user));
        // Empty, as a lock file just made is: the lock list would go in.
        const std::string own = DataOf(user) + "/own.txt";
        ostest::WriteText(own, "");
        ASSERT_EQ(lchown(own.c_str(), user, user), 0);
        for (const char* where : {"data folder", "private folder"}) {
            SCOPED_TRACE(where);
            fs::create_symlink(own, lockFile);
            ASSERT_EQ(lchown(lockFile.c_str(), OtherThan(user), OtherThan(user)), 0);
            const std::string before = Seen(own);
            if (std::string(where) == "data folder") {
                EXPECT_EQ(UserSession(user, shared.Path()).Opened(), kRefused);
            } else {
                UserSession session(user, DataOf(user));
                ASSERT_EQ(session.Opened(), "ok");
                EXPECT_EQ(session.Ask("worktables " + shared.Path()), "ok");
                EXPECT_EQ(session.Ask(std::string("sql ") + kSelect), kRefused);
                EXPECT_EQ(session.Ask(std::string("sql ") + kAlter), kRefused);
            }
            EXPECT_EQ(Seen(own), before);
            fs::remove(lockFile);
        }
    }
}

}  // namespace
}  // namespace zeltra
