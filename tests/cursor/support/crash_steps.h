#pragma once
// The machine going down at each step of an operation in turn. At step N the
// Nth file call and every later one fail, as when the machine stops there;
// then every write that no flush made durable is undone. The last run is the
// operation that completed, with the crash right after it.
#include <cstdint>
#include <functional>
#include <string>

#include "faults/fault_file_system.h"

namespace zeltra::cursortest {

// The machine going down: from its step on, every call that reaches the disk
// fails. Closes and byte-range locks still pass: a process that is gone
// closes nothing, but its handles and their locks go all the same, and a
// refused lock would only be waited for.
const faults::TFault& MachineDown();

// Runs attempt(step) for step 1, 2, ...: attempt sets up with the file system
// unharmed, arms MachineDown() at step just before the operation, runs it
// (its errors are expected) and leaves nothing of the engine open. Then the
// crash undoes the unflushed writes and check(step) looks at what the disk
// holds. Ends after the run in which the operation completed before its step;
// returns the number of runs.
uint32_t ForEachCrashStep(faults::TFaultFileSystem& fileSystem,
                          const std::function<void(uint32_t step)>& attempt,
                          const std::function<void(uint32_t step)>& check);

// After a crash in the middle of moving a rebuilt table's files into place,
// the table's own names are incomplete and the old files wait under the
// backup names: puts each of them back under its own name, as a user
// would. Returns whether there was any.
bool PutBackupFilesBack(const std::string& folder, const std::string& table);

}  // namespace zeltra::cursortest
