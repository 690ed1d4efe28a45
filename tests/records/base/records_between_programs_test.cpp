// Two copies of the program, each a process of its own, on one data folder:
// the LockedBy lock between them, their own deleted-record twins, and keys
// from one series.
#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <thread>

#include "records/support/shared_data.h"
#include "support/helper_process.h"
#include "support/temp_folder.h"

namespace holvane::recordstest {
namespace {

// Drives two helper processes that share one seeded data folder by sending each a one-line command
// and comparing its one-line reply. A lock or a refused save is visible across the processes
// because both work on the same stored rows, while rows deleted by one do not show up in the
// other's twins. The last test lets both processes draw keys at the same moment and compares the
// key files they write.
const std::string kProgram = std::string(HOLVANE_TEST_HELPER_DIR) + "/records_user";

class RecordsBetweenPrograms : public ::testing::Test {
protected:
    void SetUp() override {
        // The folder has to be filled before either helper is told to open it.
        MakeSeededFolder(folder_.Path());
        ASSERT_EQ(a_.Ask("open " + folder_.Path()), "ok");
        ASSERT_EQ(b_.Ask("open " + folder_.Path()), "ok");
    }

    // Declared ahead of the helpers, so it is destroyed after them and the folder outlives both
    // processes.
    ostest::TempFolder folder_;
    ostest::HelperProcess a_{kProgram};
    ostest::HelperProcess b_{kProgram};
};

TEST_F(RecordsBetweenPrograms, ARowLockedInOneProgramIsRefusedInTheOtherUntilUnlocked) {
    EXPECT_EQ(a_.Ask("lock alice"), "ok 1 ");
    EXPECT_EQ(b_.Ask("lock bob"),
              "ok 0 Record lock error | The Department record is already locked by alice.  You may view the "
              "information but may not save any changes.  Please try your update again later. | 2 | 7100");
    EXPECT_EQ(
        b_.Ask("save bob"),
        "ok 0 Record save error | An error occurred saving the Department record.  The record is locked by "
        "alice.  Please try your changes again later. | 2 | 7100");
    EXPECT_EQ(a_.Ask("unlock alice"), "ok 1 ");
    EXPECT_EQ(b_.Ask("clear"), "ok");
    EXPECT_EQ(b_.Ask("lock bob"), "ok 1 ");
    EXPECT_EQ(
        a_.Ask("save alice"),
        "ok 0 Record save error | An error occurred saving the Department record.  The record is locked by "
        "bob.  Please try your changes again later. | 2 | 7100");
}

TEST_F(RecordsBetweenPrograms, EachProgramKeepsItsOwnDeletedRows) {
    EXPECT_EQ(a_.Ask("lock alice"), "ok 1 ");
    EXPECT_EQ(a_.Ask("delete alice"), "ok 1 ");
    EXPECT_EQ(a_.Ask("twins"), "ok 1");
    EXPECT_EQ(b_.Ask("twins"), "ok 0");
}

TEST_F(RecordsBetweenPrograms, TwoProgramsTakingKeysFromOneSeriesGetDistinctKeys) {
    std::string fromA, fromB;
    // The division binds tighter than the plus, so the command ends in the full path of the output
    // file. Each thread talks to its own process and writes its own string, so the two share
    // nothing that changes.
    std::thread takeA([&] { fromA = a_.Ask("keys Depts 200 " + folder_ / "a.keys"); });
    std::thread takeB([&] { fromB = b_.Ask("keys Depts 200 " + folder_ / "b.keys"); });
    takeA.join();
    takeB.join();
    ASSERT_EQ(fromA, "ok");
    ASSERT_EQ(fromB, "ok");
    // A multiset keeps repeated keys, so its size counts what was read; the set below collapses
    // repeats and would fall under 400 if one key had been handed out twice.
    std::multiset<int> keys;
    for (const char* file : {"a.keys", "b.keys"}) {
        std::istringstream in(ostest::ReadText(folder_ / file));
        for (int key = 0; in >> key;) keys.insert(key);
    }
    ASSERT_EQ(keys.size(), 400u);
    EXPECT_EQ(std::set<int>(keys.begin(), keys.end()).size(), 400u);
    EXPECT_EQ(*keys.begin(), 3);
    // From 3 to 402 there are exactly 400 numbers, so 400 distinct keys also means that no number
    // was skipped.
    EXPECT_EQ(*keys.rbegin(), 402);
}

}  // namespace
}  // namespace holvane::recordstest
