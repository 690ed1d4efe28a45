// Throughput of the digest, cipher and compression that every record hash,
// encrypted buffer and wire message goes through.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "engine/foundation/core/data_engine.h"
#include "engine/foundation/crypto/md5.h"
#include "support/heap_usage.h"

namespace {

using zeltra::TDataEngine;

// Builds semicolon-separated text rows from a generator with a fixed seed, so repeated calls with
// one count give the same bytes and runs stay comparable. The recurring words and small number
// ranges leave repetition for the compressor to find.
std::vector<uint8_t> RecordLikeBytes(std::size_t count) {
    std::mt19937 random(7);
    std::vector<uint8_t> bytes;
    while (bytes.size() < count) {
        const std::string row = "EMP" + std::to_string(random() % 500) + ";2024-" +
                                std::to_string(random() % 12 + 1) + "-" + std::to_string(random() % 28 + 1) +
                                ";Holiday;Approved;" + std::to_string(random() % 9) + ".00;";
        bytes.insert(bytes.end(), row.begin(), row.end());
    }
    // Whole rows are appended, so the loop can overshoot; cutting the last row mid-field makes the
    // size exactly the count that the benchmarks report as bytes processed.
    bytes.resize(count);
    return bytes;
}

void BM_MD5(benchmark::State& state) {
    const std::vector<uint8_t> data = RecordLikeBytes(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(zeltra::MD5DigestOfBuffer(data.data(), data.size()));
    state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_MD5)->Arg(256)->Arg(4096)->Arg(65536);

// The cipher method is a template argument, so one body times both directions. It works in place:
// each iteration takes the previous one's output as input, and the decrypt run starts from plain
// row text, so the contents mean nothing and only the time counts.
template <void (TDataEngine::*Cipher)(zeltra::TCryptoContext&, std::span<uint8_t>)>
void BM_BlowfishBuffer(benchmark::State& state) {
    TDataEngine engine;
    const zeltra::TMD5Digest key = zeltra::MD5DigestOfText("password");
    int32_t contextBytes = 0;
    // Made once outside the loop, which keeps the key setup out of the throughput; BM_CryptoInit
    // times that part.
    auto context = engine.CryptoInit(key, contextBytes);
    std::vector<uint8_t> buffer = RecordLikeBytes(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        (engine.*Cipher)(*context, buffer);
        // Nothing reads the buffer afterwards, so this makes the compiler treat the writes to it
        // as needed.
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_BlowfishBuffer<&TDataEngine::EncryptBuffer>)
    ->Name("BM_BlowfishEncryptBuffer")
    ->Arg(256)
    ->Arg(4096)
    ->Arg(65536);
BENCHMARK(BM_BlowfishBuffer<&TDataEngine::DecryptBuffer>)
    ->Name("BM_BlowfishDecryptBuffer")
    ->Arg(4096)
    ->Arg(65536);

// The returned context is a temporary, so each iteration also pays for destroying it.
void BM_CryptoInit(benchmark::State& state) {
    TDataEngine engine;
    const zeltra::TMD5Digest key = zeltra::MD5DigestOfText("password");
    int32_t contextBytes = 0;
    for (auto _ : state) benchmark::DoNotOptimize(engine.CryptoInit(key, contextBytes));
}
BENCHMARK(BM_CryptoInit);

// Arguments: input bytes, level. Bytes processed count the uncompressed side.
void BM_Compress(benchmark::State& state) {
    TDataEngine engine;
    const std::vector<uint8_t> input = RecordLikeBytes(static_cast<std::size_t>(state.range(0)));
    const auto level = static_cast<uint8_t>(state.range(1));
    std::size_t compressedBytes = 0;
    // Only the size outlives the iteration; the ratio below needs it, for example 4096 bytes
    // packed into 1024 give 4.0.
    for (auto _ : state) compressedBytes = engine.CompressBuffer(input, level).size();
    state.SetBytesProcessed(state.iterations() * state.range(0));
    state.counters["ratio"] = static_cast<double>(input.size()) / static_cast<double>(compressedBytes);
}
BENCHMARK(BM_Compress)
    ->Args({4096, 1})
    ->Args({4096, 6})
    ->Args({65536, 1})
    ->Args({65536, 6})
    ->Args({65536, 9});

void BM_Decompress(benchmark::State& state) {
    TDataEngine engine;
    const std::vector<uint8_t> input = RecordLikeBytes(static_cast<std::size_t>(state.range(0)));
    // Compressed before the loop, so only decompression is timed.
    const std::vector<uint8_t> compressed = engine.CompressBuffer(input, 6);
    for (auto _ : state) benchmark::DoNotOptimize(engine.DecompressBuffer(compressed, input.size()));
    state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_Decompress)->Arg(4096)->Arg(65536);

// A stream of Bytes zero bytes decompressed under a limit of exactly its size:
// the heap at its peak, as a multiple of the limit, must stay near 1.
void BM_DecompressPeakToLimit(benchmark::State& state) {
    TDataEngine engine;
    const auto size = static_cast<std::size_t>(state.range(0));
    // The zero-filled source is a temporary, freed before the loop, so it is not in the heap
    // reading taken there.
    const std::vector<uint8_t> compressed = engine.CompressBuffer(std::vector<uint8_t>(size), 6);
    double peakToLimit = 0;
    for (auto _ : state) {
        const std::size_t before = bench::LiveHeapBytes();
        bench::ResetHeapPeak();
        benchmark::DoNotOptimize(engine.DecompressBuffer(compressed, size));
        // The output is already freed here, so the recorded peak is used, less what was live
        // before: 330,000 bytes above it for a size of 300,000 give 1.1. The last iteration's
        // value is the one reported.
        peakToLimit = static_cast<double>(bench::PeakHeapBytes() - before) / static_cast<double>(size);
    }
    state.SetBytesProcessed(state.iterations() * state.range(0));
    state.counters["peak/limit"] = peakToLimit;
}
BENCHMARK(BM_DecompressPeakToLimit)
    ->Arg(300'000)
    ->Arg(64 << 20)
    ->Arg(256 << 20)
    ->Unit(benchmark::kMillisecond);

}  // namespace
