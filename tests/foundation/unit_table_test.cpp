// The table of cached units against an ordered map: lookups, takings out and
// the growing and shrinking of the table keep every unit findable.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <vector>

#include "engine/foundation/files/unit_table.h"
#include "tests/foundation/support/memory_unit_file.h"

namespace zeltra {
namespace {

class UnitTable : public ::testing::Test {
protected:
    fixtures::TMemoryFile file;
    fixtures::TFakeTable table;
    fixtures::TUnitFile units{file, table, 8, /*maxBuffers=*/4, /*readAheadLimit=*/4};
    TUnitTable cached;
    std::map<int32_t, TBuffer*> oracle;

    void Insert(int32_t unitNo) {
        std::unique_ptr<TBuffer> buffer = units.NewBuffer();
        buffer->SetUnitNumber(unitNo);
        oracle[unitNo] = buffer.get();
        cached.Insert(std::move(buffer));
    }
    void Extract(int32_t unitNo) {
        std::unique_ptr<TBuffer> taken = cached.Extract(unitNo);
        ASSERT_NE(taken, nullptr) << unitNo;
        EXPECT_EQ(taken.get(), oracle.at(unitNo));
        oracle.erase(unitNo);
    }
    void Rekey(int32_t from, int32_t to) {
        TBuffer* const buffer = oracle.at(from);
        EXPECT_EQ(&cached.Rekey(from, to), buffer);
        EXPECT_EQ(buffer->UnitNumber(), to);
        oracle.erase(from);
        oracle[to] = buffer;
    }
    void ExpectSameAsOracle(int32_t highestUnit) {
        EXPECT_EQ(cached.Size(), static_cast<int32_t>(oracle.size()));
        for (int32_t n = 1; n <= highestUnit; ++n) {
            const auto found = oracle.find(n);
            EXPECT_EQ(cached.Find(n), found == oracle.end() ? nullptr : found->second) << n;
        }
        int32_t visited = 0;
        cached.ForEach([&](const TBuffer& buffer) {
            EXPECT_EQ(oracle.at(buffer.UnitNumber()), &buffer);
            ++visited;
        });
        EXPECT_EQ(visited, cached.Size());
    }
};

TEST_F(UnitTable, FindsEveryUnitThroughGrowthTakingsOutAndShrinking) {
    constexpr int32_t kHighest = 5000;
    std::mt19937 random(5);
    std::vector<int32_t> unitNos(kHighest);
    for (int32_t n = 0; n < kHighest; ++n) unitNos[n] = n + 1;
    std::shuffle(unitNos.begin(), unitNos.end(), random);
    // Runs of consecutive units, as appends and read-aheads bring them, and scattered ones.
    for (int32_t n = 1; n <= 1500; ++n) Insert(n);
    for (const int32_t unitNo : unitNos) {
        if (unitNo > 1500 && unitNo % 3 != 0) Insert(unitNo);
    }
    ExpectSameAsOracle(kHighest);

    // Taken out in an order unrelated to their slots: every run that a taking
    // out breaks must still lead each probe to its unit, also once the
    // emptied table has shrunk.
    for (const int32_t unitNo : unitNos) {
        if (oracle.count(unitNo) != 0 && unitNo % 7 != 0) Extract(unitNo);
    }
    ExpectSameAsOracle(kHighest);
    cached.ShrinkToFit();
    ExpectSameAsOracle(kHighest);
    EXPECT_EQ(cached.Extract(3), nullptr);  // never in it, or taken out already

    for (int32_t n = 1; n <= 200; ++n) {
        if (oracle.count(n) == 0) Insert(n);
    }
    ExpectSameAsOracle(kHighest);
    int32_t released = 0;
    cached.Release([&](std::unique_ptr<TBuffer> buffer) {
        EXPECT_EQ(oracle.at(buffer->UnitNumber()), buffer.get());
        ++released;
    });
    EXPECT_EQ(released, static_cast<int32_t>(oracle.size()));
    oracle.clear();
    ExpectSameAsOracle(kHighest);
    Insert(kHighest);
    ExpectSameAsOracle(kHighest);
}

// A full cache walking a file takes one unit in and its oldest out at every
// step (or hands the oldest's buffer to the new unit), so the probe runs it
// leaves keep moving round the end of the table; units out of the window,
// never in it, or just taken out are missing.
TEST_F(UnitTable, AFullCacheWalkingTheFileKeepsEveryUnitFindable) {
    struct TWalk {
        const char* Name;
        int32_t CachedUnits;
        int32_t Step;  // between the units the walk takes, 0 for a random order
    };
    const TWalk walks[] = {
        {"forward through a table of the smallest size", 7, 1},
        {"forward", 100, 1},
        {"backward", 37, -1},
        {"over every third unit", 50, 3},
        {"over runs' first units only", 30, 4},
        {"in random order", 60, 0},
    };
    constexpr int32_t kSteps = 600;
    for (const bool reusing : {false, true}) {
        for (const TWalk& walk : walks) {
            SCOPED_TRACE(walk.Name);
            SCOPED_TRACE(reusing ? "reusing the oldest buffer" : "taking the oldest out");
            std::mt19937 random(11);
            std::uniform_int_distribution<int32_t> anyUnit(1, 20 * kSteps);
            std::vector<int32_t> window;  // oldest first
            int32_t unitNo = walk.Step < 0 ? 4 * kSteps : 1;
            for (int32_t step = 0; step < kSteps; ++step) {
                if (walk.Step == 0) {
                    do unitNo = anyUnit(random);
                    while (oracle.count(unitNo) != 0);
                }
                if (std::ssize(window) < walk.CachedUnits) {
                    Insert(unitNo);
                } else {
                    if (reusing) {
                        Rekey(window.front(), unitNo);
                    } else {
                        Extract(window.front());
                        Insert(unitNo);
                    }
                    window.erase(window.begin());
                }
                window.push_back(unitNo);
                for (const int32_t cachedUnit : window)
                    ASSERT_EQ(cached.Find(cachedUnit), oracle.at(cachedUnit));
                for (const int32_t nearUnit : {unitNo - 1, unitNo + 1, unitNo + 4, window.front() - 1}) {
                    if (oracle.count(nearUnit) == 0) {
                        ASSERT_EQ(cached.Find(nearUnit), nullptr) << nearUnit;
                    }
                }
                if (walk.Step != 0) unitNo += walk.Step;
            }
            ExpectSameAsOracle(20 * kSteps);
            for (const int32_t cachedUnit : window) Extract(cachedUnit);
            ExpectSameAsOracle(20 * kSteps);
        }
    }
}

}  // namespace
}  // namespace zeltra
