#pragma once
// A writer killed in the middle of a commit of Absence, in a folder copied
// for each kill, and the folder it starts from: Absence with its memos, Other
// beside it, Leave, a backup of Absence and Leave taken before one more row,
// and the rows each table holds without the cut commit and with it.
//
// Header only: the helper programs that share this folder's support files
// do not link the test framework.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "cursor/support/cursor_fixture.h"
#include "cursor/support/editing_fixture.h"
#include "cursor/support/opened_table.h"
#include "storage/support/process_probes.h"
#include "support/helper_process.h"
#include "support/temp_folder.h"

namespace zeltra::cursortest {

inline const std::vector<std::string_view> kAbsenceFields = {"Name", "Notes"};
inline const std::vector<std::string_view> kLeaveFields = {"Name", "Days"};

// A cursor_user process changes Brown's memo (over several BLOB blocks) and
// Jones's key in Absence (and appends a row to Leave, in a commit of both),
// then runs the more commands, in one transaction; it stops at the step-th
// write, flush or cut of its commit and is killed there. False when the
// commit had fewer steps and completed.
inline bool KillAbsenceWriter(const std::string& folder, bool withLeave, uint32_t step,
                              const std::vector<std::string>& more = {}) {
    ostest::HelperProcess writer(fixtures::HelperPath("cursor_user"));
    std::vector<std::string> commands = {"open " + folder};
    if (withLeave) commands.push_back("opencursor Leave");
    commands.insert(commands.end(),
                    {"opencursor Absence", withLeave ? "start Absence Leave" : "start", "edit Brown",
                     "postnotes " + std::string(1500, 'c'), "edit Jones", "postname Jonas"});
    if (withLeave) commands.insert(commands.end(), {"opencursor Leave", "append Cut 5"});
    commands.insert(commands.end(), more.begin(), more.end());
    for (const std::string& command : commands) EXPECT_EQ(writer.Ask(command), "ok") << command;
    const bool stopped = writer.Ask("commitstopat " + std::to_string(step)) == "ok 1";
    writer.Kill();
    return stopped;
}

// count bytes of the file from offset on set to 0xFF.
inline void OverwriteBytes(const std::string& path, std::streamoff offset, std::size_t count) {
    std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
    file.seekp(offset);
    const std::string garbage(count, '\xFF');
    file.write(garbage.data(), static_cast<std::streamsize>(garbage.size()));
}

// Sorted: an open that makes the index file anew reads the rows in the order they lie in.
inline std::vector<std::string> SortedRows(const std::string& folder, const std::string& table,
                                           const std::vector<std::string_view>& fields) {
    TOpened opened = OpenTable(folder, table, fields);
    EXPECT_TRUE(opened.Opened) << table << " does not open";
    std::sort(opened.Rows.begin(), opened.Rows.end());
    return opened.Rows;
}

class TKilledCommitTest : public ::testing::Test {
protected:
    void SetUp() override {
        StartedEngine();
        CreateAbsenceWithMemos(saved_.Path());
        const std::string other(700, 'o');
        for (const std::string& sql : {std::string("CREATE TABLE Other (Name VARCHAR(20), Notes MEMO)"),
                                       "INSERT INTO Other VALUES ('Adams', '" + other + "')",
                                       std::string("INSERT INTO Other VALUES ('Baker', 'b')")})
            ASSERT_EQ(RunStatement(saved_.Path(), sql), "ok") << sql;
        {
            TDatabase made(saved_.Path());
            CreateLeave(made, {{"Smith", 3}, {"Jones", 10}});
            ASSERT_TRUE(made.Database().Backup(backupFile_, "", {"Absence", "Leave"}, 0));
        }
        backupAbsence_ = SortedRows(saved_.Path(), "Absence", kAbsenceFields);
        otherRows_ = SortedRows(saved_.Path(), "Other", kAbsenceFields);
        {
            // Committed after the backup: a restore goes back past it.
            TDatabase made(saved_.Path());
            std::unique_ptr<TDataCursor> absence = made.NewCursor("Absence");
            absence->OpenCursor();
            AppendWithNotes(*absence, "Green", std::string(900, 'g'));
            absence->CloseCursor();
        }
        for (const bool withLeave : {false, true}) {
            ostest::TempFolder completed;
            ostest::CopyFolderFiles(saved_.Path(), completed.Path());
            ASSERT_FALSE(KillAbsenceWriter(completed.Path(), withLeave, 1'000'000));
            for (const char* table : {"Absence", "Leave"}) {
                const auto& fields = std::string_view(table) == "Absence" ? kAbsenceFields : kLeaveFields;
                committed_[withLeave][table] = {SortedRows(saved_.Path(), table, fields),
                                                SortedRows(completed.Path(), table, fields)};
            }
        }
    }

    ostest::TempFolder saved_;
    ostest::TempFolder elsewhere_;
    const std::string backupFile_ = elsewhere_.Path() + "/absence.zbk";
    std::vector<std::string> backupAbsence_;
    std::vector<std::string> otherRows_;
    // By whether Leave took part, by table: its rows before the cut commit and with it.
    std::map<std::string, std::pair<std::vector<std::string>, std::vector<std::string>>> committed_[2];
};

}  // namespace zeltra::cursortest
