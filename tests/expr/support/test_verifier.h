#pragma once
// A verifier set up the way its owners set it up, with a table of typed
// columns standing in for the owner's column lookup.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/expr/verify/column_lookup.h"
#include "engine/expr/verify/expression_verifier.h"
#include "expr/support/test_parser.h"

namespace zeltra::testing {

// One column of every type and subtype (names in brackets: type/subtype size.scale):
//   Name 1/0 21, Code 1/31 6, Wide 1/32 21, Guid 1/50 39, Notes 3/22 8, Photo 3/26 8,
//   Data 3/0 8, Active 4/0 2, Small 5/0 2, Qty 6/0 4, Id 6/29 4, Price 7/21 8,
//   Rate 7/0 8, Amount 8/0 34.2, Raw 9/0 16, Hired 2/0 4, Start 10/0 4,
//   Stamp 11/0 8, Units 12/0 2, Var 15/0 16, Big 18/0 8;
// the result column of an IN sub-query is an integer.
class FakeColumns : public TColumnLookup {
public:
    bool LookupColumn(TExpToken& column) override;
};

class TestVerifier : public TExpressionVerifier {
public:
    explicit TestVerifier(ParserOwner owner = ParserOwner::Statement);
    // Parses text with the owner's options (for statements with parameters and
    // sub-queries) and verifies it.
    ExpressionHolder Verify(std::string_view text, bool predicate = false, bool allowNull = true);

    TestParser Parser;
    FakeColumns Columns;
};

// "type/subtype size.scale" of a node.
std::string TypeOf(const TExpToken& token);

// The type of the verified root, or the detail of the engine error raised.
std::string VerifiedType(std::string_view text, bool allowNull = true);

// The engine error that verifying text raises (the test fails when none is raised).
EZELTRAEngineError VerifyError(std::string_view text, ParserOwner owner = ParserOwner::Statement);

}  // namespace zeltra::testing
