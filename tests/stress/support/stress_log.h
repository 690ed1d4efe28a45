#pragma once
// The log each writer keeps of its own rows, one line per event, each line
// written whole with one append before the writer goes on, so that a writer
// killed at any moment leaves every line it counted:
//   B <batch> <op>...   a batch is about to run: A<id>:<version> appends,
//                       U<id>:<version> changes, D<id> deletes
//   C <batch>           its commit returned: every op of it holds
//   R <batch>           it failed on a lock time-out and was given up: none holds
//   S <batch> <id>:<version>|<id>:- ...
//                       the check after a kill settled a batch left open:
//                       what each of its rows turned out to be
// A batch left open by a killed writer is in doubt until a check settles it:
// each of its rows may be as it was before or as the batch made it.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "stress/support/stress_table.h"

namespace zeltra::stresstest {

enum class TOpKind : char { Append = 'A', Change = 'U', Delete = 'D' };

struct TStressOp {
    TOpKind Kind = TOpKind::Append;
    TStressRow Row;  // Version unused for a delete
};

// A writer's rows as its log tells them.
struct TWriterState {
    // Every row whose last committed write left it in the table: Id -> Version.
    std::map<int32_t, int32_t> Rows;
    // The ops of a batch begun and neither committed, given up nor settled.
    std::vector<TStressOp> OpenOps;
    int32_t OpenBatch = 0;
    int32_t NextBatch = 1;
    int32_t NextId = 0;
    int64_t CommittedOps = 0;
    int64_t CommittedBatches = 0;
    int64_t GivenUpBatches = 0;
    int64_t SettledBatches = 0;
};

// Where a run keeps the log of a writer.
std::string WriterLogPath(const std::string& folder, int32_t writer);

// Reads a writer's log (missing: no line yet); std::runtime_error for a line out of order.
TWriterState ReadWriterLog(const std::string& path, int32_t writer);

class TWriterLog {
public:
    explicit TWriterLog(const std::string& path);
    ~TWriterLog();
    TWriterLog(const TWriterLog&) = delete;
    TWriterLog& operator=(const TWriterLog&) = delete;

    void Begin(int32_t batch, const std::vector<TStressOp>& ops);
    void Committed(int32_t batch);
    void GivenUp(int32_t batch);
    // Each row of the open batch as the table holds it: its version, or absent.
    void Settled(int32_t batch, const std::map<int32_t, std::optional<int32_t>>& rows);

private:
    void Append(const std::string& line);
    int fd_ = -1;
};

// The state a batch's ops leave, applied to Rows.
void ApplyOps(const std::vector<TStressOp>& ops, std::map<int32_t, int32_t>& rows);

}  // namespace zeltra::stresstest
