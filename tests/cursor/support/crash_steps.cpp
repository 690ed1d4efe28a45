/*
 * Runs an operation again and again, with the machine going down one file call later each time,
 * and hands the disk as the crash left it to the caller. The attempt arms the fault itself; the
 * loop then asks whether it fired, disarms it and undoes the unflushed writes before the check
 * runs. PutBackupFilesBack goes straight to the folder and undoes a table swap, finished or not.
 */
#include "cursor/support/crash_steps.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <utility>

namespace zeltra::cursortest {

const faults::TFault& MachineDown() {
    using faults::TFileOp;
    static const faults::TFault fault{"machine down",
                                      TFileOp::Open | TFileOp::Create | TFileOp::Delete | TFileOp::Rename |
                                          TFileOp::Seek | TFileOp::Read | TFileOp::Write | TFileOp::Truncate |
                                          TFileOp::Flush,
                                      false, os::TOSError::IOFailure, true};
    return fault;
}

uint32_t ForEachCrashStep(faults::TFaultFileSystem& fileSystem,
                          const std::function<void(uint32_t step)>& attempt,
                          const std::function<void(uint32_t step)>& check) {
    constexpr uint32_t kMaxSteps = 100000;
    for (uint32_t step = 1; step <= kMaxSteps; ++step) {
        SCOPED_TRACE(testing::Message() << "crash at step " << step);
        attempt(step);
        const bool fired = fileSystem.Fired();
        fileSystem.Disarm();
        fileSystem.Crash();
        check(step);
        if (!fired) return step;
    }
    ADD_FAILURE() << "the operation never completed before the crash";
    return kMaxSteps;
}

bool PutBackupFilesBack(const std::string& folder, const std::string& table) {
    namespace fs = std::filesystem;
    bool any = false;
    // Each file is judged alone: if only .dbk exists, .dat is put back and .idx and .blb stay as
    // they are.
    for (const auto& [own, backup] : {std::pair{".dat", ".dbk"}, {".idx", ".ibk"}, {".blb", ".bbk"}}) {
        const std::string base = folder + "/" + table;
        // A file not yet moved to its backup name is the old one already.
        if (!fs::exists(base + backup)) continue;
        // The own file may be missing, when the stop fell between the two renames; remove then
        // does nothing.
        fs::remove(base + own);
        fs::rename(base + backup, base + own);
        any = true;
    }
    return any;
}

}  // namespace zeltra::cursortest
