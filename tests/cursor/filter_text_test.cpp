// Filters added to a table cursor as text, as a prepared tree or as a
// callback: what they select once active, the texts they refuse, and the
// limit of the cursor's list.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "cursor/support/cursor_fixture.h"
#include "engine/expr/expression_codes.h"
#include "engine/foundation/core/error_codes.h"
#include "engine/storage/filters/filter.h"
#include "foundation/support/raised_error.h"
#include "support/temp_folder.h"

namespace zeltra {
namespace {

// Checks how a cursor takes filters, on a five-row Leave table built anew for each test. Adding a
// filter only puts it in the cursor's list, inactive; it narrows the record count once it is
// activated. The selection tests therefore add a filter, then pass it to CountWith, which
// activates it, counts and drops it. The refusal tests catch the raised error and check its code,
// its wording and that the list did not grow.
class FilterText : public ::testing::Test {
protected:
    void SetUp() override {
        cursortest::StartedEngine();
        cursortest::CreateLeave(database_,
                                {{"Adams", 1}, {"Baker", 5}, {"Clark", 10}, {"Dunn", 12}, {"Evans", 20}});
        cursor_ = database_.NewCursor("Leave");
        cursor_->OpenCursor();
    }
    // The records the cursor shows with only this filter active.
    int32_t CountWith(TFilter& filter) {
        // Dropping the filter afterwards keeps it out of later counts on the same cursor, so no
        // test uses a filter again once it has been passed here.
        cursor_->ActivateFilter(&filter);
        const int32_t count = cursor_->GetRecordCount();
        cursor_->DropFilter(&filter);
        return count;
    }

