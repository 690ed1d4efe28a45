#pragma once
// The SQL side of the comparison with SQLite: the program's Employee, Reason
// and Holvane at each size asked for (10,000, 100,000 and 1,000,000 entries
// by default), the program's kinds of statements on both engines, each at
// its default durability, and per workload and size the times, the ratios
// ours/SQLite, the syncs per statement and, across sizes, each engine's
// scaling exponent (the slope of log time over log size). The headline line
// gives the engine SQLite's cache budget per connection, the second its own;
// every line runs in a fresh process of its own. Every result and written
// table is compared on all lines; a difference marks the line and the
// program exits with 1.
//   versus_sqlite_bench --sql [--sizes=10000,100000] [--only=month,join,...] [--rounds=N]
//                             [--engine-cache=Bytes per table file for the second line]
namespace zeltra::versus {

int RunSqlComparison(int argc, char** argv);

}  // namespace zeltra::versus
