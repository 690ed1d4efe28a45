/*
 * Plays rounds until enough statements have run or enough mismatches are found. A round makes a
 * database from its own seed, loads it on both sides, and runs the same statements on each,
 * comparing results and, after changes, the table concerned. A mismatch ends its round but not
 * necessarily the run.
 */
#include "sql/support/differential_run.h"

#include <random>

namespace zeltra::difftest {

namespace {

std::string Report(const TRunOptions& options, int64_t round, int32_t index, const TStatement& statement,
                   const std::string& difference, const std::string& ours, const std::string& theirs) {
    return "mismatch at seed " + std::to_string(options.Seed) + ", round " + std::to_string(round) +
           ", statement " + std::to_string(index + 1) +
           " (rerun with SQL_DIFF_SEED=" + std::to_string(options.Seed) +
           " SQL_DIFF_ROUND=" + std::to_string(round) + ")\n" + "  ZELTRA: " + statement.Text.Ours +
           "\n  SQLite: " + statement.Text.Theirs + "\n  " + difference + "\n  ZELTRA result: " + ours +
           "\n  SQLite result: " + theirs + "\n";
}

}  // namespace

TRunOutcome RunDifferential(IDifferentialSide& ours, IDifferentialSide& theirs, const TRunOptions& options) {
    TRunOutcome outcome;
    for (int64_t round = options.FirstRound; outcome.Statements < options.Statements; ++round) {
        // The round goes in as two halves because seed_seq keeps 32 bits of each number; round
        // 4294967296 thus gives 0 and 1 and doesn't repeat round 0.
        std::seed_seq seeds{options.Seed, static_cast<uint32_t>(round), static_cast<uint32_t>(round >> 32)};
        std::mt19937 random(seeds);
        TDatabase database = MakeDatabase(random);
        ours.Load(database);
        theirs.Load(database);
        ++outcome.Rounds;
        // Takes the generator as MakeDatabase left it, so a change in what MakeDatabase draws also
        // changes the statements a seed gives.
        TStatementMaker maker(database, random, options.Translation, options.Scope);
        // Both limits count: 60 statements run as rounds of 25, 25 and 10.
        for (int32_t index = 0; index < kStatementsPerRound && outcome.Statements < options.Statements;
             ++index) {
            const TStatement statement = maker.Next();
            const TSideResult mine = ours.Run(statement);
            const TSideResult peer = theirs.Run(statement);
            ++outcome.Statements;
            std::string difference = ResultDifference(mine, peer, statement);
            std::string mineText = DescribeResult(mine, statement.Changes);
            std::string peerText = DescribeResult(peer, statement.Changes);
            // Equal counts of affected rows don't prove equal changes, so the table itself is
            // compared as well, but only if the results agreed.
            if (difference.empty() && statement.Changes) {
                const std::vector<TCellRow> mineRows = ours.TableRows(statement.ChangedTable);
                const std::vector<TCellRow> peerRows = theirs.TableRows(statement.ChangedTable);
                difference = TableDifference(mineRows, peerRows);
                if (!difference.empty()) {
                    difference = statement.ChangedTable + " afterwards: " + difference;
                    mineText += "; table " + DescribeRows(mineRows);
                    peerText += "; table " + DescribeRows(peerRows);
                }
            }
            if (difference.empty()) continue;
            outcome.Mismatches.push_back(
                Report(options, round, index, statement, difference, mineText, peerText));
            // The two databases may differ from here on: the next round starts afresh.
            break;
        }
        // Reached after a mismatch too, since the break leaves only the inner loop; both sides are
        // emptied before the next round or the return.
        ours.Drop(database);
        theirs.Drop(database);
        // A round adds one mismatch at most, so checking once per round can't overshoot a positive
        // limit.
        if (static_cast<int32_t>(outcome.Mismatches.size()) >= options.MaxMismatches) break;
    }
    return outcome;
}

}  // namespace zeltra::difftest
