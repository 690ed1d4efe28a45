#pragma once
// A differential run: databases made from a seed, loaded on both sides,
// statements made from the same seed run on both, every result, every count
// of rows affected and every changed table compared. Each database is a round
// of its own seeded by (seed, round), so a mismatch is reproduced by running
// that round alone.
#include <cstdint>
#include <string>
#include <vector>

#include "sql/support/differential_results.h"

namespace zeltra::difftest {

// One engine under comparison.
class IDifferentialSide {
public:
    virtual ~IDifferentialSide() = default;
    // Creates the database's tables with their rows and indexes.
    virtual void Load(const TDatabase& database) = 0;
    virtual void Drop(const TDatabase& database) = 0;
    // Runs the statement's text for this side.
    virtual TSideResult Run(const TStatement& statement) = 0;
    // Every row of the table, in any order.
    virtual std::vector<TCellRow> TableRows(const std::string& table) = 0;
};

struct TRunOptions {
    uint32_t Seed = 1;
    int64_t Statements = 100;
    int64_t FirstRound = 0;
    TTranslation Translation;
    TStatementScope Scope;
    // The run stops at this many mismatches.
    int32_t MaxMismatches = 1;
};

struct TRunOutcome {
    int64_t Statements = 0;
    int64_t Rounds = 0;
    // One report per mismatch: where, both statements, both results.
    std::vector<std::string> Mismatches;
};

inline constexpr int32_t kStatementsPerRound = 25;

TRunOutcome RunDifferential(IDifferentialSide& ours, IDifferentialSide& theirs, const TRunOptions& options);

}  // namespace zeltra::difftest