    // Members are destroyed in reverse order, so the cursor goes before its database and the
    // database before the folder that holds its files.
    ostest::TempFolder folder_;
    cursortest::TDatabase database_{folder_.Path()};
    std::unique_ptr<TDataCursor> cursor_;
};

TEST_F(FilterText, AnExpressionSelectsTheRecordsThatMeetIt) {
    // Column names ignore case but values do not, so name = 'baker' finds nothing. BETWEEN
    // includes both ends: 5, 10 and 12. AND binds tighter than OR: Baker, Clark and Evans meet the
    // AND part and Adams the OR part, which makes 4; the other grouping would give 3.
    const struct {
        const char* text;
        int32_t count;
    } cases[] = {
        {"Days > 5", 3},
        {"10 < Days", 2},
        {"NOT (Days < 10)", 3},
        {"Days BETWEEN 5 AND 12", 3},
        {"Name IN ('Adams', 'Evans')", 2},
        {"name = 'baker'", 0},
        {"Name = 'C*'", 1},
        {"Days >= 5 AND Name <> 'Dunn' OR Days = 1", 4},
        {"RecordID = 2", 1},
        {"  Days = 20  ", 1},
        // A bare integer column stands for a comparison with TRUE, which
        // takes the column's type: 1.
        {"Days", 1},
        {"Days OR Name = 'Evans'", 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        TFilter& filter = cursor_->AddFilter(c.text);
        EXPECT_EQ(filter.Text(), c.text);
        EXPECT_FALSE(filter.Active());
        // The new filter is still inactive, so all five rows count.
        EXPECT_EQ(cursor_->GetRecordCount(), 5);
        EXPECT_EQ(CountWith(filter), c.count);
    }
    TFilter& caseless = cursor_->AddFilter("name = 'baker'", {.CaseInsensitive = true});
    EXPECT_EQ(CountWith(caseless), 1);
    // The star is now an ordinary character, and no row is named C*; without the option the same
    // text matches Clark.
    TFilter& literalStar = cursor_->AddFilter("Name = 'C*'", {.NoPartialCompare = true});
    EXPECT_EQ(CountWith(literalStar), 0);
}

TEST_F(FilterText, ARootComparisonWithItsColumnOnTheRightIsTurnedRound) {
    // Swapping the operands must also mirror the operator: 10 < Days becomes Days > 10, not Days <
    // 10.
    const TExpToken& turned = *cursor_->AddFilter("10 < Days").Tree();
    EXPECT_EQ(turned.Opcode, opcode::Greater);
    EXPECT_EQ(turned.Operand1->TokenClass, tokenclass::Column);
    EXPECT_EQ(turned.Operand2->TokenClass, tokenclass::Constant);

    // The NOT stays at the root, and the comparison under it is turned as well.
    const TExpToken& negated = *cursor_->AddFilter("NOT (10 < Days)").Tree();
    EXPECT_EQ(negated.Operand1->Opcode, opcode::Greater);
    EXPECT_EQ(negated.Operand1->Operand1->TokenClass, tokenclass::Column);

    // Below AND both comparisons stay as written.
    const TExpToken& chain = *cursor_->AddFilter("Days > 10 AND 5 < Days").Tree();
    EXPECT_EQ(chain.Operand2->Opcode, opcode::Less);
    EXPECT_EQ(chain.Operand2->Operand1->TokenClass, tokenclass::Constant);
}

TEST_F(FilterText, TextThatIsNotOneWholeBooleanExpressionIsRefused) {
    const struct {
        const char* text;
        const char* detail;
    } cases[] = {
        {"Name", "filter expression must be a boolean expression"},
        {"Days + 1", "filter expression must be a boolean expression"},
        {"Days > 1 garbage", "filter expression"},
        {"Days > 1)", "filter expression"},
        {"Days > 1 Days < 3", "filter expression"},
        {"Days >", "filter expression"},
        {"Nobody = 1", "filter expression"},
        {"Name > 1", "filter expression"},
        {"", "filter expression"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const TRaised raised = RaisedBy([&] { cursor_->AddFilter(c.text); });
        EXPECT_EQ(raised.Code, ZELTRA_INVALIDFILTER);
        // The shorter detail is also part of the longer one, so only the first two cases pin down
        // the exact reason.
        EXPECT_NE(raised.Message.find(c.detail), std::string::npos) << raised.Message;
        EXPECT_NE(raised.Message.find("Leave"), std::string::npos) << raised.Message;
        // The cases share one cursor, so a refused text left in the list would show here.
        EXPECT_EQ(cursor_->FilterCount(), 0u);
    }
}

TEST_F(FilterText, ACallbackFilterNeedsItsCallback) {
    const TRaised raised = RaisedBy([&] { cursor_->AddFilter(TFilterCallback{}); });
    EXPECT_EQ(raised.Code, ZELTRA_INVALIDFILTER);
    EXPECT_NE(raised.Message.find("invalid filter specified"), std::string::npos) << raised.Message;
    EXPECT_EQ(cursor_->FilterCount(), 0u);

    // Record numbers run from 1 to 5, so 1, 3 and 5 pass; numbering from 0 would give 2.
    TFilter& odd =
        cursor_->AddFilter([](std::span<const uint8_t>, int32_t recordNo) { return recordNo % 2 == 1; });
    EXPECT_TRUE(odd.IsCallbackFilter());
    EXPECT_EQ(CountWith(odd), 3);
}

TEST_F(FilterText, TheSixtyFourthFilterIsTakenAndTheSixtyFifthRefused) {
    for (int32_t n = 1; n <= 63; ++n) cursor_->AddFilter("Days > " + std::to_string(n));
    TFilter& last = cursor_->AddFilter("Days < 100");
    EXPECT_EQ(cursor_->FilterCount(), 64u);
    // The limit holds for each way of adding: text, callback and prepared tree. The tree is the
    // one last still uses for its count below.
    for (const auto& add : std::initializer_list<std::function<void()>>{
             [&] { cursor_->AddFilter("Days < 50"); },
             [&] { cursor_->AddFilter([](std::span<const uint8_t>, int32_t) { return true; }); },
             [&] { cursor_->AddFilter(*last.Tree(), false); },
         }) {
        const TRaised raised = RaisedBy(add);
        EXPECT_EQ(raised.Code, ZELTRA_INTERNALLIMIT);
        EXPECT_NE(raised.Message.find("Leave"), std::string::npos) << raised.Message;
        EXPECT_EQ(cursor_->FilterCount(), 64u);
    }
    // All five rows have Days below 100. The 63 inactive filters play no part, though Days > 20
    // alone would leave no row.
    EXPECT_EQ(CountWith(last), 5);
}

}  // namespace
}  // namespace zeltra
