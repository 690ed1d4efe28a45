#pragma once
// One contestant of the comparison: the same workloads on the same rows,
// each timed as a whole. What a workload counts as one operation is the same
// on every side (a row stored, a lookup made, a row delivered), so operations
// per second compare directly.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/os/os_file_counters.h"
#include "versus_sqlite/bench_rows.h"

namespace zeltra::versus {

// FNV-1a: every byte moves the hash, in order; a hash starts at kHashStart.
inline constexpr uint64_t kHashStart = 14695981039346656037ull;
void MixHash(uint64_t& hash, const void* bytes, std::size_t size);

// What a side's table holds, read back in Id order: the row count, the sum of
// the Ids and a hash over every field of every row.
struct TTableDigest {
    int64_t Rows = 0;
    int64_t IdSum = 0;
    uint64_t FieldHash = 0;
    bool operator==(const TTableDigest&) const = default;
    // Takes one row into the digest.
    void Add(const TBenchRow& row);
};

struct TWorkloadResult {
    double Seconds = 0;
    int64_t Operations = 0;
    // Calls into the engine's file layer; zero for a side that does not use it.
    os::TOSFileCounters Counters;
    // Operations that failed (a writer that gave up on a lock).
    int64_t Failures = 0;
    // The sum of the Ids delivered, so that the sides can be seen to agree.
    int64_t IdSum = 0;
    // Allocations through operator new, and the heap's peak above what was live at the start.
    int64_t Allocations = 0;
    int64_t PeakHeapBytes = 0;
    // For a workload that writes: the table as read back afterwards.
    std::optional<TTableDigest> Contents;
};

// The days of one range: [First, First + Span).
struct TDayRange {
    int32_t First = 0;
    int32_t Span = 0;
};

class IBenchSide {
public:
    virtual ~IBenchSide() = default;
    virtual std::string Name() const = 0;
    // Every row in one transaction.
    virtual TWorkloadResult BulkInsert(const std::vector<TBenchRow>& rows) = 0;
    // The row of each code through the unique index on Code.
    virtual TWorkloadResult LookupByCode(const std::vector<std::string>& codes) = 0;
    // The rows of each range of days through the index on Day.
    virtual TWorkloadResult RangeByDay(const std::vector<TDayRange>& ranges) = 0;
    // Every row, passes times.
    virtual TWorkloadResult FullScan(int32_t passes) = 0;
    // The rows whose Amount lies below the bound, which no index answers, passes times.
    virtual TWorkloadResult FilterByAmount(double below, int32_t passes) = 0;
    // The rows of each employee, in day order, through the index on (Employee, Day).
    virtual TWorkloadResult EmployeeEntries(const std::vector<int32_t>& employees) = 0;
    // For each employee: the table opened anew as a program starting up opens
    // it, the employee's rows read, the table closed; one operation per open.
    virtual TWorkloadResult ColdOpenFirstQuery(const std::vector<int32_t>& employees) = 0;
    // Each row in a transaction of its own, on disk when the commit returns.
    virtual TWorkloadResult DurableInserts(const std::vector<TBenchRow>& rows) = 0;
    // Every row of the table, in Id order, outside any timing.
    virtual TTableDigest ReadBack() = 0;
    // The file or folder writer processes of this side append to.
    virtual std::string WriterTarget() const = 0;
};

}  // namespace zeltra::versus
