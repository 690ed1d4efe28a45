// Random filter conditions over the 200-record filter table and over seeded
// random tables of the same columns (NULLs, duplicates, deleted records,
// descending, case-insensitive and locale-sorted indexes): whatever the mix
// of comparisons, prefixes, lists, ranges, bare Boolean and integer columns,
// arithmetic, NOT, AND and OR, the records a
// filter selects from the indexes are the records the condition holds for
// one by one, and a single comparison's counted key ranges are the real
// count of those records.
#include <gtest/gtest.h>

#include <array>
#include <cctype>
#include <cstdio>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <utility>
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

constexpr int32_t kConditionsPerKind = 150;
constexpr int32_t kConditionsPerRandomTable = 50;
const std::array<uint32_t, 3> kRowSeeds = {7u, 1999u, 424242u};

const std::array<const char*, 6> kComparisons = {"=", "<>", "<", "<=", ">", ">="};
// Names of the tables in several cases and accents, and the last ones, which
// no table holds.
constexpr int32_t kAbsentNames = 2;
const std::array<const char*, 14> kNameValues = {"Anna",     "anna",  "ANNA",   "bob",    "Bob",
                                                 "\xC9mile", "emile", "Zo\xEB", "\xC5sa", "Carl",
                                                 "Ivy",      "Jon",   "Bz",     "Dan"};
const std::array<const char*, 5> kPrefixes = {"an", "Zo", "c", "\xC9", "E"};

// One random condition; Exact tells whether its counted key ranges must equal the real count.
struct TRandomCondition {
    std::string Text;
    bool CaseInsensitive = false;
    bool Exact = false;
};

class TRandomDraws {
public:
    explicit TRandomDraws(uint32_t seed) : random_(seed) {}

protected:
    bool Chance(int32_t oneIn) { return Pick(oneIn) == 0; }
    int32_t Pick(int32_t count) { return std::uniform_int_distribution<int32_t>(0, count - 1)(random_); }
    int32_t Between(int32_t low, int32_t high) {
        return std::uniform_int_distribution<int32_t>(low, high)(random_);
    }

private:
    std::mt19937 random_;
};

class TConditionMaker : public TRandomDraws {
public:
    TConditionMaker(uint32_t seed, bool localeSorted) : TRandomDraws(seed), localeSorted_(localeSorted) {}

    TRandomCondition Make() {
        TRandomCondition condition;
        condition.CaseInsensitive = Chance(4);
        condition.Text = Compound(2, condition);
        return condition;
    }

private:
    std::string Number() { return std::to_string(Between(-35, 75)); }
    std::string Score() {
        char text[16];
        std::snprintf(text, sizeof text, "%.2f", Between(-50, 170) / 4.0);
        return text;
    }
    std::string Name() { return std::string("'") + kNameValues[Pick(kNameValues.size())] + "'"; }
    const char* Comparison() { return kComparisons[Pick(kComparisons.size())]; }

    std::string Compound(int32_t depth, TRandomCondition& condition) {
        if (depth == 0 || Chance(3)) return Atom(condition, depth == 2);
        condition.Exact = false;
        switch (Pick(3)) {
            case 0:
                return "NOT (" + Compound(depth - 1, condition) + ")";
            case 1:
                return "(" + Compound(depth - 1, condition) + ") AND (" + Compound(depth - 1, condition) +
                       ")";
            default:
                return "(" + Compound(depth - 1, condition) + ") OR (" + Compound(depth - 1, condition) + ")";
        }
    }

    std::string Atom(TRandomCondition& condition, bool alone) {
        bool exact = true;
        std::string text;
        switch (Pick(14)) {
            case 0:
                text = std::string("Number ") + Comparison() + " " + Number();
                break;
            case 1:
                text = Chance(2) ? "Number IS NULL" : "Number IS NOT NULL";
                break;
            case 2:
                exact = Chance(2);
                text = std::string("Number ") + (exact ? "IN" : "NOT IN") + " (" + Number() + ", " +
                       Number() + ", " + Number() + ")";
                break;
            case 3:
                exact = false;
                text = std::string("Number ") + (Chance(2) ? "BETWEEN " : "NOT BETWEEN ") + Number() +
                       " AND " + Number();
                break;
            case 4:
                text = std::string("Score ") + Comparison() + " " + Score();
                break;
            case 5:
                text = std::string("Name ") + Comparison() + " " + Name();
                break;
            case 6: {
                const bool equal = Chance(2);
                // A prefix range in a locale's order holds more keys than the prefix matches.
                exact = equal && !localeSorted_;
                text = std::string("Name ") + (equal ? "= '" : "<> '") + kPrefixes[Pick(kPrefixes.size())] +
                       "*'";
                break;
            }
            case 7:
                text = "Name IN (" + Name() + ", " + Name() + ")";
                break;
            case 8:
                text = "UPPER(Name) = 'ANNA'";
                break;
            case 9:
                exact = false;
                text = std::string("Name LIKE '%") + "aoe"[Pick(3)] + "%'";
                break;
            case 10:
                // A bare Boolean column where a condition stands: compared with TRUE.
                exact = false;
                text = Chance(2) ? "Active" : "NOT Active";
                break;
            case 11:
                exact = false;
                text = std::string("Active ") + (Chance(2) ? "= " : "<> ") + (Chance(2) ? "TRUE" : "FALSE");
                break;
            case 12:
                // Arithmetic, which no index answers, under AND, OR and NOT alike.
                exact = false;
                text = Chance(2) ? std::string("Number * 2 ") + Comparison() + " " + Number()
                                 : std::string("Number + Score ") + Comparison() + " " + Score();
                break;
            default:
                // A bare integer column: not 0.
                exact = false;
                text = "Number";
                break;
        }
        condition.Exact = alone && exact;
        return text;
    }

