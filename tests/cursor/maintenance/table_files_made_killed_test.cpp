// A process killed just before any creation, write, flush or truncation of a
// file while it makes a table's files: a CREATE TABLE (under a free name, or
// over a table whose data file was lost), or the open that makes a lost index
// file anew (after a writer killed in the middle of its commit, or with
// none). Whatever it leaves, the table opens whole twice, or its name is one
// that a DROP frees for a CREATE; and a REPAIR of the table answers ok and
// leaves it opening whole, also over an index file half made by a remake
// that wrote it in place.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "cursor/support/cursor_fixture.h"
#include "cursor/support/editing_fixture.h"
#include "cursor/support/killed_commit.h"
#include "cursor/support/opened_table.h"
#include "engine/storage/files/index_file.h"
#include "support/helper_process.h"
#include "support/temp_folder.h"

namespace zeltra {
namespace {

namespace fs = std::filesystem;
using cursortest::kAbsenceFields;
using cursortest::RunStatement;
using cursortest::SortedRows;

const char* const kKillKinds[] = {"create", "write", "flush", "truncate"};

// Runs the command of a cursor_user process in folder, held just before its
// kill point, and kills the process there; false when it finished first.
bool KilledBefore(const std::string& folder, const std::string& command) {
    ostest::HelperProcess user(fixtures::HelperPath("cursor_user"));
    EXPECT_EQ(user.Ask("open " + folder), "ok");
    const std::string reply = user.Ask(command);
    if (reply != "held") {
        EXPECT_EQ(reply, "ok") << command;
        return false;
    }
    user.Kill();
    return true;
}

// For each kill point (the nth call of each kind), a folder copied from the
// saved one with the command held there (as held names it) killed, given to check.
template <typename Held, typename Check>
uint32_t KillAtEveryStep(const std::string& saved, Held&& held, Check&& check) {
    uint32_t kills = 0;
    for (const char* kind : kKillKinds) {
        for (uint32_t nth = 1;; ++nth) {
            SCOPED_TRACE(testing::Message() << "killed before its " << kind << " " << nth);
            ostest::TempFolder folder;
            ostest::CopyFolderFiles(saved, folder.Path());
            if (!KilledBefore(folder.Path(), held(kind + (" " + std::to_string(nth))))) break;
            ++kills;
            check(folder.Path());
        }
    }
    return kills;
}

// The table opens and holds one of the row sets expected, opens again
// (exclusively) to verify sound, and a REPAIR then answers ok and leaves the
// same rows.
void ExpectOpensWhole(const std::string& folder, const std::string& table,
                      const std::vector<std::string_view>& fields,
                      const std::vector<std::vector<std::string>>& expected) {
    const std::vector<std::string> rows = SortedRows(folder, table, fields);
    EXPECT_TRUE(std::find(expected.begin(), expected.end(), rows) != expected.end())
        << rows.size() << " rows";
    EXPECT_TRUE(cursortest::Verifies(folder, table));
    EXPECT_EQ(RunStatement(folder, "REPAIR TABLE " + table), "ok");
    EXPECT_EQ(SortedRows(folder, table, fields), rows) << "after the repair";
}

class KilledWhileMakingTableFiles : public ::testing::Test {
protected:
    void SetUp() override {
        cursortest::StartedEngine();
        cursortest::CreateAbsenceWithMemos(saved_.Path());
    }

