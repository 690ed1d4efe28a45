#pragma once
// The SQL side of the comparison with SQLite: the program's Employee, Reason
// and Holvane at each size asked for (10,000, 100,000 and 1,000,000 entries
// by default), the program's kinds of statements on both engines, and per
// workload and size both times, the ratio ours/SQLite and, across sizes,
// each engine's scaling exponent (the slope of log time over log size).
//   versus_sqlite_bench --sql [--sizes=10000,100000] [--only=month,join,...] [--rounds=N]
//                             [--engine-cache=Bytes per table file, as SQLite's is given]
namespace zeltra::versus {

int RunSqlComparison(int argc, char** argv);

}  // namespace zeltra::versus
