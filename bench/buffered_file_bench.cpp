// The unit cache sits under every record, index page and BLOB block: a hit
// must cost a few pointer moves, a sequential miss one read per read-ahead
// window, a flush one write per run of modified units. The counters show
// the I/O calls, the timings the cache's own cost over a file in memory.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

#include "tests/foundation/support/memory_unit_file.h"

namespace {

using zeltra::TBuffer;
using zeltra::TReadDirection;
using zeltra::fixtures::TFakeCursor;
using zeltra::fixtures::TFakeTable;
using zeltra::fixtures::TMemoryFile;
using zeltra::fixtures::TUnitFile;

constexpr int32_t kUnitSize = 128;       // a typical record
constexpr int32_t kUnitCount = 200'000;  // 25.6 MB
constexpr int32_t kCacheUnits = 1024;

struct TCachedFile {
    TMemoryFile File;
    TFakeTable Table;
    TFakeCursor Cursor;
    TUnitFile Units{File, Table, kUnitSize, kCacheUnits, kCacheUnits / 2};

    TCachedFile() {
        File.KeepLog = false;
        zeltra::fixtures::FillUnits(File, Units, kUnitCount);
    }

    uint8_t Touch(int32_t unitNo, bool readAhead, TReadDirection direction) {
        TBuffer* buffer = nullptr;
        Units.GetBuffer(&Cursor, 0, unitNo, readAhead, direction, buffer);
        uint8_t byte = buffer->Data()[0];
        Units.ReleaseBuffer(buffer);
        return byte;
    }
};

void SetPerUnitCounters(benchmark::State& state, int64_t units, int64_t reads) {
    state.counters["units/s"] = benchmark::Counter(static_cast<double>(units), benchmark::Counter::kIsRate);
    state.counters["reads/1000"] = 1000.0 * static_cast<double>(reads) / static_cast<double>(units);
}

// Arg: 1 reads ahead as a cursor moving forward does, 0 reads one unit per miss.
void BM_SequentialScan(benchmark::State& state) {
    const bool readAhead = state.range(0) != 0;
    TCachedFile cached;
    cached.Cursor.ReadAhead = kCacheUnits;  // as far as the file allows
    int64_t units = 0, reads = 0;
    for (auto _ : state) {
        state.PauseTiming();
        cached.Units.FreeAllBuffers();
        int64_t readsBefore = cached.File.ReadCalls;
        state.ResumeTiming();
        for (int32_t n = 1; n <= kUnitCount; ++n) {
            benchmark::DoNotOptimize(cached.Touch(n, readAhead, TReadDirection::Forward));
        }
        units += kUnitCount;
        reads += cached.File.ReadCalls - readsBefore;
    }
    SetPerUnitCounters(state, units, reads);
}
BENCHMARK(BM_SequentialScan)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

// Arg: the number of distinct units drawn from; below the cache size every
// get after warm-up is a hit, far above it almost every get is a miss.
void BM_RandomGets(benchmark::State& state) {
    const int32_t spread = static_cast<int32_t>(state.range(0));
    TCachedFile cached;
    std::mt19937 random(11);
    std::vector<int32_t> draws(1 << 16);
    for (int32_t& d : draws) d = 1 + static_cast<int32_t>(random() % static_cast<uint32_t>(spread));
    for (int32_t d : draws) cached.Touch(d, false, TReadDirection::None);  // warm
    const int64_t readsBefore = cached.File.ReadCalls;
    size_t i = 0;
    int64_t gets = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(cached.Touch(draws[i++ & (draws.size() - 1)], false, TReadDirection::None));
        ++gets;
    }
    const int64_t reads = cached.File.ReadCalls - readsBefore;
    SetPerUnitCounters(state, gets, reads);
    state.counters["hit %"] = 100.0 * (1.0 - static_cast<double>(reads) / static_cast<double>(gets));
}
BENCHMARK(BM_RandomGets)->Arg(kCacheUnits * 7 / 8)->Arg(kUnitCount);

// Arg: how many units of every 8 are modified before the flush.
void BM_FlushScatteredUnits(benchmark::State& state) {
    const int32_t dirtyOf8 = static_cast<int32_t>(state.range(0));
    TCachedFile cached;
    std::vector<uint8_t> data(kUnitSize, 0x5A);
    int64_t flushed = 0, writes = 0;
    for (auto _ : state) {
        state.PauseTiming();
        int64_t writesBefore = cached.File.WriteCalls;
        for (int32_t n = 1; n <= kCacheUnits; ++n) {
            if (n % 8 >= dirtyOf8) continue;
            TBuffer* buffer = nullptr;
            cached.Units.GetBuffer(&cached.Cursor, 0, n, false, TReadDirection::None, buffer);
            buffer->SetData(data.data());
            cached.Units.ReleaseBuffer(buffer);
            ++flushed;
        }
        state.ResumeTiming();
        cached.Units.FlushBuffers(false);
        writes += cached.File.WriteCalls - writesBefore;
    }
    state.counters["units/s"] = benchmark::Counter(static_cast<double>(flushed), benchmark::Counter::kIsRate);
    state.counters["writes/1000"] = 1000.0 * static_cast<double>(writes) / static_cast<double>(flushed);
}
BENCHMARK(BM_FlushScatteredUnits)->Arg(1)->Arg(4)->Arg(7)->Arg(8);

// A commit of one row flushes one unit out of a full cache, and looks at
// what it changed before: neither may cost more the larger the cache.
// Arg: the cache's units, every one cached and clean but the one changed.
void BM_CommitOneUnitOfAFullCache(benchmark::State& state) {
    const auto cacheUnits = static_cast<int32_t>(state.range(0));
    TMemoryFile file;
    file.KeepLog = false;
    TFakeTable table;
    TFakeCursor cursor;
    TUnitFile units{file, table, kUnitSize, cacheUnits, cacheUnits / 2};
    zeltra::fixtures::FillUnits(file, units, cacheUnits);
    const auto touch = [&](int32_t unitNo, const uint8_t* data) {
        TBuffer* buffer = nullptr;
        units.GetBuffer(&cursor, 0, unitNo, false, TReadDirection::None, buffer);
        if (data != nullptr) buffer->SetData(data);
        units.ReleaseBuffer(buffer);
    };
    for (int32_t n = 1; n <= cacheUnits; ++n) touch(n, nullptr);
    std::vector<uint8_t> data(kUnitSize, 0x5A);
    for (auto _ : state) {
        data[0] = static_cast<uint8_t>(data[0] + 1);
        touch(cacheUnits / 2, data.data());
        benchmark::DoNotOptimize(units.ModifiedUnits());
        units.FlushBuffers(false);
    }
}
BENCHMARK(BM_CommitOneUnitOfAFullCache)->Arg(1024)->Arg(16384);

}  // namespace
