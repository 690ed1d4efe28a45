#pragma once
// A database in a fresh folder with statements prepared on it, and a short
// description of what the parser recorded for a SELECT, so that tables of
// cases can compare whole parses at a glance.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/foundation/core/engine_error.h"
#include "engine/sql/data_query.h"
#include "engine/sql/query_statement.h"
#include "engine/storage/tables/data_directory.h"
#include "engine/storage/tables/data_session.h"
#include "support/temp_folder.h"

namespace zeltra::testing {

class SqlFixture : public ::testing::Test {
protected:
    SqlFixture();
    void TearDown() override;

    TQueryStatement& NewStatement();
    // Parses sql on a new statement (text starting at line 1, column 1),
    // opening none of its tables, and returns the statement's query.
    TDataQuery& Parse(std::string_view sql);
    // A prepared statement whose parser now stands at the first token of
    // text, so that single clause elements can be read from it.
    TDataQuery& ElementsOf(std::string_view text);
    // The engine error that parsing sql raises; a failure when none is raised.
    EZELTRAEngineError PrepareError(std::string_view sql, int32_t lineOffset = 1, int32_t columnOffset = 1);

    ostest::TempFolder folder_;
    TDataSession& session_;
    TDataDirectory& database_;
    std::vector<std::unique_ptr<TQueryStatement>> statements_;
};

// The recorded fields of a SELECT, one clause after another:
// "items[...] from[...] joins[...] order[...]" with the flags set and the
// options given, and each set member in braces.
std::string DescribeSelect(const TDataQuery& query);

}  // namespace zeltra::testing