    bool localeSorted_;
};

// Rows with many duplicate numbers, scores and names, each NULL now and then,
// and some deleted; live rows keep their Score and Name pairs apart, case
// aside, for the unique index on both.
class TRowMaker : public TRandomDraws {
public:
    using TRandomDraws::TRandomDraws;

    std::vector<fixtures::TFilterRow> Make() {
        std::vector<fixtures::TFilterRow> rows(static_cast<std::size_t>(Between(60, 220)));
        std::set<std::pair<std::optional<double>, std::string>> pairs;
        for (fixtures::TFilterRow& row : rows) {
            if (!Chance(8)) row.Name = kNameValues[Pick(kNameValues.size() - kAbsentNames)];
            if (!Chance(7)) row.Number = Between(-25, 60);
            if (!Chance(6)) row.Active = Chance(2);
            row.Deleted = Chance(9);
            do {
                row.Score = Chance(7) ? std::nullopt : std::optional<double>(Between(-40, 160) / 4.0);
            } while (!row.Deleted && !pairs.emplace(row.Score, Folded(row.Name)).second);
        }
        return rows;
    }

private:
    static std::string Folded(const std::optional<std::string>& name) {
        std::string folded = name.value_or("");
        for (char& c : folded) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return folded;
    }
};

class FilterProperties : public ::testing::TestWithParam<TFilterTableKind> {
protected:
    void SetUp() override {
        if (!GetDataEngine().Started()) GetDataEngine().Startup("zeltra.lck");
    }

    void ExpectConditionsHold(TFilterTable& table, uint32_t seed, int32_t conditions) {
        TConditionMaker maker(seed + static_cast<uint32_t>(GetParam().Locale), GetParam().Locale != 0);
        for (int32_t n = 0; n < conditions; ++n) {
            const TRandomCondition condition = maker.Make();
            SCOPED_TRACE(condition.Text + (condition.CaseInsensitive ? " (case-insensitive)" : ""));
            const std::vector<int32_t> real = table.BruteForce(condition.Text, condition.CaseInsensitive);
            const bool estimateCosts = n % 2 == 1;
            TFilter filter(*table.Cursor,
                           *table.Prepared(condition.Text, condition.CaseInsensitive).release(), true, false,
                           condition.Text, estimateCosts);
            filter.Evaluate(0);
            EXPECT_EQ(fixtures::SetRecords(filter.Bitmap()), real);

            ExpressionHolder tree = table.Prepared(condition.Text, condition.CaseInsensitive);
            if (!condition.Exact || table.Cursor->GetOptimizeLevel(*tree) == 0) continue;
            table.Cursor->EstimateFilterCosts(*tree);
            EXPECT_EQ(tree->EstimatedRecordCount, static_cast<int32_t>(real.size()));
        }
    }

    ostest::TempFolder folder_;
};

TEST_P(FilterProperties, RandomConditionsSelectWhatTheyHoldForAndCountWhatTheySelect) {
    TFilterTable table(folder_ / "People.idx", GetParam());
    ExpectConditionsHold(table, 20240611u, kConditionsPerKind);
}

TEST_P(FilterProperties, RandomConditionsOnRandomRowsSelectWhatTheyHoldForAndCountWhatTheySelect) {
    for (uint32_t seed : kRowSeeds) {
        SCOPED_TRACE("rows of seed " + std::to_string(seed));
        TFilterTable table(folder_ / ("People" + std::to_string(seed) + ".idx"), GetParam(),
                           TRowMaker(seed).Make());
        ExpectConditionsHold(table, seed, kConditionsPerRandomTable);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, FilterProperties,
    ::testing::Values(
        TFilterTableKind{.Indexed = false}, TFilterTableKind{.Indexed = true, .ActiveIndexed = true},
        TFilterTableKind{.Indexed = true, .Locale = kEnglish, .ActiveIndexed = true},
        TFilterTableKind{.Indexed = true, .Locale = kEnglish, .NameDescending = true, .ActiveIndexed = true}),
    [](const auto& info) { return info.param.Text(); });

}  // namespace
}  // namespace zeltra
