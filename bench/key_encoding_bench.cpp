// Key encoding runs for every key field of every record written or searched,
// and key comparison for every step of every index search.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <type_traits>
#include <vector>

#include "engine/foundation/values/key_encoding.h"

namespace {

constexpr std::size_t kValues = 4096;  // a power of two, so the index wraps with a mask

template <typename T>
std::vector<T> RandomValues() {
    std::mt19937_64 random(7);
    std::vector<T> values(kValues);
    for (auto& v : values) {
        if constexpr (std::is_floating_point_v<T>) {
            v = std::uniform_real_distribution<T>(-1e9, 1e9)(random);
        } else {
            v = static_cast<T>(random());
        }
    }
    return values;
}

// Some encoders take the value first, some the key.
template <typename T, auto Encode>
void BM_Encode(benchmark::State& state) {
    const auto values = RandomValues<T>();
    uint8_t key[sizeof(T)];
    std::size_t i = 0;
    for (auto _ : state) {
        const T value = values[i++ & (kValues - 1)];
        if constexpr (std::is_invocable_v<decltype(Encode), T, uint8_t*>) {
            Encode(value, key);
        } else {
            Encode(key, value);
        }
        benchmark::DoNotOptimize(key);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations());
}

BENCHMARK(BM_Encode<int32_t, zeltra::EncodeIntegerKey>)->Name("EncodeIntegerKey");
BENCHMARK(BM_Encode<int16_t, zeltra::EncodeSmallIntKey>)->Name("EncodeSmallIntKey");
BENCHMARK(BM_Encode<uint16_t, zeltra::EncodeWordKey>)->Name("EncodeWordKey");
BENCHMARK(BM_Encode<int64_t, zeltra::EncodeLargeIntKey>)->Name("EncodeLargeIntKey");
BENCHMARK(BM_Encode<int64_t, zeltra::EncodeBCDKey>)->Name("EncodeBCDKey");
BENCHMARK(BM_Encode<double, zeltra::EncodeFloatKey>)->Name("EncodeFloatKey");

// Compares pairs of encoded keys of a given width (one field, or several
// fields with a RecordID suffix) as unsigned bytes, as an index search does.
// Neighbouring keys share a prefix, as keys on one index page do.
void BM_CompareKeys(benchmark::State& state) {
    const auto width = static_cast<std::size_t>(state.range(0));
    const auto values = RandomValues<int64_t>();
    std::vector<uint8_t> keys(kValues * width);
    for (std::size_t k = 0; k < kValues; ++k) {
        uint8_t* key = &keys[k * width];
        for (std::size_t at = 0; at + 8 <= width; at += 8)
            zeltra::EncodeLargeIntKey(key + at, values[k / 2] ^ static_cast<int64_t>(at));
        if (width % 8 != 0) zeltra::EncodeIntegerKey(static_cast<int32_t>(k), key + width - 4);
    }
    std::size_t i = 0;
    int sum = 0;
    for (auto _ : state) {
        const std::size_t a = i++ & (kValues - 1);
        const std::size_t b = (a + 1) & (kValues - 1);
        sum += std::memcmp(&keys[a * width], &keys[b * width], width) < 0;
    }
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_CompareKeys)->Name("CompareKeys")->Arg(4)->Arg(8)->Arg(12)->Arg(20)->Arg(64);

}  // namespace
