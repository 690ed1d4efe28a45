#pragma once
// A writer of Absence (CreateAbsenceWithMemos) killed in the middle of its
// commit, and the rows a table then shows its next user.
//
// Header only: the helper programs that share this folder's support files
// do not link the test framework.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "cursor/support/opened_table.h"
#include "storage/support/process_probes.h"
#include "support/helper_process.h"

namespace zeltra::cursortest {

// A cursor_user process changes Brown's memo (over several BLOB blocks) and
// Jones's key in Absence (and appends a row to Leave, in a commit of both) in
// one transaction, stops at the step-th write, flush or cut of its commit and
// is killed there. False when the commit had fewer steps and completed.
inline bool KillAbsenceWriter(const std::string& folder, bool withLeave, uint32_t step) {
    ostest::HelperProcess writer(fixtures::HelperPath("cursor_user"));
    std::vector<std::string> commands = {"open " + folder};
    if (withLeave) commands.push_back("opencursor Leave");
    commands.insert(commands.end(),
                    {"opencursor Absence", withLeave ? "start Absence Leave" : "start", "edit Brown",
                     "postnotes " + std::string(1500, 'c'), "edit Jones", "postname Jonas"});
    if (withLeave) commands.insert(commands.end(), {"opencursor Leave", "append Cut 5"});
    for (const std::string& command : commands) EXPECT_EQ(writer.Ask(command), "ok") << command;
    const bool stopped = writer.Ask("commitstopat " + std::to_string(step)) == "ok 1";
    writer.Kill();
    return stopped;
}

// Sorted: an open that makes the index file anew reads the rows in the order they lie in.
inline std::vector<std::string> SortedRows(const std::string& folder, const std::string& table,
                                           const std::vector<std::string_view>& fields) {
    TOpened opened = OpenTable(folder, table, fields);
    EXPECT_TRUE(opened.Opened) << table << " does not open";
    std::sort(opened.Rows.begin(), opened.Rows.end());
    return opened.Rows;
}

}  // namespace zeltra::cursortest
