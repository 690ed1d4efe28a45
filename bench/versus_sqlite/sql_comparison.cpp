/*
 * Times a fixed list of SQL workloads on ZELTRA and SQLite and prints them side by side, with one
 * program in two roles. Without a side flag it is the parent: it starts a process per size and
 * line, parses the outcome lines each one prints and keeps them by size, line and workload key
 * before it prints the table. With a side flag it loads its own tables, runs the workloads in list
 * order and reports totals on standard output. Lines are addressed by index: 0 and 1 are ZELTRA, 2
 * is SQLite and the reference, 3 is its write-ahead log.
 */
#include "versus_sqlite/sql_comparison.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string_view>

#include "engine/foundation/core/data_engine.h"
#include "support/temp_folder.h"
#include "versus_sqlite/engine_side.h"
#include "versus_sqlite/own_processes.h"
#include "versus_sqlite/sql_bench_sides.h"
#include "versus_sqlite/sqlite_syncs.h"
#include "versus_sqlite/timing.h"

namespace zeltra::versus {

namespace {

// Workloads fills this by position, so a field added or moved here shifts the values in its list.
// Fields left out at the end of an entry keep their defaults.
struct TSqlWorkload {
    // Names the workload for --only and in the child's output, where it is read back with %63s: it
    // has to be free of spaces and commas and at most 63 characters long.
    std::string Key;
    std::string Name;
    std::string Ours;
    std::string Sqlite;
    // One execution per row of values.
    std::vector<TSqlRow> Executions;
    // Run after each execution, outside the timing, to give the next one the same start.
    std::string OursAfter;
    std::string SqliteAfter;
    // The table a statement without a result changes; its rows are compared instead.
    std::string Written;
    // Run on SQLite inside the timing before each execution.
    std::string SqliteFirst;
    // Ours syncs nothing (a SELECT INTO): SQLite runs it unsynced too.
    bool Unsynced = false;
};

// The first and last day of a month counted from January 2021, as the two inclusive ends of a
// BETWEEN. Month(14) has year 2021 + 1 and month 1 + 2, so it gives 1 and 31 March 2022. The last
// day is the day before the next month's first, which takes care of month lengths and leap years;
// December, such as Month(11), has to step to January of the next year.
TSqlRow Month(int32_t monthsAfterStart) {
    const int32_t year = 2021 + monthsAfterStart / 12;
    const int32_t month = 1 + monthsAfterStart % 12;
    const int32_t first = DaysFromCivil(year, month, 1);
    const int32_t next = month == 12 ? DaysFromCivil(year + 1, 1, 1) : DaysFromCivil(year, month + 1, 1);
    return {TDay{first}, TDay{next - 1}};
}

// The statements for a table of the given number of entries, in the order they run. UPDATE stands
// last, and nothing undoes its change to Holvane: the workloads before it read the rows as they
// were loaded, and one placed after it would read changed hours.
std::vector<TSqlWorkload> Workloads(int32_t entries) {
    // Caps what the insert workload copies: 10,000 at that size, but 100,000 at 1,000,000 entries.
    // The cap reaches the statement as a highest EmpID, copied / kEntriesPerEmployee.
    const int32_t copied = std::min(entries, 100'000);
    const std::vector<TSqlRow> months = {Month(14), Month(27), Month(40)};
    constexpr const char* kMonthItems = "EmpID, WeekDate, ReasonID, Hours";
    constexpr const char* kJoin =
        "SELECT e.LastName, e.FirstName, r.Reason, h.WeekDate, h.Hours FROM Holvane h INNER JOIN Employee e "
        "ON "
        "e.EmpID = h.EmpID INNER JOIN Reason r ON r.ReasonID = h.ReasonID WHERE h.WeekDate BETWEEN ? AND ?";
    // The order is total, so that both engines' ten rows are the same ten.
    constexpr const char* kTop =
        "SELECT EmpID, WeekDate, ReasonID, Hours FROM Holvane ORDER BY Hours DESC, EmpID, WeekDate";
    const auto year = [](int32_t y) {
        return TSqlRow{TDay{DaysFromCivil(y, 1, 1)}, TDay{DaysFromCivil(y, 12, 31)}};
    };
    // The balance computation's copy of one employee's entries and the company's (EmpID 0) in his period.
    constexpr const char* kMemoryItems = "ReasonID, WeekDate, EmpID, Hours";
    // The dates limit only the company's rows: the employee's own are taken whatever their date,
    // as the AND stands inside the second half of the OR.
    constexpr const char* kEmployeeOrCompany =
        "WHERE EmpID = ? OR (EmpID = 0 AND WeekDate >= ? AND WeekDate <= ?)";
    const auto employeeAndYear = [](int32_t employee, int32_t y) {
        return TSqlRow{int64_t{employee}, TDay{DaysFromCivil(y, 1, 1)}, TDay{DaysFromCivil(y, 12, 31)}};
    };
    return {
        // The engine's SELECT INTO empties its table and fills it again: SQLite times the same two steps,
        // and syncs them no more than the engine syncs its table.
        {"month", "month-at-a-glance SELECT INTO",
         std::string("SELECT ") + kMonthItems + " INTO MonthView FROM Holvane WHERE WeekDate BETWEEN ? AND ?",
         std::string("INSERT INTO MonthView SELECT ") + kMonthItems +
             " FROM Holvane WHERE WeekDate BETWEEN ? AND ?",
         months, "", "", "MonthView", "DELETE FROM MonthView", true},
        {"reasons",
         "hours by reason and month",
         "SELECT ReasonID, EXTRACT(MONTH FROM WeekDate) AS MonthNo, SUM(Hours) FROM Holvane WHERE WeekDate "
         "BETWEEN ? AND ? GROUP BY 1, 2",
         "SELECT ReasonID, CAST(strftime('%m', WeekDate) AS INTEGER) AS MonthNo, SUM(Hours) FROM Holvane "
         "WHERE "
         "WeekDate BETWEEN ? AND ? GROUP BY 1, 2",
         {year(2022), year(2023)}},
        {"join", "three-table join, a month", kJoin, kJoin, months},
        {"top",
         "TOP 10 ORDER BY unindexed",
         std::string(kTop) + " TOP 10",
         std::string(kTop) + " LIMIT 10",
         {{}, {}}},
        {"count",
         "COUNT(*) with WHERE",
         "SELECT COUNT(*) FROM Holvane WHERE Hours >= ?",
         "SELECT COUNT(*) FROM Holvane WHERE Hours >= ?",
         {{7.5}, {3.0}, {1.0}}},
        {"insert",
         "INSERT SELECT " + std::to_string(copied) + " rows",
         "INSERT INTO HolvaneCopy SELECT * FROM Holvane WHERE EmpID <= ?",
         "INSERT INTO HolvaneCopy SELECT * FROM Holvane WHERE EmpID <= ?",
         {{int64_t{copied / kEntriesPerEmployee}}},
         "DELETE FROM HolvaneCopy",
         "DELETE FROM HolvaneCopy",
         "HolvaneCopy"},
        {"or",
         "an employee's or company rows (OR)",
         std::string("SELECT ") + kMemoryItems + " FROM Holvane " + kEmployeeOrCompany,
         std::string("SELECT ") + kMemoryItems + " FROM Holvane " + kEmployeeOrCompany,
         {employeeAndYear(7, 2022), employeeAndYear(entries / kEntriesPerEmployee / 2, 2023),
          employeeAndYear(entries / kEntriesPerEmployee, 2024)}},
        {"update", "UPDATE over an index range",
         "UPDATE Holvane SET Hours = Hours + 0.5 WHERE WeekDate BETWEEN ? AND ?",
         "UPDATE Holvane SET Hours = Hours + 0.5 WHERE WeekDate BETWEEN ? AND ?", months, "", "", "Holvane"},
    };
}

// The least-squares slope of log seconds over log size.
double Slope(const std::vector<int32_t>& sizes, const std::vector<double>& seconds) {
    // One point fixes no slope: both the numerator and the denominator below would be 0.
    if (sizes.size() < 2) return NAN;
    double sx = 0, sy = 0, sxx = 0, sxy = 0;
    const double n = static_cast<double>(sizes.size());
    for (std::size_t i = 0; i < sizes.size(); ++i) {
        const double x = std::log(static_cast<double>(sizes[i]));
        // The floor keeps the logarithm finite when a time came out as 0.
        const double y = std::log(std::max(seconds[i], 1e-9));
        sx += x;
        sy += y;
        sxx += x * x;
        sxy += x * y;
    }
    // From 10,000 to 100,000 entries, a time that grows from 1 ms to 10 ms gives 1, one that grows
    // to 100 ms gives 2, and one that stays at 1 ms gives 0.
    return (n * sxy - sx * sy) / (n * sxx - sx * sx);
}

// The tables of the program the statements use, and how many they are.
constexpr std::pair<const char*, const char*> kTables[] = {
    {"Employee", "Employee"}, {"Reason", "Reason"}, {"Holvane", "Holvane"}, {"Holvane", "HolvaneCopy"}};
// MonthView joins them while a month's statement has made it.
constexpr int32_t kTablesInUse = 5;

// What one side measured of one workload at one size.
struct TSideOutcome {
    // The sum over all executions, with SqliteFirst's time in it; PerExecution divides it for
    // printing.
    double Seconds = 0;
    // Delivered or affected rows of the workload's own statement; what SqliteFirst deletes is not
    // counted.
    int64_t Rows = 0;
    int32_t Executions = 0;
    // ZELTRA's file-layer calls; the syncs are either engine's.
    uint64_t Reads = 0;
    uint64_t LockCalls = 0;
    int64_t Syncs = 0;
    // Every execution's result, or the table it wrote, in turn.
    TResultDigest Results{.Rows = 0, .Hash = kHashStart};
    std::vector<std::string> Plan;
};

double Timed(const std::function<void()>& body) {
    const auto start = std::chrono::steady_clock::now();
    body();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Each execution's row count and hash are mixed into the running hash, which makes the total
// depend on the order of the executions: two sides agree only when they ran the same list in the
// same order. It also tells apart results whose row totals match, such as 2 and 3 rows against 3
// and 2.
void AddDigest(TResultDigest& total, const TResultDigest& one) {
    total.Rows += one.Rows;
    MixHash(total.Hash, &one.Rows, sizeof one.Rows);
    MixHash(total.Hash, &one.Hash, sizeof one.Hash);
}

// Splits at either line-end character and drops empty pieces, so a CR LF pair leaves no empty line
// between two steps. Each piece is later printed as one line for the parent, which a break inside
// it would split.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        // find_first_of gives npos when no break is left; the min turns that into the text's end,
        // and end + 1 then stops the loop.
        const std::size_t end = std::min(text.find_first_of("\r\n", start), text.size());
        if (end > start) lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

// The workload's executions timed one by one; after each, outside the
// timing, its result or written table is taken into the digest and the
// workload's statement for a clean start is run.
TSideOutcome RunWorkload(ISqlSide& side, const TSqlWorkload& workload, int32_t rounds) {
    const bool ours = side.Dialect() == TDialect::Ours;
    const std::unique_ptr<IPreparedSql> statement = side.Prepare(ours ? workload.Ours : workload.Sqlite);
    const std::string& after = ours ? workload.OursAfter : workload.SqliteAfter;
    std::unique_ptr<IPreparedSql> first;
    if (!ours && !workload.SqliteFirst.empty()) first = side.Prepare(workload.SqliteFirst);
    TSideOutcome outcome;
    const auto executions = [&] {
        for (int32_t round = 0; round < rounds; ++round)
            for (const TSqlRow& values : workload.Executions) {
                // The counters are read just before and just after the timed call, so the calls
                // made by the digest and by the clean-up statement stay out of the figures.
                const os::TOSFileCounters before = os::FileCounters();
                const int64_t syncsBefore = SqliteSyncs();
                outcome.Seconds += Timed([&] {
                    if (first) first->Execute({}, nullptr);
                    outcome.Rows += statement->Execute(values, nullptr);
                });
                const os::TOSFileCounters used = os::FileCounters() - before;
                outcome.Reads += used.Reads;
                outcome.LockCalls += used.LockCalls;
                // The difference in file-layer flushes covers ZELTRA and the one in SqliteSyncs
                // covers SQLite; their sum serves either side without asking which it is.
                outcome.Syncs += static_cast<int64_t>(used.Flushes) + SqliteSyncs() - syncsBefore;
                // Taken before the clean-up statement, which would empty the written table. A
                // statement without rows of its own is judged by the whole table it changed, so a
                // wrong row outside its range shows as well.
                AddDigest(outcome.Results, statement->HasResult() ? statement->Digest(values)
                                                                  : side.TableDigest(workload.Written));
                if (!after.empty()) side.Run(after);
                ++outcome.Executions;
            }
    };
    // The setting is held around the whole loop and not per execution, so switching it is not part
    // of a timing; the digests run under it too.
    if (workload.Unsynced)
        side.RunUnsynced(executions);
    else
        executions();
    outcome.Plan = Lines(statement->Plan());
    return outcome;
}

struct TSqlFlags {
    std::vector<int32_t> Sizes = {10'000, 100'000, 1'000'000};
    std::string Only;
    // Each workload's executions run this many times over (a profile of a short one needs samples).
    int32_t Rounds = 1;
    // A cache budget for each of the engine's table files instead of its defaults.
    std::optional<int32_t> EngineCache;
    // In a child process: the one side it runs ("zeltra", "sqlite" or "wal").
    std::string Side;
    // The commas put around both texts make whole keys match: with "month,join" the search runs in
    // ",month,join,", where ",join," is found and ",jo," is not. An empty list runs everything.
    bool Runs(const std::string& key) const {
        return Only.empty() || ("," + Only + ",").find("," + key + ",") != std::string::npos;
    }
};

constexpr std::string_view kSizes = "--sizes=";
constexpr std::string_view kOnly = "--only=";
constexpr std::string_view kRounds = "--rounds=";
constexpr std::string_view kCache = "--engine-cache=";
constexpr std::string_view kSide = "--sql-side=";

TSqlFlags ReadSqlFlags(int argc, char** argv) {
    TSqlFlags flags;
    for (int n = 1; n < argc; ++n) {
        const std::string_view arg = argv[n];
        if (arg.starts_with(kOnly)) flags.Only = std::string(arg.substr(kOnly.size()));
        if (arg.starts_with(kRounds))
            flags.Rounds = std::max(1, std::stoi(std::string(arg.substr(kRounds.size()))));
        if (arg.starts_with(kCache)) flags.EngineCache = std::stoi(std::string(arg.substr(kCache.size())));
        if (arg.starts_with(kSide)) flags.Side = std::string(arg.substr(kSide.size()));
        if (!arg.starts_with(kSizes)) continue;
        flags.Sizes.clear();
        std::string list(arg.substr(kSizes.size()));
        // For "10000,100000" the first comma is at 5 and start moves to 6; then none is left, the
        // end 12 stands in, and start becomes 13, past the end. A trailing comma leaves an empty
        // last piece, on which std::stoi throws.
        for (std::size_t start = 0; start <= list.size();) {
            const std::size_t comma = std::min(list.find(',', start), list.size());
            flags.Sizes.push_back(std::stoi(list.substr(start, comma - start)));
            start = comma + 1;
        }
    }
    return flags;
}

// A child process: one side at the one size, each workload's outcome as lines on standard output.
int RunOneSide(const TSqlFlags& flags) {
    ApplyEngineCache(flags.EngineCache);
    CountSqliteSyncs();
    // Declared before side and so destroyed after it: the database is closed before its folder
    // goes.
    ostest::TempFolder folder;
    std::unique_ptr<ISqlSide> side;
    if (flags.Side == "zeltra")
        side = std::make_unique<TOursSql>(folder.Path());
    else
        side = std::make_unique<TSqliteSql>(folder / "sqlite.db", flags.Side == "wal");
    for (const auto& [schema, name] : kTables)
        for (const std::string& statement : TableStatements(schema, name, side->Dialect()))
            side->Run(statement);
    // ZELTRA's SELECT INTO makes MonthView itself; SQLite's DELETE and INSERT need it to be there.
    if (side->Dialect() == TDialect::Sqlite)
        side->Run("CREATE TABLE MonthView (EmpID INTEGER, WeekDate TEXT, ReasonID INTEGER, Hours REAL)");
    const int32_t size = flags.Sizes.at(0);
    for (const TSqlTableRows& rows : MakeSqlRows(size)) side->Load(rows);
    for (const TSqlWorkload& workload : Workloads(size)) {
        if (!flags.Runs(workload.Key)) continue;
        const TSideOutcome outcome = RunWorkload(*side, workload, flags.Rounds);
        // RunSideProcess reads these nine fields back with a matching sscanf, so the two formats
        // change together. %a writes the seconds in hexadecimal, which brings the double back
        // exactly where a decimal form could round it.
        std::printf("workload %s %a %lld %d %llu %llu %lld %lld %llx\n", workload.Key.c_str(),
                    outcome.Seconds, static_cast<long long>(outcome.Rows), outcome.Executions,
                    static_cast<unsigned long long>(outcome.Reads),
                    static_cast<unsigned long long>(outcome.LockCalls), static_cast<long long>(outcome.Syncs),
                    static_cast<long long>(outcome.Results.Rows),
                    static_cast<unsigned long long>(outcome.Results.Hash));
        // The plan lines follow their workload's line: the parent assigns a whole outcome on that
        // line and would lose plan lines read earlier.
        for (const std::string& line : outcome.Plan)
            std::printf("plan %s %s\n", workload.Key.c_str(), line.c_str());
        // Hands each finished workload over at once instead of leaving it in the buffer until the
        // end.
        std::fflush(stdout);
    }
    return 0;
}

// The lines of the table, in the order they are printed; the first is the headline.
struct TSqlLine {
    const char* Label;
    std::vector<std::string> Args;
};

using TOutcomes = std::map<std::string, TSideOutcome>;

TOutcomes RunSideProcess(const TSqlLine& line, int32_t size, const TSqlFlags& flags) {
    std::vector<std::string> args = line.Args;
    args.push_back("--sql");
    args.push_back(std::string(kSizes) + std::to_string(size));
    args.push_back(std::string(kRounds) + std::to_string(flags.Rounds));
    if (!flags.Only.empty()) args.push_back(std::string(kOnly) + flags.Only);
    std::fprintf(stderr, "  %s...\n", line.Label);
    TOwnProcess process = StartOwnProcess(args);
    TOutcomes outcomes;
    // getline allocates this buffer, starting from null and 0, and reuses or grows it for each
    // line, so one free after the loop is enough.
    char* text = nullptr;
    std::size_t capacity = 0;
    while (getline(&text, &capacity, process.Output) > 0) {
        char key[64] = {};
        TSideOutcome outcome;
        long long rows = 0, syncs = 0, resultRows = 0;
        unsigned long long reads = 0, locks = 0, hash = 0;
        // %n stores how many characters were read but does not count in sscanf's result, hence the
        // test for 1 and the separate one for length. In "plan join SCAN h" it gives 10, where the
        // step's text begins.
        int length = 0;
        if (std::sscanf(text, "workload %63s %la %lld %d %llu %llu %lld %lld %llx", key, &outcome.Seconds,
                        &rows, &outcome.Executions, &reads, &locks, &syncs, &resultRows, &hash) == 9) {
            outcome.Rows = rows;
            outcome.Reads = reads;
            outcome.LockCalls = locks;
            outcome.Syncs = syncs;
            outcome.Results = {.Rows = resultRows, .Hash = hash};
            outcomes[key] = outcome;
        } else if (std::sscanf(text, "plan %63s %n", key, &length) == 1 && length > 0) {
            std::string planLine = text + length;
            if (!planLine.empty() && planLine.back() == '\n') planLine.pop_back();
            outcomes[key].Plan.push_back(planLine);
        }
    }
    std::free(text);
    FinishOwnProcess(process);
    return outcomes;
}

double PerExecution(double value, const TSideOutcome& outcome) {
    return value / std::max(1, outcome.Executions);
}

// Ms per execution and the ratio of the engine's time over the SQLite line's.
void PrintVersus(const TSideOutcome& ours, const TSideOutcome& sqlite) {
    // The ratio takes the sums: both sides ran the same number of executions, so it equals the
    // ratio of the means. 2 ms against 4 ms prints 0.50, and below 1 ZELTRA is the faster.
    std::printf(" %12.3f %7.2f", PerExecution(sqlite.Seconds, sqlite) * 1e3, ours.Seconds / sqlite.Seconds);
}

// A line whose rows or written tables differ from SQLite's is marked: its figures do not compare.
bool PrintDifferences(const std::vector<TSqlLine>& lines, const std::vector<const TSideOutcome*>& outcomes) {
    // The SQLite line with the rollback journal. The loop passes it too, where it equals itself
    // and prints nothing.
    const TSideOutcome& reference = *outcomes[2];
    bool differ = false;
    for (std::size_t n = 0; n < lines.size(); ++n) {
        const TSideOutcome& other = *outcomes[n];
        if (other.Rows == reference.Rows && other.Results == reference.Results) continue;
        std::printf(
            "  ! %s: %lld rows, result digest %lld rows %016llx; SQLite: %lld rows, %lld rows %016llx\n",
            lines[n].Label, static_cast<long long>(other.Rows), static_cast<long long>(other.Results.Rows),
            static_cast<unsigned long long>(other.Results.Hash), static_cast<long long>(reference.Rows),
            static_cast<long long>(reference.Results.Rows),
            static_cast<unsigned long long>(reference.Results.Hash));
        differ = true;
    }
    return differ;
}

void PrintPlans(const std::vector<TSqlWorkload>& workloads, const std::vector<TOutcomes>& largest,
                int32_t size) {
    std::printf("plans at %d entries (ZELTRA's as it writes it, SQLite's EXPLAIN QUERY PLAN):\n", size);
    for (const TSqlWorkload& workload : workloads) {
        const auto found = largest[0].find(workload.Key);
        if (found == largest[0].end()) continue;
        std::printf("  %s\n", workload.Name.c_str());
        for (const std::string& line : found->second.Plan) std::printf("    ZELTRA: %s\n", line.c_str());
        for (const std::string& line : largest[2].at(workload.Key).Plan)
            std::printf("    SQLite: %s\n", line.c_str());
    }
}

// The settings of PRAGMA synchronous by their numbers.
constexpr const char* kSynchronousNames[] = {"OFF", "NORMAL", "FULL", "EXTRA"};

int RunAllSides(const TSqlFlags& flags) {
    ostest::TempFolder folder;
    TSqliteConnection probe(folder / "probe.db");
    const int64_t sqliteCache = SqliteCacheBytes(probe);
    // SQLite's cache serves every table of a connection; the engine's is per
    // table file, so the same budget is split over the data and index file of each table.
    const int32_t perFile = static_cast<int32_t>(sqliteCache / (2 * kTablesInUse));
    // The code below and the print functions reach into this list by index, so a new line belongs
    // at the end.
    std::vector<TSqlLine> lines = {
        {"ZELTRA", {std::string(kSide) + "zeltra", std::string(kCache) + std::to_string(perFile)}},
        {"ZELTRA at its own cache", {std::string(kSide) + "zeltra"}},
        {"SQLite", {std::string(kSide) + "sqlite"}},
        {"SQLite WAL", {std::string(kSide) + "wal"}}};
    // Only the second line takes the flag; the headline keeps SQLite's budget.
    if (flags.EngineCache) lines[1].Args.push_back(std::string(kCache) + std::to_string(*flags.EngineCache));
    // The parent runs no workload itself; this brings the buffer sizes printed next in line with
    // those the second line's process will use.
    ApplyEngineCache(flags.EngineCache);
    const TDataEngine& engine = GetDataEngine();
    std::printf(
        "cache: SQLite %lld bytes per connection; ZELTRA the same, split as %d bytes for each data and "
        "index file of the %d tables the statements use; second line: ZELTRA at its own cache, %d bytes "
        "per data file, %d per index file\n",
        static_cast<long long>(sqliteCache), perFile, kTablesInUse, engine.MaxTableDataBufferSize,
        engine.MaxTableIndexBufferSize);
    std::printf(
        "durability: each engine at its default; ZELTRA syncs its files at each statement's commit, "
        "SQLite (synchronous=%s) with its rollback journal, and with write-ahead logging (WAL); but a "
        "SELECT INTO commits nothing: ZELTRA writes the table it holds alone without a sync, and on that "
        "line SQLite runs at synchronous=OFF\n",
        kSynchronousNames[std::clamp<int64_t>(SqlitePragma(probe, "synchronous"), 0, 3)]);
    std::printf(
        "order: every line at every size runs in a fresh process of its own, one after the other, on "
        "tables it loads itself\n");
    std::vector<TSqlWorkload> workloads;
    // Named as at the largest size, as the plans are.
    for (const TSqlWorkload& workload : Workloads(flags.Sizes.back()))
        if (flags.Runs(workload.Key)) workloads.push_back(workload);
    std::vector<std::vector<TOutcomes>> outcomes;  // per size, per line
    for (int32_t size : flags.Sizes) {
        std::fprintf(stderr, "size %d:\n", size);
        std::vector<TOutcomes>& bySide = outcomes.emplace_back();
        for (const TSqlLine& line : lines) bySide.push_back(RunSideProcess(line, size, flags));
    }
    std::printf("%-34s %9s %12s %12s %7s %12s %7s %14s %12s %9s %9s\n", "workload", "entries", "ZELTRA ms",
                "SQLite ms", "ratio", "WAL ms", "ratio", "syncs Z/S/W", "rows/exec", "reads/row",
                "locks/row");
    bool differ = false;
    for (const TSqlWorkload& workload : workloads) {
        std::vector<std::vector<double>> seconds(lines.size());
        for (std::size_t s = 0; s < flags.Sizes.size(); ++s) {
            std::vector<const TSideOutcome*> sides;
            for (std::size_t n = 0; n < lines.size(); ++n) {
                // at throws if a line's process reported nothing for this workload, so no row is
                // printed from missing figures.
                sides.push_back(&outcomes[s][n].at(workload.Key));
                seconds[n].push_back(PerExecution(sides.back()->Seconds, *sides.back()));
            }
            for (std::size_t n : {std::size_t{0}, std::size_t{1}}) {
                const TSideOutcome& ours = *sides[n];
                const double rows = static_cast<double>(std::max<int64_t>(1, ours.Rows));
                std::printf("%-34s %9d %12.3f",
                            n == 1   ? "  at its own cache"
                            : s == 0 ? workload.Name.c_str()
                                     : "",
                            flags.Sizes[s], PerExecution(ours.Seconds, ours) * 1e3);
                PrintVersus(ours, *sides[2]);
                PrintVersus(ours, *sides[3]);
                std::printf(" %4.1f/%4.1f/%4.1f %12.0f %9.3f %9.3f\n",
                            PerExecution(static_cast<double>(ours.Syncs), ours),
                            PerExecution(static_cast<double>(sides[2]->Syncs), *sides[2]),
                            PerExecution(static_cast<double>(sides[3]->Syncs), *sides[3]),
                            PerExecution(static_cast<double>(ours.Rows), ours),
                            static_cast<double>(ours.Reads) / rows,
                            static_cast<double>(ours.LockCalls) / rows);
            }
            // The call stands on the left so that it runs for every size: in the other order a
            // first difference would leave later ones unmarked.
            differ = PrintDifferences(lines, sides) || differ;
        }
        std::printf("%-34s %9s slope ZELTRA %.2f (own cache %.2f), SQLite %.2f, WAL %.2f\n", "", "",
                    Slope(flags.Sizes, seconds[0]), Slope(flags.Sizes, seconds[1]),
                    Slope(flags.Sizes, seconds[2]), Slope(flags.Sizes, seconds[3]));
    }
    std::printf(
        "ms: per execution (the mean over the workload's executions); ratio: ZELTRA's time over the SQLite "
        "line's; syncs: per execution, ZELTRA's, SQLite's and WAL's; slope: the exponent of time over "
        "entries (1 is "
        "linear); reads, locks: ZELTRA's pread and fcntl lock/unlock calls per row delivered (per execution "
        "where "
        "it delivers none); every result's rows and every written table's rows are compared on all lines "
        "outside "
        "the timing, a difference is marked with !\n");
    PrintPlans(workloads, outcomes.back(), flags.Sizes.back());
    if (differ) std::printf("! results differ between the engines: the figures above do not compare\n");
    return differ ? 1 : 0;
}

}  // namespace

int RunSqlComparison(int argc, char** argv) {
    const TSqlFlags flags = ReadSqlFlags(argc, argv);
    // An empty Side marks the parent. Each child is given one, so it does not start processes of
    // its own.
    return flags.Side.empty() ? RunAllSides(flags) : RunOneSide(flags);
}

}  // namespace zeltra::versus
