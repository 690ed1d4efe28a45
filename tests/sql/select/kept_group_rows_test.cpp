// The group rows a grouped SELECT keeps in memory: a candidate finds its
// group at the cost of about one key comparison however many groups there
// are where keys are equal only in equal bytes, and groups are told apart
// exactly as the result's "GroupBy" index tells them, texts of other bytes
// that the table's locale holds equal included.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/sql/select/kept_group_rows.h"
#include "sql/support/select_fixture.h"

namespace zeltra {
namespace {

using TextRows = std::vector<std::string>;
using testing::TTextRow;

class KeptGroupRows : public testing::SelectFixture {
protected:
    // The rows of a grouped statement's result, its "GroupBy" index made active.
    static std::vector<std::vector<uint8_t>> GroupRows(TDataCursor& result) {
        result.SetIndexName(rtl::ShortString("GroupBy"));
        std::vector<std::vector<uint8_t>> rows;
        std::vector<uint8_t> row(static_cast<std::size_t>(result.RecordSize()));
        result.SetToBegin();
        while (result.GetNextRecord(row.data()) == 0) rows.push_back(row);
        return rows;
    }
};

TEST_F(KeptGroupRows, AGroupIsFoundByAboutOneKeyComparison) {
    constexpr int kGroups = 300;
    std::vector<TTextRow> rows;
    for (int n = 0; n < kGroups; ++n) rows.push_back({std::to_string(n * 7919 % 1000 - 500), "x"});
    MakeTable("G", {{"k", fieldtype::Integer}, {"t", fieldtype::String, 8}}, rows);
    // A text field in no locale compares as bytes; a locale's order matters only to text.
    const struct {
        const char* Sql;
        int32_t KeyFields;
    } statements[] = {{"SELECT k, t, COUNT(*) FROM G GROUP BY k, t", 2},
                      {"SELECT k, COUNT(*) FROM G GROUP BY k LOCALE CODE 1033", 1}};
    for (const auto& [sql, keyFields] : statements) {
        SCOPED_TRACE(sql);
        TDataCursor& result = *Run(sql).GetResultCursor();
        const std::vector<std::vector<uint8_t>> groups = GroupRows(result);
        ASSERT_EQ(groups.size(), static_cast<std::size_t>(kGroups));
        TKeptGroupRows kept(result, keyFields);
        for (const auto& group : groups) {
            ASSERT_EQ(kept.Find(group), nullptr);
            kept.Add(group);
        }
        const std::size_t before = kept.KeyComparisons();
        for (std::size_t n = 0; n < groups.size(); ++n) {
            const std::vector<uint8_t>* found = kept.Find(groups[n]);
            ASSERT_NE(found, nullptr);
            EXPECT_EQ(found, &kept.Rows()[n]);
        }
        EXPECT_LE(kept.KeyComparisons() - before, groups.size() + groups.size() / 4);
    }
}

// Accents are ignored and case is not in the locale, so that "e" and "é" are
// one group there and two without it; a number field and NULL texts ride
// along.
TEST_F(KeptGroupRows, GroupsAreToldApartAsTheResultsIndexTellsThem) {
    const char* const texts[] = {"e", "\351", "E", "\311", "ea", "\351a", "e"};
    std::vector<TTextRow> rows;
    for (int n = 0; n < 28; ++n) {
        const bool nullText = n % 9 == 8;
        rows.push_back({nullText ? std::optional<std::string>() : texts[n % 7], std::to_string(n % 2),
                        std::to_string(n)});
    }
    MakeTable("T", {{"t", fieldtype::String, 8}, {"n", fieldtype::Integer}, {"v", fieldtype::Integer}}, rows);
    const std::string grouped = "SELECT t, n, COUNT(*), SUM(v) FROM T GROUP BY t, n";
    EXPECT_EQ(Rows(grouped + " ORDER BY 4 LOCALE CODE 1033"),
              (TextRows{"NULL|1|1|17", "ea|0|3|34", "NULL|0|2|34", "\311|1|3|35", "E|0|4|52", "\351a|1|4|60",
                        "e|0|5|62", "\351|1|6|84"}));
    EXPECT_EQ(Rows(grouped + " ORDER BY 4"),
              (TextRows{"\311|1|1|3", "\351a|0|1|12", "\351|1|2|16", "NULL|1|1|17", "E|0|2|18", "ea|0|2|22",
                        "\351|0|1|22", "\351a|1|2|24", "E|1|2|32", "NULL|0|2|34", "\311|0|2|34", "ea|1|2|36",
                        "e|0|4|40", "e|1|4|68"}));
}

}  // namespace
}  // namespace zeltra
