#pragma once
// Tables of statement texts for the grammars of the statements that are no
// SELECT: what the parser records for each, in one short line, and the
// message and position of each refused text.
#include <cstdint>
#include <span>
#include <string>

#include "sql/support/sql_fixture.h"

namespace zeltra::testing {

struct GrammarCase {
    std::string sql;
    std::string recorded;
};

struct RefusedCase {
    std::string sql;
    std::string message;
    int32_t line;
    int32_t column;
};

// The fields an INSERT, UPDATE, DELETE or transaction statement records:
// the source tables as DescribeSelect shows them, then "cols[...]",
// "vals[...]", "commit n", "+flush" and "tables[...]".
std::string DescribeDataChange(const TDataQuery& query);
// The fields a definition or maintenance statement records: "table t",
// "cols[...]", "idx[...]", "text[...]" and the options given.
std::string DescribeDefinition(const TDataQuery& query);

class GrammarFixture : public SqlFixture {
protected:
    void TearDown() override;
    // Parses sql as Prepare parses it, without preparing it: what the parser
    // records, also for tables and columns that do not exist.
    TDataQuery& ParseOnly(std::string_view sql);
    // Each case parses to what describe shows.
    template <typename Describe>
    void ExpectRecorded(std::span<const GrammarCase> cases, Describe describe) {
        for (const GrammarCase& c : cases) {
            SCOPED_TRACE(c.sql);
            EXPECT_EQ(describe(ParseOnly(c.sql)), c.recorded);
        }
    }
    // Each case raises 11949 with its message at its position.
    void ExpectRefused(std::span<const RefusedCase> cases);

private:
    // Each belongs to the statement it was parsed by, and goes first.
    std::vector<std::unique_ptr<TDataQuery>> parsed_;
};

}  // namespace zeltra::testing
