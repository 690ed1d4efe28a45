// Estimates of filter conditions: on a 200-record table with NULLs, deleted
// records, descending, case-insensitive and locale-sorted indexes, the keys
// a condition's ranges count are the records the condition holds for, and
// the figures of AND chains decide which side is tested record by record.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "engine/foundation/core/data_engine.h"
#include "engine/storage/filters/filter.h"
#include "storage/support/filter_table.h"
#include "support/temp_folder.h"

namespace zeltra {
namespace {

using fixtures::TFilterTable;
using fixtures::TFilterTableKind;
using fixtures::kEnglish;


// Checks the figures a cursor writes into a prepared expression tree, and the filters built from
// such trees, against record-by-record evaluation. The usual path is Prepared for the tree,
// GetOptimizeLevel for its index level, EstimateFilterCosts for record counts and read costs, then
// a comparison with what BruteForce selects. The level call comes before the estimate, which may
// lower levels inside an AND. One group of tests runs over several kinds of a small table; others
// use a 2000-row table, where index page requests can be counted too.
struct TCountedCondition {
    const char* Text;
    bool CaseInsensitive = false;
    // A prefix range in a locale's order holds more keys than the prefix matches.
    bool ExactInLocale = true;
};

// Lists that repeat a value, such as IN (5, 9, 5), or spell one name in several cases while case
// is ignored, must count its keys once: the expected figure is a number of records, so counting
// the records with 5 twice would overshoot it.
const TCountedCondition kCounted[] = {
    {"Number = 5"},
    {"Number <> 5"},
    {"Number > 20"},
    {"Number < 20"},
    {"Number >= 20"},
    {"Number <= -3"},
    {"Number IS NULL"},
    {"Number IS NOT NULL"},
    {"Number IN (1, 5, 9, 70)"},
    {"Number IN (5, 9, 5)"},
    {"Score > 3.5"},
    {"Score = 0"},
    {"Name = 'Anna'"},
    {"Name > 'Emile'"},
    {"Name < 'Carl'"},
    {"Name >= 'bob'"},
    {"Name <> 'Anna'"},
    {"Name IS NULL"},
    {"Name IN ('Anna', 'bob', 'Ivy')"},
    {"Name = 'an*'", false, false},
    {"Name = 'anna'", true},
    {"Name > 'emile'", true},
    {"UPPER(Name) = 'ANNA'", true},
    {"Name IN ('anna', 'BOB')", true},
    {"Name IN ('anna', 'Anna', 'ANNA')", true},
    // The case option of a number's index orders nothing: either kind serves.
    {"Number > 20", true},
    {"Score = 0", true},
};

class FilterEstimates : public ::testing::TestWithParam<TFilterTableKind> {
protected:
    void SetUp() override {
        if (!GetDataEngine().Started()) GetDataEngine().Startup("zeltra.lck");
    }
    ostest::TempFolder folder_;
};

// The comparison is exact in both directions, so a range that takes in one deleted record or one
// NULL too many fails as surely as one that misses a record.
TEST_P(FilterEstimates, CountedKeyRangesAreTheRealCounts) {
    TFilterTable table(folder_ / "People.idx", GetParam());
    for (const TCountedCondition& condition : kCounted) {
        // Skips just the prefix equality, and just on the locale-sorted kinds; the plain indexed
        // kind still counts it exactly.
        if (GetParam().Locale != 0 && !condition.ExactInLocale) continue;
        SCOPED_TRACE(condition.Text);
        ExpressionHolder tree = table.Prepared(condition.Text, condition.CaseInsensitive);
        // A level of 0 means no index serves the condition, so there would be no key ranges to
        // count. ASSERT leaves the test here, and the conditions after this one are not tried.
        ASSERT_GT(table.Cursor->GetOptimizeLevel(*tree), 0);
        table.Cursor->EstimateFilterCosts(*tree);
        const auto real =
            static_cast<int32_t>(table.BruteForce(condition.Text, condition.CaseInsensitive).size());
        EXPECT_EQ(tree->EstimatedRecordCount, real);
        EXPECT_GT(tree->EstimatedReadCost, 0);
    }
}

// These shapes promise an upper bound, not an exact count: an estimate above the real number
// passes, one below it fails.
TEST_P(FilterEstimates, BoundsAndNegatedListsAreNeverBelowTheRealCount) {
    TFilterTable table(folder_ / "People.idx", GetParam());
    for (const char* text : {"Number BETWEEN 10 AND 40", "Number NOT IN (1, 5, 9, 70)",
                             "Score BETWEEN 1 AND 20", "Number > 80 OR Score < 0", "Name <> 'an*'"}) {
        SCOPED_TRACE(text);
        ExpressionHolder tree = table.Prepared(text, false);
        // A prefix that is not an equality is tested record by record in a locale's order.
        if (table.Cursor->GetOptimizeLevel(*tree) == 0 && GetParam().Locale != 0) continue;
        ASSERT_EQ(tree->OptimizeLevel, 2);
        table.Cursor->EstimateFilterCosts(*tree);
        EXPECT_GE(tree->EstimatedRecordCount, static_cast<int32_t>(table.BruteForce(text, false).size()));
    }
}

TEST_P(FilterEstimates, ReorderedAndChainsSelectWhatTheConditionHoldsFor) {
    TFilterTable table(folder_ / "People.idx", GetParam());
    for (const char* text : {"Name LIKE 'A%' AND Number = 5", "Score < 12.25 AND Number > 20 AND Name < 'G'",
                             "Name LIKE '%o%' AND (Number IN (1, 5, 9, 70) OR Score IS NULL) AND Number <> 9",
                             "NOT (Number > 20 AND Name = 'Anna') AND Score > 3.5",
                             "(Number < 0 OR Name > 'emile') AND Score BETWEEN 0 AND 10 AND Name = 'an*'"}) {
        // The order of an AND chain can be chosen by levels or by estimated costs; either order
        // must select the same records.
        for (const bool estimateCosts : {false, true}) {
            SCOPED_TRACE(std::string(text) + (estimateCosts ? " by costs" : " by levels"));
            // release() detaches the tree from its temporary holder, which would otherwise destroy
            // it at the end of this statement while the filter still uses it.
            TFilter filter(*table.Cursor, *table.Prepared(text, false).release(), true, false, text,
                           estimateCosts);
            filter.Evaluate(0);
            EXPECT_EQ(fixtures::SetRecords(filter.Bitmap()), table.BruteForce(text, false));
        }
    }
}

// Evaluate is not called, so the order seen here is the one the filter's constructor leaves.
// Number = 5 is written third, yet the top node's Operand1 must be that comparison itself, not a
// nested AND.
TEST_P(FilterEstimates, TheBestConditionOfAnAndChainComesFirst) {
    TFilterTable table(folder_ / "People.idx", GetParam());
    for (const bool estimateCosts : {false, true}) {
        const char* text = "Name LIKE 'A%' AND Score < 12.25 AND Number = 5";
        TFilter filter(*table.Cursor, *table.Prepared(text, false).release(), true, false, text,
                       estimateCosts);
        const TExpToken* first = filter.Tree()->Operand1;
        EXPECT_EQ(first->Opcode, opcode::Equal) << estimateCosts;
        EXPECT_EQ(first->OptimizeLevel, 2) << estimateCosts;
    }
}

// There is no kind without indexes here, because the counting test requires a level above 0 for
// its conditions.
INSTANTIATE_TEST_SUITE_P(Kinds, FilterEstimates,
                         ::testing::Values(TFilterTableKind{.Indexed = true},
                                           TFilterTableKind{.Indexed = true, .Locale = kEnglish},
                                           TFilterTableKind{
                                               .Indexed = true, .Locale = kEnglish, .NameDescending = true}),
                         [](const auto& info) { return info.param.Text(); });

// Both sides start at level 2, and so does the AND. After the estimate the Name side drops to 0,
// to be tested on the records that Number = 5 leaves, and the AND drops to 1, which is what
// CombineOptimizeLevels gives for 2 and 0.
TEST(FilterEstimateFigures, AnAndTestsItsDearerSideOnTheCheaperSidesRecords) {
    if (!GetDataEngine().Started()) GetDataEngine().Startup("zeltra.lck");
    // Declared before the table, so it is destroyed after it and the table's file is closed before
    // its folder goes.
    ostest::TempFolder folder;
    TFilterTable table(folder / "People.idx", TFilterTableKind{.Indexed = true});
    ExpressionHolder tree = table.Prepared("Number = 5 AND Name > 'A'", false);
    ASSERT_EQ(table.Cursor->GetOptimizeLevel(*tree), 2);
    table.Cursor->EstimateFilterCosts(*tree);
    EXPECT_EQ(tree->Operand1->OptimizeLevel, 2);
    EXPECT_EQ(tree->Operand2->OptimizeLevel, 0);
    // The dearer side carries the cheaper side's count, the number of records it will be tested
    // on, instead of the count of its own range.
    EXPECT_EQ(tree->Operand2->EstimatedRecordCount, tree->Operand1->EstimatedRecordCount);
    EXPECT_EQ(tree->OptimizeLevel, 1);
    EXPECT_EQ(tree->EstimatedRecordCount, tree->Operand1->EstimatedRecordCount);
    EXPECT_EQ(tree->EstimatedReadCost, tree->Operand1->EstimatedReadCost + tree->Operand2->EstimatedReadCost);
}

// Two thousand records whose indexes run to pages below their roots: Name
// unique and ascending, Number with five records a value, every 97th record deleted.
std::vector<fixtures::TFilterRow> TallRows() {
    std::vector<fixtures::TFilterRow> rows;
    for (int32_t n = 1; n <= 2000; ++n) {
        // Pads to four digits: 7 becomes 10007 and then "0007", giving N0007. With equal lengths,
        // the names sort in the same order as the numbers.
        const std::string digits = std::to_string(10000 + n).substr(1);
        // Number runs from 0 to 399 and Score from 0.25 to 500. Number 7 falls on rows 7, 407,
        // 807, 1207 and 1607, none a multiple of 97, so Number = 7 selects five live records.
        rows.push_back({.Name = "N" + digits, .Number = n % 400, .Score = n / 4.0, .Deleted = n % 97 == 0});
    }
    return rows;
}

// The index pages an estimate of the prepared condition requests.
int64_t EstimateRequests(TFilterTable& table, const std::string& text, ExpressionHolder& tree) {
    tree = table.Prepared(text, false);
    // EXPECT and not ASSERT, because GoogleTest's ASSERT macros return without a value and this
    // function returns a count.
    EXPECT_GT(table.Cursor->GetOptimizeLevel(*tree), 0) << text;
    // Read after the tree is prepared and its level set, so requests made by those steps are not
    // charged to the estimate.
    const int64_t before = table.Table.File->UnitRequests();
    table.Cursor->EstimateFilterCosts(*tree);
    return table.Table.File->UnitRequests() - before;
}

// The figures of every node of two trees of the same shape.
void ExpectSameFigures(const TExpToken* tree, const TExpToken* twin, const std::string& path = "top") {
    // A null on one side alone ends this call before either pointer is dereferenced; two nulls
    // pass and return on the next line.
    ASSERT_EQ(tree == nullptr, twin == nullptr) << path;
    if (tree == nullptr) return;
    EXPECT_EQ(tree->OptimizeLevel, twin->OptimizeLevel) << path;
    EXPECT_EQ(tree->EstimatedRecordCount, twin->EstimatedRecordCount) << path;
    EXPECT_EQ(tree->EstimatedReadCost, twin->EstimatedReadCost) << path;
    // Goes down only through AND and OR. Below a comparison the twins differ in shape, as Number =
    // 7 and Number IN (7) do, so their operands are not comparable.
    const bool combines = tree->Opcode == opcode::And || tree->Opcode == opcode::Or;
    if (tree->TokenClass != tokenclass::Binary || !combines) return;
    ExpectSameFigures(tree->Operand1, twin->Operand1, path + ".1");
    ExpectSameFigures(tree->Operand2, twin->Operand2, path + ".2");
}

TEST(FilterEstimateFigures, AnAndReadsNoPageBelowTheRootForASideTheRootShowsDearer) {
    if (!GetDataEngine().Started()) GetDataEngine().Startup("zeltra.lck");
    ostest::TempFolder folder;
    TFilterTable table(folder / "Tall.idx", TFilterTableKind{.Indexed = true}, TallRows());
    const auto requestsFor = [&](const std::string& text, ExpressionHolder& tree) {
        return EstimateRequests(table, text, tree);
    };
    ExpressionHolder alone;
    // A count reads the root and, for bounds in different leaves, a leaf for each.
    ASSERT_GE(requestsFor("Name >= 'N0600'", alone), 3);
    // The cost of the selective side alone is the baseline; what an AND requests beyond it is
    // charged to its other sides.
    const int64_t selective = requestsFor("Number = 7", alone);
    const struct {
        const char* Text;
        int Dearer;  // the operand tested on the other one's records; 0: the right one of the left AND
    } cases[] = {
        {"Number = 7 AND Name >= 'N0600'", 2},
        {"Name <= 'N1700' AND Number = 7", 1},
        {"Number = 7 AND Score <= 300 AND Name >= 'N0100'", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Text);
        ExpressionHolder tree;
        const int64_t requests = requestsFor(c.Text, tree);
        // Under a second AND: its dearer side is its right one, the roots of three indexes are read.
        const bool nested = c.Dearer == 0;
        // A full count of Name >= 'N0600' was shown above to take at least 3 requests, so an AND
        // that counted it in full besides Number = 7 would exceed the limit of 2.
        EXPECT_LE(requests - selective, nested ? 3 : 2);
        // In the three-part case the top node joins the first two conditions with the Name range,
        // so the AND to examine is its left operand.
        const TExpToken& chain = nested ? *tree->Operand1 : *tree;
        // The estimate marks the dearer side without swapping operands: with Name <= 'N1700'
        // written first, the dearer side stays Operand1. Both 2 and 0 pick the right operand.
        const TExpToken& dearer = c.Dearer == 1 ? *chain.Operand1 : *chain.Operand2;
        const TExpToken& cheaper = c.Dearer == 1 ? *chain.Operand2 : *chain.Operand1;
        EXPECT_EQ(dearer.OptimizeLevel, 0);
        EXPECT_EQ(cheaper.OptimizeLevel, 2);
        EXPECT_EQ(cheaper.EstimatedRecordCount,
                  static_cast<int32_t>(table.BruteForce("Number = 7", false).size()));
        // Both sides show five records here, although the range on the dearer side holds far more.
        EXPECT_EQ(dearer.EstimatedRecordCount, cheaper.EstimatedRecordCount);
    }
}

// A count's two bounds read the pages above the point where they part
// once: a range within one leaf reads its path from the root once, a range
// whose bounds part at the root reads the root once and then a path for
// each. The counts stay those of the records.
TEST(FilterEstimateFigures, ACountsBoundsReadThePagesTheyShareOnce) {
    if (!GetDataEngine().Started()) GetDataEngine().Startup("zeltra.lck");
    ostest::TempFolder folder;
    TFilterTable table(folder / "Tall.idx", TFilterTableKind{.Indexed = true}, TallRows());
    // Checks the count as well as returning the requests, so saving page reads cannot pass at the
    // price of a wrong figure.
    const auto countedRequests = [&](const std::string& text) {
        ExpressionHolder tree;
        const int64_t requests = EstimateRequests(table, text, tree);
        EXPECT_EQ(tree->EstimatedRecordCount, static_cast<int32_t>(table.BruteForce(text, false).size()))
            << text;
        return requests;
    };
    // Name is unique, so this range holds one key and its requests measure one path from root to
    // leaf.
    const int64_t path = countedRequests("Name = 'N0700'");
    // With a path of 1 the two formulas below would agree, since 2 * 1 - 1 is also 1, and the
    // cases could not be told apart.
    ASSERT_GE(path, 2) << "the index is taller than its root";
    // Unknown marks ranges where the point of parting is not asserted, such as the five keys of
    // Number = 7, which may or may not share a leaf. Their counts are still checked.
    enum class TParting { OneLeaf, AtTheRoot, Unknown };
    const struct {
        const char* Text;
        TParting Parting;
    } cases[] = {
        {"Name = 'N0001'", TParting::OneLeaf},
        {"Name <= 'N0005'", TParting::OneLeaf},
        {"Name >= 'N1998'", TParting::OneLeaf},
        {"Name >= 'N0600'", TParting::AtTheRoot},
        {"Name <= 'N1500'", TParting::AtTheRoot},
        {"Number = 7", TParting::Unknown},
        {"Number >= 399", TParting::Unknown},
        {"Name = 'N0700x'", TParting::Unknown},
        {"Name > 'N2000'", TParting::Unknown},
        {"Name < 'N0001'", TParting::Unknown},
        {"Score <= 300", TParting::Unknown},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Text);
        const int64_t requests = countedRequests(c.Text);
        if (c.Parting == TParting::OneLeaf) {
            EXPECT_EQ(requests, path);
        } else if (c.Parting == TParting::AtTheRoot) {
            // Two full paths less the shared root: a path of 2 pages gives 3 requests, a path of 3
            // gives 5.
            EXPECT_EQ(requests, 2 * path - 1);
        }
    }
}

// Each comparison beside a twin its AND counts at once (a one-value list,
// a BETWEEN up to or from the end of the column's values): the figures of
// every node come out the same whether a side's count waits for its AND or not.
TEST(FilterEstimateFigures, AnAndsFiguresAreThoseOfItsSidesExactCounts) {
    if (!GetDataEngine().Started()) GetDataEngine().Startup("zeltra.lck");
    // The added bounds lie outside the data: 'A' and 'zzzz' enclose the N names, and plus or minus
    // 1000000 encloses Number and Score. Each twin therefore selects the same records as its
    // partner. Number = 1000 selects none, which covers an AND whose cheaper side is empty.
    const struct {
        const char* Text;
        const char* Twin;
    } cases[] = {
        {"Number = 7 AND Name >= 'N0600'", "Number IN (7) AND Name BETWEEN 'N0600' AND 'zzzz'"},
        {"Name <= 'N1700' AND Number = 7", "Name BETWEEN 'A' AND 'N1700' AND Number IN (7)"},
        {"Number = 7 AND Name = 'N0700'", "Number IN (7) AND Name IN ('N0700')"},
        {"Number >= 390 AND Name >= 'N1990'",
         "Number BETWEEN 390 AND 1000000 AND Name BETWEEN 'N1990' AND 'zzzz'"},
        {"Number <= 3 AND Score >= 100", "Number BETWEEN -1000000 AND 3 AND Score BETWEEN 100 AND 1000000"},
        {"Number = 7 AND Score >= 1 AND Name <= 'N1500'",
         "Number IN (7) AND Score BETWEEN 1 AND 1000000 AND Name BETWEEN 'A' AND 'N1500'"},
        {"(Number = 7 OR Number = 9) AND Name >= 'N0100'",
         "(Number IN (7) OR Number IN (9)) AND Name BETWEEN 'N0100' AND 'zzzz'"},
        {"Number = 1000 AND Name >= 'N0001'", "Number IN (1000) AND Name BETWEEN 'N0001' AND 'zzzz'"},
        {"Name = 'N0005' AND Number >= 0", "Name IN ('N0005') AND Number BETWEEN 0 AND 1000000"},
    };
    for (const TFilterTableKind& kind :
         {TFilterTableKind{.Indexed = true},
          TFilterTableKind{.Indexed = true, .Locale = kEnglish, .NameDescending = true}}) {
        // Made inside the loop, so each kind writes its Twin.idx into a folder of its own.
        ostest::TempFolder folder;
        TFilterTable table(folder / "Twin.idx", kind, TallRows());
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.Text) + " on " + kind.Text());
            ExpressionHolder tree = table.Prepared(c.Text, false);
            ExpressionHolder twin = table.Prepared(c.Twin, false);
            // Gives both trees their levels before either is estimated, and stops if they start
            // out different, since the figures could not then be expected to agree.
            ASSERT_EQ(table.Cursor->GetOptimizeLevel(*tree), table.Cursor->GetOptimizeLevel(*twin));
            table.Cursor->EstimateFilterCosts(*tree);
            table.Cursor->EstimateFilterCosts(*twin);
            ExpectSameFigures(tree.get(), twin.get());
            EXPECT_EQ(table.Filtered(c.Text, false), table.BruteForce(c.Text, false));
        }
    }
}

