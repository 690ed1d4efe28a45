// A rename or a rebuild killed while it moves a table's files leaves them
// under other names, with notes by which the next open of the table puts
// the move right.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "cursor/support/cursor_fixture.h"
#include "cursor/support/editing_fixture.h"
#include "cursor/support/opened_table.h"
#include "storage/support/process_probes.h"
#include "support/helper_process.h"
#include "support/temp_folder.h"

namespace zeltra {
namespace {

// The tables whose data files are in the folder, sorted.
std::vector<std::string> TablesThere(const std::string& folder) {
    std::vector<std::string> tables;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        if (entry.path().extension() == ".dat") tables.push_back(entry.path().stem().string());
    }
    std::sort(tables.begin(), tables.end());
    return tables;
}

// The folder's files that a move keeps only while it runs: its notes and the files of a build's table.
std::vector<std::string> NotesThere(const std::string& folder) {
    std::vector<std::string> notes;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (name.ends_with(".ren") || name.ends_with(".bld") || name.starts_with("Q")) notes.push_back(name);
    }
    return notes;
}

// A copy of a folder where a rename was killed part-way: the notes name the
// folder the rename ran in, and the copy's open finishes the rename in the
// copy, leaving the folder it was copied from as the kill left it.
TEST(StoppedMoveProcesses, ARenameKilledPartWayIsFinishedInACopyOfItsFolderAndNowhereElse) {
    cursortest::StartedEngine();
    ostest::TempFolder killed;
    cursortest::CreateAbsenceWithMemos(killed.Path());
    const std::vector<std::string_view> fields = {"Name", "Notes"};
    const std::vector<std::string> rows = cursortest::OpenTable(killed.Path(), "Absence", fields).Rows;
    {
        ostest::HelperProcess mover(fixtures::HelperPath("cursor_user"));
        ASSERT_EQ(mover.Ask("open " + killed.Path()), "ok");
        ASSERT_EQ(mover.Ask("sqlheld rename 3 RENAME TABLE Absence TO Renamed"), "held");
        mover.Kill();
    }
    const auto files = [](const std::string& folder) {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(folder))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    };
    const std::vector<std::string> left = files(killed.Path());
    ASSERT_TRUE(std::ranges::find(left, "Renamed.dat.ren") != left.end());
    ostest::TempFolder copy;
    ostest::CopyFolderFiles(killed.Path(), copy.Path());

    EXPECT_EQ(cursortest::OpenTable(copy.Path(), "Renamed", fields).Rows, rows);
    EXPECT_EQ(TablesThere(copy.Path()), std::vector<std::string>{"Renamed"});
    EXPECT_EQ(NotesThere(copy.Path()), std::vector<std::string>{});
    EXPECT_EQ(files(killed.Path()), left);
}

}  // namespace
}  // namespace zeltra
