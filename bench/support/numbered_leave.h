#pragma once
// The benchmarks' usual table: Leave's fields with rows named N000001,
// N000002, ... in order, their Days counting 0 to DaysCycle - 1 over and over.
#include <cstdint>
#include <string>

#include "cursor/support/cursor_fixture.h"

namespace zeltra::bench {

struct TNumberedLeave {
    std::string Table = "Leave";
    int32_t Rows = 0;
    int32_t DaysCycle = 1000;
    // A second, non-unique index on Days besides the primary one on Name.
    bool ByDaysIndex = false;
};

// Creates the table in the database and posts its rows; closed again when done.
void CreateNumberedLeave(const cursortest::TDatabase& database, const TNumberedLeave& leave);

}  // namespace zeltra::bench
