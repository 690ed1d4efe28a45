#pragma once
// The machine going down at each step of an operation in turn. At step N the
// Nth file call and every later one fail, as when the machine stops there;
// then every write that no flush made durable is undone. The last run is the
// operation that completed, with the crash right after it.
//
// Header only: the helper programs that share this folder's support files
// link neither the test framework nor the fault layer.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>

#include "faults/fault_file_system.h"

namespace zeltra::cursortest {

// The machine going down: from its step on, every call that reaches the disk
// fails. Closes and byte-range locks still pass: a process that is gone
// closes nothing, but its handles and their locks go all the same, and a
// refused lock would only be waited for.
inline const faults::TFault& MachineDown() {
    using faults::TFileOp;
    static const faults::TFault fault{"machine down",
                                      TFileOp::Open | TFileOp::Create | TFileOp::Delete | TFileOp::Rename |
                                          TFileOp::Seek | TFileOp::Read | TFileOp::Write | TFileOp::Truncate |
                                          TFileOp::Flush,
                                      false, os::TOSError::IOFailure, true};
    return fault;
}

// The machine going down at a call that changes the disk: a stop at a read
// or a seek in between leaves the disk as the stop at the next such call.
inline const faults::TFault& MachineDownAtDiskChange() {
    using faults::TFileOp;
    static const faults::TFault fault{"machine down",
                                      TFileOp::Create | TFileOp::Delete | TFileOp::Rename | TFileOp::Write |
                                          TFileOp::Truncate | TFileOp::Flush,
                                      false, os::TOSError::IOFailure, true};
    return fault;
}

// Runs attempt(step) for step 1, 2, ...: attempt sets up with the file system
// unharmed, arms MachineDown() at step just before the operation, runs it
// (its errors are expected) and leaves nothing of the engine open. Then the
// crash undoes the unflushed writes and check(step) looks at what the disk
// holds. Ends after the run in which the operation completed before its step;
// returns the number of runs.
inline uint32_t ForEachCrashStep(faults::TFaultFileSystem& fileSystem,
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

// After a crash in the middle of moving a rebuilt table's files into place,
// the table's own names are incomplete and the old files wait under the
// backup names: puts each of them back under its own name, as a user
// would. Returns whether there was any.
inline bool PutBackupFilesBack(const std::string& folder, const std::string& table) {
    namespace fs = std::filesystem;
    bool any = false;
    for (const auto& [own, backup] : {std::pair{".dat", ".dbk"}, {".idx", ".ibk"}, {".blb", ".bbk"}}) {
        const std::string base = folder + "/" + table;
        // A file not yet moved to its backup name is the old one already.
        if (!fs::exists(base + backup)) continue;
        fs::remove(base + own);
        fs::rename(base + backup, base + own);
        any = true;
    }
    return any;
}

}  // namespace zeltra::cursortest
