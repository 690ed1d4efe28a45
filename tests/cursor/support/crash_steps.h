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
#include <functional>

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
// returns the number of runs. A stride above 1 takes every stride-th step.
inline uint32_t ForEachCrashStep(faults::TFaultFileSystem& fileSystem,
                                 const std::function<void(uint32_t step)>& attempt,
                                 const std::function<void(uint32_t step)>& check, uint32_t stride = 1) {
    constexpr uint32_t kMaxSteps = 100000;
    for (uint32_t step = 1; step <= kMaxSteps; step += stride) {
        SCOPED_TRACE(testing::Message() << "crash at step " << step);
        attempt(step);
        const bool fired = fileSystem.Fired();
        fileSystem.Disarm();
        fileSystem.Crash();
        check(step);
        if (!fired) return (step - 1) / stride + 1;
    }
    ADD_FAILURE() << "the operation never completed before the crash";
    return kMaxSteps;
}

}  // namespace zeltra::cursortest