// An AND keeps a level both sides share and is otherwise 1, since one indexed side already narrows
// the records. An OR takes the lower level: with 2 and 0 it is 0, because a record outside the
// indexed side's set may still match the other side.
TEST(FilterEstimateFigures, LevelsCombineUnderAndAndOr) {
    const struct {
        uint8_t first, second, andLevel, orLevel;
    } cases[] = {{2, 2, 2, 2}, {0, 0, 0, 0}, {2, 0, 1, 0}, {0, 1, 1, 0}, {1, 2, 1, 1}, {1, 1, 1, 1}};
    for (const auto& c : cases) {
        EXPECT_EQ(TStorageCursor::CombineOptimizeLevels(c.first, c.second), c.andLevel);
        EXPECT_EQ(TStorageCursor::CombineOrOptimizeLevels(c.first, c.second), c.orLevel);
    }
}

// Twice the largest 32-bit count is 4294967294, which would wrap to -2 in 32 bits; it must come
// out as 2147483647 instead. A negative sum gives 0.
TEST(FilterEstimateFigures, SumsOfEstimatesAreKeptIn64BitsAndHeldAtTheLargestCount) {
    constexpr int64_t kMax = std::numeric_limits<int32_t>::max();
    const struct {
        int64_t sum;
        int32_t estimate;
    } cases[] = {{0, 0},
                 {kMax, static_cast<int32_t>(kMax)},
                 {kMax + kMax, static_cast<int32_t>(kMax)},
                 {int64_t{3'000'000'000}, static_cast<int32_t>(kMax)},
                 {-1, 0}};
    for (const auto& c : cases) EXPECT_EQ(SaturatedEstimate(c.sum), c.estimate) << c.sum;
}

TEST(FilterEstimateFigures, ATextSearchCountsItsRarestWordFromTheFullTextIndex) {
    if (!GetDataEngine().Started()) GetDataEngine().Startup("zeltra.lck");
    for (const bool statistics : {true, false}) {
        SCOPED_TRACE(statistics ? "key statistics" : "no key statistics");
        ostest::TempFolder folder;
        TFilterTable table(folder / "People.idx", TFilterTableKind{.TextKeyStatistics = statistics});
        const auto estimate = [&](const std::string& search) {
            return table.Cursor->EstimateTextSearchCount(table.Notes, "Notes", search);
        };
        const auto real = [&](const std::string& search) {
            return static_cast<int32_t>(
                table.BruteForce("TEXTSEARCH('" + search + "' IN Notes)", false).size());
        };
        // With statistics the estimate of a single word is exact; without them it is 0, whatever
        // the number of matching records.
        for (const char* word : {"holiday", "sick", "family", "course"})
            EXPECT_EQ(estimate(word), statistics ? real(word) : 0) << word;
        EXPECT_EQ(estimate("the and of"), 0);
        // The checks below expect counts taken from the statistics, so they are left out when the
        // index has none.
        if (!statistics) continue;
        // Two words give the smaller of their single counts. The next line shows that "the" does
        // not take part: it would otherwise pull the estimate for "the sick" down to 0.
        EXPECT_EQ(estimate("holiday family"), std::min(real("holiday"), real("family")));
        EXPECT_EQ(estimate("the sick"), real("sick"));
        // Every key of a word that starts so counts: holiday and holidays.
        EXPECT_GE(estimate("hol*"), real("hol*"));
        EXPECT_GT(estimate("hol*"), real("holiday"));

        // The explicit comparison with TRUE must keep full index use and give the same count as
        // the bare search.
        ExpressionHolder tree = table.Prepared("TEXTSEARCH('family' IN Notes) = TRUE", false);
        ASSERT_EQ(table.Cursor->GetOptimizeLevel(*tree), 2);
        table.Cursor->EstimateFilterCosts(*tree);
        EXPECT_EQ(tree->EstimatedRecordCount, real("family"));
        EXPECT_GT(tree->EstimatedReadCost, 0);
    }
}

}  // namespace
}  // namespace zeltra
