#include "versus_sqlite/sql_comparison.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <optional>
#include <string_view>

#include "engine/foundation/core/data_engine.h"
#include "support/temp_folder.h"
#include "versus_sqlite/sql_bench_sides.h"
#include "versus_sqlite/timing.h"

namespace zeltra::versus {

namespace {

struct TSqlWorkload {
    std::string Key;
    std::string Name;
    std::string Ours;
    std::string Sqlite;
    // One execution per row of values.
    std::vector<TSqlRow> Executions;
    // Run after each execution, outside the timing, to give the next one the same start.
    std::string OursAfter;
    std::string SqliteAfter;
};

struct TTiming {
    double OursSeconds = 0;
    double SqliteSeconds = 0;
    int64_t OursRows = 0;
    int64_t SqliteRows = 0;
    int32_t Executions = 0;
    // ZELTRA's file-layer calls over its executions.
    os::TOSFileCounters OursCounters;
};

TSqlRow Month(int32_t monthsAfterStart) {
    const int32_t year = 2021 + monthsAfterStart / 12;
    const int32_t month = 1 + monthsAfterStart % 12;
    const int32_t first = DaysFromCivil(year, month, 1);
    const int32_t next = month == 12 ? DaysFromCivil(year + 1, 1, 1) : DaysFromCivil(year, month + 1, 1);
    return {TDay{first}, TDay{next - 1}};
}

std::vector<TSqlWorkload> Workloads(int32_t entries) {
    const int32_t copied = std::min(entries, 100'000);
    const std::vector<TSqlRow> months = {Month(14), Month(27), Month(40)};
    constexpr const char* kMonthItems = "EmpID, WeekDate, ReasonID, Hours";
    constexpr const char* kJoin =
        "SELECT e.LastName, e.FirstName, r.Reason, h.WeekDate, h.Hours FROM Holvane h INNER JOIN Employee e "
        "ON "
        "e.EmpID = h.EmpID INNER JOIN Reason r ON r.ReasonID = h.ReasonID WHERE h.WeekDate BETWEEN ? AND ?";
    constexpr const char* kTop = "SELECT EmpID, WeekDate, ReasonID, Hours FROM Holvane ORDER BY Hours DESC";
    const auto year = [](int32_t y) {
        return TSqlRow{TDay{DaysFromCivil(y, 1, 1)}, TDay{DaysFromCivil(y, 12, 31)}};
    };
    // The balance computation's copy of one employee's entries and the company's (EmpID 0) in his period.
    constexpr const char* kMemoryItems = "ReasonID, WeekDate, EmpID, Hours";
    constexpr const char* kEmployeeOrCompany =
        "WHERE EmpID = ? OR (EmpID = 0 AND WeekDate >= ? AND WeekDate <= ?)";
    const auto employeeAndYear = [](int32_t employee, int32_t y) {
        return TSqlRow{int64_t{employee}, TDay{DaysFromCivil(y, 1, 1)}, TDay{DaysFromCivil(y, 12, 31)}};
    };
    return {
        {"month", "month-at-a-glance SELECT INTO",
         std::string("SELECT ") + kMonthItems + " INTO MonthView FROM Holvane WHERE WeekDate BETWEEN ? AND ?",
         std::string("INSERT INTO MonthView SELECT ") + kMonthItems +
             " FROM Holvane WHERE WeekDate BETWEEN ? AND ?",
         months, "", "DELETE FROM MonthView"},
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
         "DELETE FROM HolvaneCopy"},
        {"or",
         "an employee's or company rows (OR)",
         std::string("SELECT ") + kMemoryItems + " FROM Holvane " + kEmployeeOrCompany,
         std::string("SELECT ") + kMemoryItems + " FROM Holvane " + kEmployeeOrCompany,
         {employeeAndYear(7, 2022), employeeAndYear(entries / kEntriesPerEmployee / 2, 2023),
          employeeAndYear(entries / kEntriesPerEmployee, 2024)}},
        {"update", "UPDATE over an index range",
         "UPDATE Holvane SET Hours = Hours + 0.5 WHERE WeekDate BETWEEN ? AND ?",
         "UPDATE Holvane SET Hours = Hours + 0.5 WHERE WeekDate BETWEEN ? AND ?", months},
    };
}

// Both engines' tables at one size, in a fresh folder.
struct TSizeSetup {
    explicit TSizeSetup(int32_t entries)
        : ours((std::filesystem::create_directory(folder / "zeltra"), folder / "zeltra")),
          sqlite(folder / "sqlite.db") {
        for (ISqlSide* side : {static_cast<ISqlSide*>(&ours), static_cast<ISqlSide*>(&sqlite)}) {
            for (const auto& [schema, name] : {std::pair{"Employee", "Employee"},
                                               {"Reason", "Reason"},
                                               {"Holvane", "Holvane"},
                                               {"Holvane", "HolvaneCopy"}})
                for (const std::string& statement : TableStatements(schema, name, side->Dialect()))
                    side->Run(statement);
        }
        sqlite.Run("CREATE TABLE MonthView (EmpID INTEGER, WeekDate TEXT, ReasonID INTEGER, Hours REAL)");
        for (const TSqlTableRows& rows : MakeSqlRows(entries)) {
            std::fprintf(stderr, "  loading %zu rows of %s...\n", rows.Rows.size(), rows.Table.c_str());
            ours.Load(rows);
            sqlite.Load(rows);
        }
    }
    ostest::TempFolder folder;
    TOursSql ours;
    TSqliteSql sqlite;
};

double Timed(const std::function<void()>& body) {
    const auto start = std::chrono::steady_clock::now();
    body();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

TTiming RunWorkload(TSizeSetup& setup, const TSqlWorkload& workload, int32_t rounds) {
    TTiming timing;
    const std::unique_ptr<IPreparedSql> ours = setup.ours.Prepare(workload.Ours);
    const std::unique_ptr<IPreparedSql> sqlite = setup.sqlite.Prepare(workload.Sqlite);
    for (int32_t round = 0; round < rounds; ++round)
        for (const TSqlRow& values : workload.Executions) {
            const os::TOSFileCounters before = os::FileCounters();
            timing.OursSeconds += Timed([&] { timing.OursRows += ours->Execute(values); });
            timing.OursCounters = timing.OursCounters + (os::FileCounters() - before);
            if (!workload.OursAfter.empty()) setup.ours.Run(workload.OursAfter);
            timing.SqliteSeconds += Timed([&] { timing.SqliteRows += sqlite->Execute(values); });
            if (!workload.SqliteAfter.empty()) setup.sqlite.Run(workload.SqliteAfter);
            ++timing.Executions;
        }
    return timing;
}

// The least-squares slope of log seconds over log size.
double Slope(const std::vector<int32_t>& sizes, const std::vector<double>& seconds) {
    if (sizes.size() < 2) return NAN;
    double sx = 0, sy = 0, sxx = 0, sxy = 0;
    const double n = static_cast<double>(sizes.size());
    for (std::size_t i = 0; i < sizes.size(); ++i) {
        const double x = std::log(static_cast<double>(sizes[i]));
        const double y = std::log(std::max(seconds[i], 1e-9));
        sx += x;
        sy += y;
        sxx += x * x;
        sxy += x * y;
    }
    return (n * sxy - sx * sy) / (n * sxx - sx * sx);
}

struct TSqlFlags {
    std::vector<int32_t> Sizes = {10'000, 100'000, 1'000'000};
    std::string Only;
    // Each workload's executions run this many times over (a profile of a short one needs samples).
    int32_t Rounds = 1;
    // A cache budget for each of the engine's table files instead of its defaults.
    std::optional<int32_t> EngineCache;
    bool Runs(const std::string& key) const {
        return Only.empty() || ("," + Only + ",").find("," + key + ",") != std::string::npos;
    }
};

TSqlFlags ReadSqlFlags(int argc, char** argv) {
    constexpr std::string_view kSizes = "--sizes=";
    constexpr std::string_view kOnly = "--only=";
    constexpr std::string_view kRounds = "--rounds=";
    constexpr std::string_view kCache = "--engine-cache=";
    TSqlFlags flags;
    for (int n = 1; n < argc; ++n) {
        const std::string_view arg = argv[n];
        if (arg.starts_with(kOnly)) flags.Only = std::string(arg.substr(kOnly.size()));
        if (arg.starts_with(kRounds))
            flags.Rounds = std::max(1, std::stoi(std::string(arg.substr(kRounds.size()))));
        if (arg.starts_with(kCache)) flags.EngineCache = std::stoi(std::string(arg.substr(kCache.size())));
        if (!arg.starts_with(kSizes)) continue;
        flags.Sizes.clear();
        std::string list(arg.substr(kSizes.size()));
        for (std::size_t start = 0; start <= list.size();) {
            const std::size_t comma = std::min(list.find(',', start), list.size());
            flags.Sizes.push_back(std::stoi(list.substr(start, comma - start)));
            start = comma + 1;
        }
    }
    return flags;
}

}  // namespace

int RunSqlComparison(int argc, char** argv) {
    const TSqlFlags flags = ReadSqlFlags(argc, argv);
    TDataEngine& engine = GetDataEngine();
    if (flags.EngineCache) {
        engine.MaxTableDataBufferSize = *flags.EngineCache;
        engine.MaxTableIndexBufferSize = *flags.EngineCache;
    }
    std::printf("cache: ZELTRA %d bytes per data file, %d per index file\n", engine.MaxTableDataBufferSize,
                engine.MaxTableIndexBufferSize);
    std::vector<std::vector<TTiming>> timings;  // per size, per workload
    std::vector<TSqlWorkload> names;
    for (int32_t size : flags.Sizes) {
        std::fprintf(stderr, "size %d:\n", size);
        TSizeSetup setup(size);
        std::vector<TTiming>& row = timings.emplace_back();
        names.clear();
        for (const TSqlWorkload& workload : Workloads(size)) {
            if (!flags.Runs(workload.Key)) continue;
            std::fprintf(stderr, "  %s...\n", workload.Name.c_str());
            row.push_back(RunWorkload(setup, workload, flags.Rounds));
            names.push_back(workload);
        }
    }
    std::printf("%-32s %9s %12s %12s %7s %12s %9s %9s\n", "workload", "entries", "ZELTRA ms", "SQLite ms",
                "ratio", "rows/exec", "reads/row", "locks/row");
    for (std::size_t w = 0; w < names.size(); ++w) {
        std::vector<double> ours, theirs;
        for (std::size_t s = 0; s < flags.Sizes.size(); ++s) {
            const TTiming& t = timings[s][w];
            const double executions = std::max(1, t.Executions);
            ours.push_back(t.OursSeconds / executions);
            theirs.push_back(t.SqliteSeconds / executions);
            const double rows = static_cast<double>(std::max<int64_t>(1, t.OursRows));
            std::printf("%-32s %9d %12.3f %12.3f %7.2f %12.0f %9.3f %9.3f%s\n",
                        s == 0 ? names[w].Name.c_str() : "", flags.Sizes[s], ours.back() * 1e3,
                        theirs.back() * 1e3, ours.back() / theirs.back(),
                        static_cast<double>(t.OursRows) / executions,
                        static_cast<double>(t.OursCounters.Reads) / rows,
                        static_cast<double>(t.OursCounters.LockCalls) / rows,
                        t.OursRows == t.SqliteRows ? "" : "  ! rows differ from SQLite's");
        }
        std::printf("%-32s %9s slope ZELTRA %.2f, SQLite %.2f\n", "", "", Slope(flags.Sizes, ours),
                    Slope(flags.Sizes, theirs));
    }
    std::printf(
        "ms: per execution (the mean over the workload's executions); ratio: ZELTRA's time over "
        "SQLite's; slope: the exponent of time over entries (1 is linear); reads, locks: ZELTRA's pread and "
        "fcntl lock/unlock calls per row delivered (per execution where it delivers none)\n");
    return 0;
}

}  // namespace zeltra::versus
