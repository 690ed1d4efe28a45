// A B-tree of a million keys in 4 KB pages behind the index file's own
// cache: insertion in random order, then look-ups of random keys. The
// counters give the pages read from the file per look-up (cache misses),
// the tree's depth and how full its leaves are.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <numeric>
#include <random>
#include <vector>

#include "engine/foundation/core/data_engine.h"
#include "storage/support/btree_fixture.h"
#include "support/temp_folder.h"

namespace {

using namespace zeltra;

constexpr int32_t kKeys = 1'000'000;

struct TBenchTree {
    ostest::TempFolder Folder;
    fixtures::TTreeTable Table;
    std::unique_ptr<fixtures::TTreeCursor> Cursor;
    std::vector<fixtures::Bytes> Keys;  // the key of record n at n - 1

    TBenchTree() {
        if (!GetDataEngine().Started()) GetDataEngine().Startup("zeltra.lck");
        fixtures::MakeTreeTable(Table, {.Unique = true, .PageSize = 4096, .NameSize = 20},
                                Folder / "Bench.idx", true);
        Cursor = std::make_unique<fixtures::TTreeCursor>(Table);
        Cursor->LoadIndexInfo(1);
        Keys.reserve(kKeys);
        for (int32_t n = 1; n <= kKeys; ++n) Keys.push_back(fixtures::NumberedKey(Table, *Cursor, n));
    }
};

TBenchTree& Tree() {
    static TBenchTree tree;
    return tree;
}

std::vector<int32_t> ShuffledRecords(uint32_t seed) {
    std::vector<int32_t> order(kKeys);
    std::iota(order.begin(), order.end(), 1);
    std::shuffle(order.begin(), order.end(), std::mt19937(seed));
    return order;
}

void BM_InsertRandomKeys(benchmark::State& state) {
    TBenchTree& tree = Tree();
    const std::vector<int32_t> order = ShuffledRecords(1);
    for (auto _ : state) {
        for (int32_t n : order) tree.Cursor->InsertKey(tree.Keys[static_cast<std::size_t>(n - 1)].data(), n);
    }
    tree.Table.ActiveRecords = tree.Table.SlotCount = kKeys;
    const fixtures::TTreeCheck check = fixtures::CheckTree(*tree.Cursor, *tree.Table.File);
    const int32_t leafCapacity = (tree.Table.PageSize - 13) / (tree.Cursor->GetKeyLength() + 4);
    state.counters["keys/s"] = benchmark::Counter(kKeys, benchmark::Counter::kIsRate);
    state.counters["depth"] = check.Depth;
    state.counters["pages"] = check.Pages;
    state.counters["leaf fill %"] = 100.0 * static_cast<double>(check.Keys.size()) /
                                    (static_cast<double>(check.LeafPages) * leafCapacity);
}
BENCHMARK(BM_InsertRandomKeys)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_LookUpRandomKeys(benchmark::State& state) {
    TBenchTree& tree = Tree();
    const std::vector<int32_t> order = ShuffledRecords(2);
    const int32_t checksBefore = tree.Cursor->ChangeChecks;
    int64_t found = 0;
    for (auto _ : state) {
        for (int32_t n : order)
            found += tree.Cursor->FindKeyExact(tree.Keys[static_cast<std::size_t>(n - 1)].data());
    }
    if (found != kKeys) state.SkipWithError("a key was not found");
    // Every cache miss asks the cursor whether the table changed: one per page read.
    state.counters["pages read/look-up"] =
        static_cast<double>(tree.Cursor->ChangeChecks - checksBefore) / static_cast<double>(kKeys);
    state.counters["look-ups/s"] = benchmark::Counter(kKeys, benchmark::Counter::kIsRate);
    state.counters["cached pages"] = tree.Table.File->CacheLimit();
}
BENCHMARK(BM_LookUpRandomKeys)->Iterations(1)->Unit(benchmark::kMillisecond);

// A walk through every key in order, a step at a time. The counter gives the
// pages asked of the index cache per step: a step inside its leaf asks none.
void BM_WalkEveryKey(benchmark::State& state) {
    TBenchTree& tree = Tree();
    const int64_t requestsBefore = tree.Table.File->UnitRequests();
    int64_t steps = 0;
    for (auto _ : state) {
        tree.Cursor->GotoFirstIndexPosition();
        while (!tree.Cursor->Eof()) {
            tree.Cursor->SkipIndexKeys(1);
            ++steps;
        }
    }
    if (steps != kKeys) state.SkipWithError("the walk did not pass every key once");
    state.counters["pages asked/step"] =
        static_cast<double>(tree.Table.File->UnitRequests() - requestsBefore) / static_cast<double>(steps);
    state.counters["steps/s"] = benchmark::Counter(static_cast<double>(steps), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_WalkEveryKey)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
