#pragma once
// Concurrent writers as separate processes: this program started again in
// its writer mode, one process per writer, all released together once every
// one has its table open. The time runs from the release until the last one
// is done; their operations, failures and counters are summed.
#include <cstdint>
#include <string>

#include "versus_sqlite/bench_side.h"

namespace zeltra::versus {

inline constexpr int32_t kWriterCount = 8;
inline constexpr int32_t kRowsPerWriter = 1000;
// Writers append Ids from here on, each its own block of kRowsPerWriter.
inline constexpr int32_t kFirstWriterId = 1'000'000;

// Kind is "engine" (target a database folder) or "sqlite" (a database file).
TWorkloadResult RunWriterProcesses(const std::string& kind, const std::string& target);

// The writer mode: "--writer kind target number" after the program name.
bool IsWriterMode(int argc, char** argv);
int WriterMain(int argc, char** argv);

}  // namespace zeltra::versus
