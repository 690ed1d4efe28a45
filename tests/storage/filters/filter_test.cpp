// Filters over record bitmaps: for a table of conditions over one 200-record
// table with NULLs and deleted records, with and without indexes (ascending,
// descending, case-insensitive, locale-sorted strings), the records a filter
// selects are exactly those the condition holds for one by one.
#include <gtest/gtest.h>

#include <utility>

#include "engine/foundation/core/data_engine.h"
#include "engine/foundation/core/error_codes.h"
#include "engine/storage/filters/filter.h"
#include "foundation/support/raised_error.h"
#include "storage/support/filter_table.h"
#include "support/temp_folder.h"

namespace zeltra {
namespace {

using Bytes = std::vector<uint8_t>;
using fixtures::TFilterTable;
using fixtures::TFilterTableKind;
using fixtures::kEnglish;


// Text goes to the filter and to the one-by-one evaluation alike, and so does CaseInsensitive, so
// a row states no expected records. A new condition needs only a row here to be tried on every
// table kind of the suite.
struct TCondition {
    const char* Text;
    bool CaseInsensitive = false;
    // On an indexed table the result comes from key ranges alone: no record is read.
    bool FromKeysAlone = false;
};

// A row that leaves FromKeysAlone false makes no claim about reads; only its selected records are
// compared. A row that sets it must keep the promise for all three indexed kinds, so "Name =
// 'Anna'" has to be answered from keys with the locale-sorted and the descending name index too.
const TCondition kConditions[] = {
    {"Number = 5", false, true},
    {"Number <> 5", false, true},
    {"Number > 20", false, true},
    {"Number < 20", false, true},
    {"Number >= 20", false, true},
    {"Number <= -3", false, true},
    {"Number IS NULL", false, true},
    {"Number IS NOT NULL", false, true},
    {"Number > NULL"},
    {"Number BETWEEN 10 AND 40", false, true},
    {"Number NOT BETWEEN 10 AND 40", false, true},
    {"Number IN (1, 5, 9, 70)", false, true},
    {"Number NOT IN (1, 5, 9, 70)", false, true},
    {"Score > 3.5", false, true},
    {"Score <= 0"},
    {"Score < 12.25"},
    {"Score BETWEEN 1 AND 20", false, true},
    {"Score NOT BETWEEN 1 AND 20"},
    {"Score IS NULL"},
    {"Name = 'Anna'", false, true},
    {"Name <> 'Anna'"},
    {"Name > 'Emile'"},
    {"Name < 'Carl'"},
    {"Name >= 'bob'"},
    {"Name <= 'Eve'"},
    {"Name = 'an*'"},
    {"Name <> 'an*'"},
    {"Name IN ('Anna', 'bob', 'Ivy')", false, true},
    {"Name NOT IN ('Anna', 'bob')"},
    {"Name BETWEEN 'B' AND 'F'"},
    {"Name IS NULL"},
    {"Name LIKE 'A%'"},
    {"Name LIKE '%o%'"},
    {"Name = 'anna'", true},
    {"Name > 'emile'", true},
    {"Name IN ('anna', 'BOB')", true},
    {"UPPER(Name) = 'ANNA'", true},
    {"NOT (Number > 20)"},
    {"NOT (Name = 'Anna' OR Number IS NULL)"},
    {"Number > 20 AND Name < 'G'"},
    {"Number > 80 OR Score < 0", false, true},
    {"Number > 20 OR Name LIKE 'Z%'"},
    {"(Number < 0 OR Number > 50) AND NOT (Score BETWEEN 0 AND 10)"},
    {"TEXTSEARCH('holiday' IN Notes)"},
    {"TEXTSEARCH('holiday travel' IN Notes)", false, true},
    {"TEXTSEARCH('trav*' IN Notes)", false, true},
    {"TEXTSEARCH('holiday' IN Notes) = FALSE"},
    {"TEXTSEARCH('sick' IN Notes) <> TRUE"},
    {"NOT TEXTSEARCH('sick' IN Notes)"},
    {"TEXTSEARCH('the and' IN Notes)"},
    {"TEXTSEARCH('th*' IN Notes)"},  // a prefix of a stop word, which has no keys
    {"TEXTSEARCH('* sick' IN Notes)"},
    {"TEXTSEARCH('hol* sick' IN Notes)", false, true},
    {"TEXTSEARCH('the and' IN Notes) = FALSE"},
    {"1 = 1"},
    {"1 = 0"},
};

class FilterConditions : public ::testing::TestWithParam<TFilterTableKind> {
protected:
    void SetUp() override {
        // The engine is shared by the tests of one process, so only the first test to get here
        // starts it.
        if (!GetDataEngine().Started()) GetDataEngine().Startup("zeltra.lck");
    }
    // A member of the fixture outlives the locals of the test body, so the folder is still there
    // when the table inside it is destroyed.
    ostest::TempFolder folder_;
};

TEST_P(FilterConditions, SelectExactlyTheRecordsTheConditionHoldsFor) {
    TFilterTable table(folder_ / "People.idx", GetParam());
    for (const TCondition& condition : kConditions) {
        SCOPED_TRACE(condition.Text);
        // The one-by-one evaluation runs before the counter is sampled, so records it reads are
        // not charged to the filter.
        const std::vector<int32_t> expected = table.BruteForce(condition.Text, condition.CaseInsensitive);
        const int32_t readsBefore = table.Cursor->ChangeChecks;
        EXPECT_EQ(table.Filtered(condition.Text, condition.CaseInsensitive), expected);
        // Without indexes there are no key ranges to answer from, so the read check applies to
        // indexed kinds only. It asks for an unchanged counter: a single record checked on the way
        // fails the row.
        if (GetParam().Indexed && condition.FromKeysAlone) {
            EXPECT_EQ(table.Cursor->ChangeChecks, readsBefore);
        }
    }
}

// Each kind becomes a separate run over the whole condition list. The last argument names the
// runs, and googletest needs those names to be unique and made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Kinds, FilterConditions,
    ::testing::Values(TFilterTableKind{.Indexed = false}, TFilterTableKind{.Indexed = true},
                      TFilterTableKind{.Indexed = true, .Locale = kEnglish},
                      TFilterTableKind{.Indexed = true, .Locale = kEnglish, .NameDescending = true}),
    [](const auto& info) { return info.param.Text(); });

// A filter reads a column's value straight from each record it tests, after
// one lookup of the column's definition, instead of having the cursor look
// it up again to copy the value out.
TEST(FilterEvaluation, EachRecordTestedLooksUpItsColumnOnceAndReadsItInPlace) {
    if (!GetDataEngine().Started()) GetDataEngine().Startup("zeltra.lck");
    ostest::TempFolder folder;
    TFilterTable table(folder / "People.idx", TFilterTableKind{.Indexed = false});
    // With no index to narrow the search, each live record has to be tested, so their number is
    // the expected number of lookups. Deleted records must cost none.
    const auto tested =
        static_cast<int32_t>(TFilterTable::LiveRecords([](const auto&) { return true; }).size());
    constexpr int32_t kSetUpLookups = 2;  // the evaluation's own, before the first record
    for (const char* condition : {"Score < 12.25", "Name > 'Emile'", "Number BETWEEN 10 AND 40"}) {
        SCOPED_TRACE(condition);
        // What verifying and preparing the condition looks up does not count.
        table.Cursor->FieldDefLookups = 0;
        // This tree is never evaluated. It is prepared only to measure the lookups of preparing,
        // which Filtered repeats for the same text and which are subtracted from its total below.
        ExpressionHolder prepared = table.Prepared(condition, false);
        // Reading and zeroing in one step makes the next count start from nothing.
        const int32_t preparing = std::exchange(table.Cursor->FieldDefLookups, 0);
        table.Cursor->FieldValueCopies = 0;
        const std::vector<int32_t> selected = table.Filtered(condition, false);
        // If preparing took 3 lookups and 180 records are live, the counter must stand at exactly
        // 185: 3 + 180 + 2. A second lookup for each record would bring it to 365.
        EXPECT_EQ(table.Cursor->FieldDefLookups - preparing, tested + kSetUpLookups);
        EXPECT_EQ(table.Cursor->FieldValueCopies, 0);
        // Compared last, since the one-by-one evaluation may move the counters checked above. It
        // keeps a filter from meeting the counts with the wrong records.
        EXPECT_EQ(selected, table.BruteForce(condition, false));
    }
}

class CursorFilters : public ::testing::Test {
protected:
    void SetUp() override {
        if (!GetDataEngine().Started()) GetDataEngine().Startup("zeltra.lck");
        table_ = std::make_unique<TFilterTable>(folder_ / "People.idx", TFilterTableKind{});
        cursor_ = table_->Cursor.get();
        // The index is switched first and the positions are brought up to date after it, since
        // they are positions within the active index.
        cursor_->LoadIndexInfo(TFilterTable::kByNumber);
        cursor_->UpdateRangePositions();
    }
    // Prepares the text as a tree, hands the tree to a new filter and the filter to the cursor.
    // The cursor owns the result, so the returned reference is good only until that filter is
    // dropped. With afterPrior the filter looks only at records that earlier filters let through.
    TFilter& Add(const char* text, bool afterPrior = false) {
        TFilter& filter = cursor_->AddFilter(std::make_unique<TFilter>(
            *cursor_, *table_->Prepared(text, false).release(), true, afterPrior, text));
        // Adding and activating are separate steps; the filter takes part in the visible records
        // from here on.
        cursor_->ActivateFilter(filter);
        return filter;
    }
    template <typename Test>
    static int32_t Count(Test&& test) {
        // The expected number comes from the rows the table was made from, not from the cursor
        // being tested.
        return static_cast<int32_t>(TFilterTable::LiveRecords(test).size());
    }

