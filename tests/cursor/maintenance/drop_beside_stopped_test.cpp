// A drop of a table that a restore, an optimisation or an alteration held
// the files of, the holder killed just before one of its deletes: whether
// the drop runs after the kill or started beside the held process and
// waited, once it answers the table is gone for good. Nothing under any
// of its names puts it back, and the name is free for a new table. While
// the holder still runs, a drop refuses and changes nothing.
#include <gtest/gtest.h>

#include <filesystem>
#include <iostream>
#include <map>
#include <string>
#include <vector>

#include "cursor/support/cursor_fixture.h"
#include "cursor/support/killed_commit.h"
#include "cursor/support/opened_table.h"
#include "engine/foundation/core/error_codes.h"
#include "engine/storage/tables/data_directory.h"
#include "support/engine_error_code.h"
#include "support/helper_process.h"
#include "support/temp_folder.h"

namespace zeltra {
namespace {

namespace fs = std::filesystem;

constexpr const char* kDrop = "DROP TABLE Absence";

struct THolder {
    const char* Label;
    // Whether the operation keeps the old files as the table's backup, which
    // is no part of the table and outlives its drop.
    bool KeepsBackup;
    // The helper's command that holds the operation before its nth delete of a file.
    std::string (*Command)(const std::string& backupFile, uint32_t nth);
};

const THolder kHolders[] = {
    {"a restore of Absence", false,
     [](const std::string& backupFile, uint32_t nth) {
         return "restoreheld delete " + std::to_string(nth) + " " + backupFile + " Absence";
     }},
    {"OPTIMIZE TABLE Absence NOBACKUP", false,
     [](const std::string&, uint32_t nth) {
         return "sqlheld delete " + std::to_string(nth) + " OPTIMIZE TABLE Absence NOBACKUP";
     }},
    {"ALTER TABLE Absence ADD Extra INTEGER", true,
     [](const std::string&, uint32_t nth) {
         return "sqlheld delete " + std::to_string(nth) + " ALTER TABLE Absence ADD Extra INTEGER";
     }},
};

// The folder's files but the lock file, whose table list any user may add to.
std::map<std::string, std::string> TableFiles(const std::string& folder) {
    std::map<std::string, std::string> files = ostest::FolderFiles(folder);
    files.erase("zeltra.lck");
    return files;
}

class DropBesideStopped : public cursortest::TKilledCommitTest {
protected:
    // A drop tried while the held operation runs, the table's locks tried
    // once: it refuses as for a table in use and changes nothing, or, where
    // the operation holds nothing of the table yet, drops it first. Whether
    // it dropped.
    static bool DropWhileHeld(ostest::HelperProcess& dropper, const std::string& folder) {
        const std::map<std::string, std::string> files = TableFiles(folder);
        EXPECT_EQ(dropper.Ask("tablelocksonce"), "ok");
        const std::string answer = dropper.Ask("sql " + std::string(kDrop));
        if (answer == "ok") return true;
        EXPECT_TRUE(answer == "fail " + std::to_string(ZELTRA_OSEACCES) ||
                    answer == "fail " + std::to_string(ZELTRA_WRITELOCK))
            << "a drop beside the running operation answered " << answer;
        EXPECT_TRUE(TableFiles(folder) == files) << "the refused drop changed the files";
        return false;
    }

    // Absence is gone for every way of asking, nothing of it is left but a
    // backup kept on purpose, the other tables are as they were, and the
    // name takes a new table.
    void ExpectDropped(const std::string& folder, bool keepsBackup) const {
        EXPECT_EQ(ostest::EngineErrorCodeOf([&] {
                      cursortest::TDatabase database(folder);
                      database.NewCursor("Absence")->OpenCursor();
                  }),
                  ZELTRA_OSENOENT);
        {
            cursortest::TDatabase database(folder);
            EXPECT_FALSE(database.Database().TableExists("Absence", false, false));
            std::vector<rtl::ShortString> tables;
            database.Database().GetTableNames(tables);
            for (const rtl::ShortString& table : tables) EXPECT_NE(table, rtl::ShortString("Absence"));
        }
        for (const auto& entry : fs::directory_iterator(folder)) {
            const std::string name = entry.path().filename().string();
            const std::string ending = entry.path().extension().string();
            if (keepsBackup && (ending == ".dbk" || ending == ".ibk" || ending == ".bbk")) continue;
            EXPECT_FALSE(name.starts_with("Absence") || name.starts_with("Q")) << name << " is left";
        }
        EXPECT_EQ(cursortest::SortedRows(folder, "Other", cursortest::kAbsenceFields), otherRows_);
        EXPECT_EQ(cursortest::RunStatement(folder, "CREATE TABLE Absence (Name VARCHAR(20))"), "ok");
        EXPECT_EQ(cursortest::RunStatement(folder, "INSERT INTO Absence VALUES ('Young')"), "ok");
        EXPECT_EQ(cursortest::SortedRows(folder, "Absence", {"Name"}), std::vector<std::string>{"Young"});
    }
};

// Each holder killed before each of its deletes in turn; the drop run after
// the kill (a drop tried while the holder runs first), or started beside
// the holder and held before its first lock until the holder is killed.
TEST_F(DropBesideStopped, ADropBesideOrAfterAKilledOperationLeavesTheNameDropped) {
    const std::string helper = fixtures::HelperPath("cursor_user");
    uint32_t dropped = 0;
    uint32_t refused = 0;
    uint32_t droppedBefore = 0;
    for (const THolder& holder : kHolders) {
        for (uint32_t nth = 1;; ++nth) {
            bool completed = false;
            for (const bool beside : {false, true}) {
                SCOPED_TRACE(testing::Message()
                             << holder.Label << " killed before its delete " << nth
                             << (beside ? ", the drop started beside it" : ", then the drop"));
                ostest::TempFolder folder;
                ostest::CopyFolderFiles(saved_.Path(), folder.Path());
                ostest::HelperProcess held(helper);
                ASSERT_EQ(held.Ask("open " + folder.Path()), "ok");
                const std::string reply = held.Ask(holder.Command(backupFile_, nth));
                if (reply != "held") {
                    EXPECT_EQ(reply, "ok");
                    completed = true;
                    break;
                }
                {
                    ostest::HelperProcess dropper(helper);
                    ASSERT_EQ(dropper.Ask("open " + folder.Path()), "ok");
                    bool droppedFirst = false;
                    if (beside) {
                        ASSERT_EQ(dropper.Ask("sqlheld lock 1 " + std::string(kDrop)), "held");
                    } else {
                        droppedFirst = DropWhileHeld(dropper, folder.Path());
                        ++(droppedFirst ? droppedBefore : refused);
                    }
                    held.Kill();
                    if (!droppedFirst) {
                        EXPECT_EQ(beside ? dropper.Ask("go") : cursortest::RunStatement(folder.Path(), kDrop),
                                  "ok");
                    }
                }
                ExpectDropped(folder.Path(), holder.KeepsBackup);
                ++dropped;
            }
            if (completed) break;
        }
    }
    EXPECT_GT(dropped, 20u);
    EXPECT_GT(refused, 10u);
    std::cout << dropped << " drops beside or after a killed operation; beside a running one, " << refused
              << " refused, " << droppedBefore << " before it held anything\n";
}

}  // namespace
}  // namespace zeltra
