// Cost of the two pattern matchers on typical patterns and on patterns built
// to force backtracking. Both must grow with text length times pattern length
// at worst; a matcher that recursed at every star would take exponential time
// on the hostile cases.
#include <benchmark/benchmark.h>

#include <string>

#include "engine/foundation/text/pattern_match.h"

namespace {

const std::string kFileName = "employee_absences_2024.dat";
const std::string kAs255(255, 'a');

void BM_WildcardTypical(benchmark::State& state) {
    for (auto _ : state) {
        benchmark::DoNotOptimize(zeltra::WildcardMatch(kFileName, "*.DAT", false, "", false));
        benchmark::DoNotOptimize(zeltra::WildcardMatch(kFileName, "employee*2024*", false, "", false));
        benchmark::DoNotOptimize(zeltra::WildcardMatch(kFileName, "*.idx", false, "", false));
    }
}
BENCHMARK(BM_WildcardTypical);

// "*a*a*...*b" with Stars stars against 255 "a": no match, most backtracking.
void BM_WildcardHostile(benchmark::State& state) {
    std::string pattern;
    for (int64_t i = 0; i < state.range(0); ++i) pattern += "*a";
    pattern += "*b";
    for (auto _ : state) benchmark::DoNotOptimize(zeltra::WildcardMatch(kAs255, pattern, false, "", false));
    state.SetLabel(pattern.substr(0, 16) + "...");
}
BENCHMARK(BM_WildcardHostile)->Arg(6)->Arg(20)->Arg(120);

// One star followed by a long literal that almost matches everywhere: the
// text-times-pattern bound itself.
void BM_WildcardNearMiss(benchmark::State& state) {
    const std::string pattern = "*" + std::string(100, 'a') + "b";
    for (auto _ : state) benchmark::DoNotOptimize(zeltra::WildcardMatch(kAs255, pattern, false, "", false));
}
BENCHMARK(BM_WildcardNearMiss);

void BM_LikeTypical(benchmark::State& state) {
    for (auto _ : state) {
        benchmark::DoNotOptimize(zeltra::LikeMatch(0, "Annual leave request", "Annual%", '\0'));
        benchmark::DoNotOptimize(zeltra::LikeMatch(0, "Annual leave request", "%leave%", '\0'));
        benchmark::DoNotOptimize(zeltra::LikeMatch(0, "Annual leave request", "_nnual\\%", '\\'));
    }
}
BENCHMARK(BM_LikeTypical);

void BM_LikeHostile(benchmark::State& state) {
    std::string pattern;
    for (int64_t i = 0; i < state.range(0); ++i) pattern += "%a";
    pattern += "%b";
    for (auto _ : state) benchmark::DoNotOptimize(zeltra::LikeMatch(0, kAs255, pattern, '\0'));
}
BENCHMARK(BM_LikeHostile)->Arg(6)->Arg(20)->Arg(120);

void BM_LikeNearMiss(benchmark::State& state) {
    const std::string pattern = "%" + std::string(100, 'a') + "b";
    for (auto _ : state) benchmark::DoNotOptimize(zeltra::LikeMatch(0, kAs255, pattern, '\0'));
}
BENCHMARK(BM_LikeNearMiss);

// The near miss under a locale, where characters compare through the
// collation: Text "a" against "%", Pattern - 2 "a", "b".
void BM_LikeNearMissUnderLocale(benchmark::State& state) {
    const std::string text(static_cast<std::size_t>(state.range(0)), 'a');
    const std::string pattern = "%" + std::string(static_cast<std::size_t>(state.range(1)) - 2, 'a') + "b";
    for (auto _ : state) benchmark::DoNotOptimize(zeltra::LikeMatch(0x0409, text, pattern, '\0'));
}
BENCHMARK(BM_LikeNearMissUnderLocale)->Args({1500, 702})->Args({20000, 2000})->Unit(benchmark::kMillisecond);

}  // namespace