    // Members are destroyed in reverse order, so the table goes before the folder that holds its
    // index. cursor_ is borrowed from table_ and must not be used after it.
    ostest::TempFolder folder_;
    std::unique_ptr<TFilterTable> table_;
    fixtures::TFilterCursor* cursor_ = nullptr;
};

TEST_F(CursorFilters, ActiveFiltersAndCallbacksCombineIntoTheVisibleRecords) {
    Add("Number > 0");
    // Number is an optional, and an empty optional compares less than any value. So "> 0" leaves
    // NULL rows out just as the condition does, while a "<" test would let them in.
    EXPECT_EQ(cursor_->GetRecordCount(), Count([](const fixtures::TFilterRow& r) { return r.Number > 0; }));
    // This filter has no expression: its callback decides by record number. Both filters must
    // agree for a record to stay visible, so the count falls to the even ones among the positive
    // numbers.
    TFilter& even = cursor_->AddFilter(std::make_unique<TFilter>(
        *cursor_, [](std::span<const uint8_t>, int32_t recordNo) { return recordNo % 2 == 0; }, true));
    cursor_->ActivateFilter(even);
    const auto both = TFilterTable::LiveRecords([](const fixtures::TFilterRow& r) { return r.Number > 0; });
    const auto evenOnes = std::count_if(both.begin(), both.end(), [](int32_t n) { return n % 2 == 0; });
    EXPECT_EQ(cursor_->GetRecordCount(), evenOnes);
    // Navigation passes only visible records.
    cursor_->GotoFirstIndexPosition();
    for (int32_t seen = 0; seen < 5 && !cursor_->Eof(); ++seen) {
        const int32_t recordNo = cursor_->GetCurrentRecordNo();
        EXPECT_EQ(recordNo % 2, 0);
        EXPECT_GT(TFilterTable::Row(recordNo).Number, 0);
        cursor_->SkipIndexKeys(1);
    }
    // The cursor gives up the filter here, so the reference must not be used again. The records it
    // alone was hiding come back into the count.
    cursor_->DropFilter(even);
    EXPECT_EQ(cursor_->GetRecordCount(), static_cast<int32_t>(both.size()));
}

TEST_F(CursorFilters, AFilterAfterPriorOnesTestsOnlyTheRecordsTheyLetThrough) {
    Add("Number > 60");
    // Sampled once the first filter is in place, so only the reads of the second are measured.
    const int32_t readsBefore = cursor_->ChangeChecks;
    Add("Name LIKE '%a%'", true);
    // The first filter is answered from its index; the second reads only the records the first let through.
    EXPECT_EQ(cursor_->ChangeChecks - readsBefore,
              Count([](const fixtures::TFilterRow& r) { return r.Number > 60; }));
    // A NULL name has no text to search, so it is ruled out before find. The search respects case:
    // "Anna" matches through its last letter, "Eve" does not.
    EXPECT_EQ(cursor_->GetRecordCount(), Count([](const fixtures::TFilterRow& r) {
                  return r.Number > 60 && r.Name && r.Name->find('a') != std::string::npos;
              }));
}

TEST_F(CursorFilters, ACursorHoldsAtMost64Filters) {
    // None of these filters is activated, yet each takes a place: 64 are accepted and the next one
    // raises the limit error.
    for (int32_t n = 0; n < 64; ++n)
        cursor_->AddFilter(std::make_unique<TFilter>(
            *cursor_, [](std::span<const uint8_t>, int32_t) { return true; }, false));
    EXPECT_EQ(RaisedBy([&] {
                  cursor_->AddFilter(std::make_unique<TFilter>(
                      *cursor_, [](std::span<const uint8_t>, int32_t) { return true; }, false));
              }).Code,
              ZELTRA_INTERNALLIMIT);
}

TEST_F(CursorFilters, ChangedAndDeletedRecordsMoveInAndOutOfTheFilters) {
    Add("Number = 5");
    const int32_t before = cursor_->GetRecordCount();
    // Taking the first element relies on the rows holding at least one live record with Number 6.
    const int32_t outside =
        TFilterTable::LiveRecords([](const fixtures::TFilterRow& r) { return r.Number == 6; })[0];
    fixtures::TFilterRow row = TFilterTable::Row(outside);
    row.Number = 5;
    const Bytes changed = table_->Record(row, outside);
    // The stored record stays as it was throughout; the cursor judges the bytes it is given. This
    // call only answers the question, and the count moves with the update call after it.
    EXPECT_TRUE(cursor_->RecordPassesFilters(outside, changed));
    cursor_->UpdateAfterRecordChange(outside, changed);
    EXPECT_EQ(cursor_->GetRecordCount(), before + 1);
    cursor_->UpdateAfterRecordDelete(outside);
    EXPECT_EQ(cursor_->GetRecordCount(), before);
    Bytes deleted = changed;
    // The first byte marks a record as deleted. Its Number is still 5, so the mark alone must keep
    // it out.
    deleted[0] = 1;
    EXPECT_FALSE(cursor_->RecordPassesFilters(outside, deleted));
}

TEST_F(CursorFilters, JoinValuesAreFoldedAgainForEachOuterRecord) {
    // The constant 5 stands for an outer column a join condition compares with.
    ExpressionHolder tree = table_->Prepared("Number = 5", false);
    ExpressionHolder outer = table_->Prepared("Number", false);
    TExpToken* constant = tree->Operand2;
    ASSERT_EQ(constant->TokenClass, tokenclass::Constant);
    // The prepared outer tree may be the field itself or a node above it, so the operand is taken
    // when there is one. The constant now points into outer, which is declared before the filter
    // and therefore outlives it.
    constant->FoldedFrom = outer->Operand1 != nullptr ? outer->Operand1 : outer.get();
    // The filter takes over the tree but is not added to the cursor, so the test binds and
    // evaluates it by hand. The constant stays valid as part of that tree.
    TFilter filter(*cursor_, *tree.release(), true, false);
    const int32_t sixRecord =
        TFilterTable::LiveRecords([](const fixtures::TFilterRow& r) { return r.Number == 6; })[0];
    const Bytes outerRecord = table_->Record(sixRecord);
    // Binding has to come before evaluating: it replaces the 5 with the outer record's 6. In the
    // other order the bitmap would hold the records with Number 5.
    filter.BindJoinValues(cursor_->FilterEvaluation(outerRecord.data()));
    filter.Evaluate(0);
    EXPECT_EQ(fixtures::SetRecords(filter.Bitmap()),
              TFilterTable::LiveRecords([](const fixtures::TFilterRow& r) { return r.Number == 6; }));
}

}  // namespace
}  // namespace zeltra