    ostest::TempFolder saved_;
};

TEST_F(KilledWhileMakingTableFiles, ACreateLeavesATableThatOpensOrANameToDropAndMakeAgain) {
    struct TCreateCase {
        const char* Label;
        const char* Table;
    };
    // Absence, its data file lost, is a name a create takes over.
    fs::remove(saved_.Path() + "/Absence.dat");
    const TCreateCase cases[] = {{"a free name", "Fresh"}, {"a lost table's name", "Absence"}};
    for (const TCreateCase& created : cases) {
        SCOPED_TRACE(created.Label);
        const std::string table = created.Table;
        const std::string create = "CREATE TABLE " + table + " (k INTEGER, notes MEMO)";
        const uint32_t kills = KillAtEveryStep(
            saved_.Path(), [&](const std::string& at) { return "sqlheld " + at + " " + create; },
            [&](const std::string& folder) {
                if (!cursortest::OpenTable(folder, table, {"k"}).Opened) {
                    EXPECT_EQ(RunStatement(folder, "DROP TABLE IF EXISTS " + table), "ok");
                    EXPECT_EQ(RunStatement(folder, create), "ok");
                }
                ExpectOpensWhole(folder, table, {"k"}, {{}});
            });
        EXPECT_GT(kills, 5u);
        std::cout << kills << " kills of a create under " << created.Label << "\n";
    }
    // A create still running, its data file as empty as a killed one's, is
    // no name to drop: it holds its file, and it ends with its table whole.
    ostest::TempFolder folder;
    ostest::HelperProcess creator(fixtures::HelperPath("cursor_user"));
    ASSERT_EQ(creator.Ask("open " + folder.Path()), "ok");
    const std::string create = "CREATE TABLE Fresh (k INTEGER, notes MEMO)";
    ASSERT_EQ(creator.Ask("sqlheld write 1 " + create), "held");
    ASSERT_EQ(fs::file_size(folder.Path() + "/Fresh.dat"), 0u);
    EXPECT_NE(RunStatement(folder.Path(), "DROP TABLE Fresh"), "ok");
    EXPECT_EQ(creator.Ask(""), "ok");
    ExpectOpensWhole(folder.Path(), "Fresh", {"k"}, {{}});
}

TEST_F(KilledWhileMakingTableFiles, TheRemakeOfALostIndexFileLeavesTheTableWhole) {
    // Absence's rows before the writer's commit and with it.
    std::vector<std::vector<std::string>> committed;
    {
        ostest::TempFolder completed;
        ostest::CopyFolderFiles(saved_.Path(), completed.Path());
        ASSERT_FALSE(cursortest::KillAbsenceWriter(completed.Path(), false, 1'000'000));
        committed = {SortedRows(saved_.Path(), "Absence", kAbsenceFields),
                     SortedRows(completed.Path(), "Absence", kAbsenceFields)};
    }
    // No cut commit, and one cut in its middle.
    for (const uint32_t writerStep : {0u, 5u}) {
        SCOPED_TRACE(testing::Message() << "the writer killed at step " << writerStep);
        ostest::TempFolder killed;
        ostest::CopyFolderFiles(saved_.Path(), killed.Path());
        if (writerStep > 0) {
            ASSERT_TRUE(cursortest::KillAbsenceWriter(killed.Path(), false, writerStep));
        }
        fs::remove(killed.Path() + "/Absence.idx");
        const uint32_t kills = KillAtEveryStep(
            killed.Path(), [](const std::string& at) { return "openheld Absence " + at; },
            [&](const std::string& folder) {
                ExpectOpensWhole(folder, "Absence", kAbsenceFields, committed);
            });
        EXPECT_GT(kills, 5u);
        std::cout << kills << " kills of the remake after the writer's step " << writerStep << "\n";
        // As a remake killed between its header and its descriptors left the
        // index file before: a plain open leaves it alone, a REPAIR makes it anew.
        ostest::TempFolder folder;
        ostest::CopyFolderFiles(killed.Path(), folder.Path());
        fs::copy_file(saved_.Path() + "/Absence.idx", folder.Path() + "/Absence.idx");
        fs::resize_file(folder.Path() + "/Absence.idx", TIndexFile::kDescriptorsOffset);
        EXPECT_FALSE(cursortest::OpenTable(folder.Path(), "Absence", kAbsenceFields).Opened);
        EXPECT_EQ(RunStatement(folder.Path(), "REPAIR TABLE Absence"), "ok");
        ExpectOpensWhole(folder.Path(), "Absence", kAbsenceFields, committed);
    }
}

}  // namespace
}  // namespace zeltra
