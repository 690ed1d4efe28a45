#pragma once
// SQLite as the other side of a differential run: an in-memory database with
// the same tables, rows and indexes, LIKE made case-sensitive as ours is, and
// STDDEV registered as an aggregate computed as ours computes it (the sample
// deviation from the sum and the sum of squares; 0 for one value).
#include <sqlite3.h>

#include "sql/support/differential_run.h"

namespace zeltra::difftest {

class TSqlitePeer : public IDifferentialSide {
public:
    TSqlitePeer();
    ~TSqlitePeer() override;
    TSqlitePeer(const TSqlitePeer&) = delete;
    TSqlitePeer& operator=(const TSqlitePeer&) = delete;

    void Load(const TDatabase& database) override;
    void Drop(const TDatabase& database) override;
    TSideResult Run(const TStatement& statement) override;
    std::vector<TCellRow> TableRows(const std::string& table) override;

private:
    // Runs sql; its rows, or the error it raised.
    TSideResult Execute(const std::string& sql);
    void ExecuteOrThrow(const std::string& sql);

    sqlite3* db_ = nullptr;
};

}  // namespace zeltra::difftest
