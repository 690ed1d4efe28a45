// The stress program in its short form: writers and a reader in processes
// of their own on one table, writers killed in the middle of their work, and
// a check after every kill that no committed row went missing. Also the
// check itself: it must notice a committed row that is not there and a row
// that no log holds, or a clean run would prove nothing.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <string>

#include "storage/support/process_probes.h"
#include "stress/support/stress_log.h"
#include "stress/support/stress_processes.h"
#include "support/temp_folder.h"

namespace zeltra::stresstest {
namespace {

class Stress : public ::testing::Test {
protected:
    // Runs the stress program to its end; its exit code, its output in Output.
    int RunProgram(const std::vector<std::string>& args, std::string& output) {
        const std::string file = folder_ / ("output" + std::to_string(++runs_));
        const int status = WaitForProcess(StartProcess(fixtures::HelperPath("zeltra_stress"), args, file));
        output = ostest::ReadText(file);
        EXPECT_TRUE(WIFEXITED(status)) << StatusText(status) << "\n" << output;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    std::string Data() const { return folder_ / "data"; }

    ostest::TempFolder folder_;
    int runs_ = 0;
};

TEST_F(Stress, WritersAReaderAndKilledWritersLoseNoCommittedRow) {
    std::string output;
    ASSERT_EQ(RunProgram({"run", "--folder", Data(), "--writers", "4", "--readers", "1", "--kills", "3",
                          "--kill-within-ms", "150", "--final-batches", "40", "--seed", "36"},
                         output),
              0)
        << output;
    EXPECT_NE(output.find(" kills=3 survived=3 lost=0 "), std::string::npos) << output;
    EXPECT_NE(output.find(" failures=0"), std::string::npos) << output;
    // The reader really scanned while the writers ran.
    EXPECT_EQ(output.find(" scans=0 "), std::string::npos) << output;
}

TEST_F(Stress, TheCheckFindsACommittedRowMissingAndARowNoLogHolds) {
    std::string output;
    ASSERT_EQ(RunProgram({"create", "--folder", Data()}, output), 0) << output;
    ASSERT_EQ(RunProgram({"writer", "--folder", Data(), "--writer", "0", "--log", WriterLogPath(Data(), 0),
                          "--seed", "5", "--batches", "20"},
                         output),
              0)
        << output;
    ASSERT_EQ(RunProgram({"check", "--folder", Data(), "--writers", "1"}, output), 0) << output;
    const TWriterState state = ReadWriterLog(WriterLogPath(Data(), 0), 0);
    ASSERT_FALSE(state.Rows.empty());
    const int32_t kept = state.Rows.begin()->first;

    // The log says a row was deleted that the table still holds, and commits a row it never got.
    TWriterLog log(WriterLogPath(Data(), 0));
    log.Begin(state.NextBatch, {{TOpKind::Delete, {kept, 0}}, {TOpKind::Append, {state.NextId, 1}}});
    log.Committed(state.NextBatch);
    EXPECT_EQ(RunProgram({"check", "--folder", Data(), "--writers", "1", "--no-settle"}, output), 1);
    EXPECT_NE(output.find("row " + std::to_string(kept) + " is in no log"), std::string::npos) << output;
    EXPECT_NE(output.find("committed row " + std::to_string(state.NextId) + " version 1 is missing"),
              std::string::npos)
        << output;
    EXPECT_NE(output.find(" lost=1 "), std::string::npos) << output;
}

}  // namespace
}  // namespace zeltra::stresstest
