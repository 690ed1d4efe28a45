#pragma once
// Starting the helper programs of the tests, asking one whether another
// process could lock a byte, and a writer killed in the middle of a commit.
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/helper_process.h"

namespace zeltra::fixtures {

inline std::string HelperPath(const char* name) {
    return std::string(HOLVANE_TEST_HELPER_DIR) + "/" + name;
}

// Whether the probe (an os_file_holder with the file open) can lock the byte; it lets go at once.
inline bool ByteIsFree(ostest::HelperProcess& probe, int64_t offset) {
    const std::string byte = std::to_string(offset) + " 1";
    return probe.Ask("lock " + byte) == "ok" && probe.Ask("unlock " + byte) == "ok";
}

// Where a writer killed in its commit works: the database's folder as it
// opens it (relative to WorkingFolder when that is given) and the tables its
// transaction holds.
struct TCommitWriter {
    std::string Folder;
    std::vector<std::string> Tables = {"Leave"};
    std::string WorkingFolder;
};

// A table_user process appends rows named in names to each table of place
// in one transaction, stops at the step-th write, flush or cut of its commit
// (every later one fails too) and is killed there. False when the commit had
// fewer steps and completed.
inline bool KillWriterInCommit(const TCommitWriter& place, const std::vector<std::string>& names,
                               uint32_t step) {
    ostest::HelperProcess writer(HelperPath("table_user"));
    bool ready = place.WorkingFolder.empty() || writer.Ask("cd " + place.WorkingFolder) == "ok";
    ready = ready && writer.Ask("open " + place.Folder) == "ok";
    std::string tables;
    for (const std::string& table : place.Tables) {
        ready = ready && writer.Ask("table " + table) == "ok";
        tables += " " + table;
    }
    ready = ready && writer.Ask("start" + tables) == "ok";
    for (const std::string& table : place.Tables) {
        ready = ready && writer.Ask("table " + table) == "ok";
        for (const std::string& name : names) ready = ready && writer.Ask("append " + name + " 1") == "ok";
    }
    ready = ready && writer.Ask("stopat " + std::to_string(step)) == "ok";
    EXPECT_TRUE(ready) << "the writer could not start its commit";
    writer.Ask("commit");
    const bool stopped = writer.Ask("stopped") == "ok 1";
    writer.Kill();
    return stopped;
}

}  // namespace zeltra::fixtures
