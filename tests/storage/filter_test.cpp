// Filters over record bitmaps: for a table of conditions over one 200-record
// table with NULLs and deleted records, with and without indexes (ascending,
// descending, case-insensitive, locale-sorted strings), the records a filter
// selects are exactly those the condition holds for one by one.
#include <gtest/gtest.h>

#include "engine/foundation/core/data_engine.h"
#include "engine/storage/filter.h"
#include "storage/support/filter_table.h"
#include "support/temp_folder.h"

namespace zeltra {
namespace {

using fixtures::TFilterTable;
using fixtures::TFilterTableKind;

// Checks filter selections against plain record-by-record evaluation: for each table kind the test
// builds one table, then walks the whole condition list over it. BruteForce gives the expected
// record numbers and Filtered the selected ones, and the two vectors must match in content and
// order. The cursor serves the whole list, so its read counter is compared before and after a
// filter run, not with a fixed number.
constexpr int32_t kEnglish = 0x0409;

struct TCondition {
    const char* Text;
    bool CaseInsensitive = false;
    // On an indexed table the result comes from key ranges alone: no record is read.
    bool FromKeysAlone = false;
};

// Omitted flags stay false, so an entry of text alone is compared with case and has just its
// records checked. An entry that sets FromKeysAlone must keep that promise on each of the three
// indexed kinds, the locale-sorted and descending ones included.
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
    {"TEXTSEARCH('the and' IN Notes) = FALSE"},
    {"1 = 1"},
    {"1 = 0"},
};

class FilterConditions : public ::testing::TestWithParam<TFilterTableKind> {
protected:
    // Runs before each parameterized case, and nothing here shuts the engine down, so a second
    // start in the same process has to be skipped.
    void SetUp() override {
        if (!GetDataEngine().Started()) GetDataEngine().Startup("zeltra.lck");
    }
    // A member, so it outlives the table, which is local to the test body and keeps its file in
    // this folder.
    ostest::TempFolder folder_;
};

TEST_P(FilterConditions, SelectExactlyTheRecordsTheConditionHoldsFor) {
    TFilterTable table(folder_ / "People.idx", GetParam());
    for (const TCondition& condition : kConditions) {
        SCOPED_TRACE(condition.Text);
        const std::vector<int32_t> expected = table.BruteForce(condition.Text, condition.CaseInsensitive);
        // Taken after BruteForce, so whatever that pass adds stays out of the difference: a
        // counter at 200 here must still be 200 after Filtered.
        const int32_t readsBefore = table.Cursor->ChangeChecks;
        EXPECT_EQ(table.Filtered(condition.Text, condition.CaseInsensitive), expected);
        if (GetParam().Indexed && condition.FromKeysAlone) {
            EXPECT_EQ(table.Cursor->ChangeChecks, readsBefore);
        }
    }
}

// GoogleTest needs a distinct name for each instance, so Text() must tell the four kinds apart.
INSTANTIATE_TEST_SUITE_P(
    Kinds, FilterConditions,
    ::testing::Values(TFilterTableKind{.Indexed = false}, TFilterTableKind{.Indexed = true},
                      TFilterTableKind{.Indexed = true, .Locale = kEnglish},
                      TFilterTableKind{.Indexed = true, .Locale = kEnglish, .NameDescending = true}),
    [](const auto& info) { return info.param.Text(); });

}  // namespace
}  // namespace zeltra
