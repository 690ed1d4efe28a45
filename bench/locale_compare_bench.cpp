// Comparing under a locale sits on every index step of string keys.
#include <benchmark/benchmark.h>

#include <array>
#include <string>

#include "platform/os/locale_text.h"

namespace {

// Surnames as an index of employees holds them: short, mixed case, some accents,
// and pairs that share long prefixes, so the comparisons look past the first bytes.
const std::array<std::string, 8> kNames{"Andersson",
                                        "anderson",
                                        "M\xFCller",
                                        "Mueller",
                                        "M\xFCllerova",
                                        "Sch\xE4"
                                        "fer",
                                        "Schaefer-Lang",
                                        "Zimmermann"};

void CompareUnderLocale(benchmark::State& state, uint32_t locale, bool ignoreCase) {
    size_t i = 0;
    for (auto _ : state) {
        const std::string& a = kNames[i % kNames.size()];
        const std::string& b = kNames[(i + 3) % kNames.size()];
        benchmark::DoNotOptimize(os::LocaleCompareStrings(locale, a.c_str(), b.c_str(), 0, ignoreCase));
        ++i;
    }
}

void CompareLongTexts(benchmark::State& state, uint32_t locale) {
    std::string a(static_cast<size_t>(state.range(0)), 'x');
    std::string b = a;
    a.back() = 'y';
    for (auto _ : state)
        benchmark::DoNotOptimize(os::LocaleCompareStrings(locale, a.c_str(), b.c_str(), 0, false));
}

}  // namespace

BENCHMARK_CAPTURE(CompareUnderLocale, ansi_standard, 0u, false);
BENCHMARK_CAPTURE(CompareUnderLocale, ansi_standard_ignore_case, 0u, true);
// Threads share one collator per locale; the figures per thread show whether they contend.
BENCHMARK_CAPTURE(CompareUnderLocale, english_us, 0x0409u, false)->ThreadRange(1, 4);
BENCHMARK_CAPTURE(CompareUnderLocale, english_us_ignore_case, 0x0409u, true);
BENCHMARK_CAPTURE(CompareUnderLocale, german_phone_book, 0x10407u, false);
BENCHMARK_CAPTURE(CompareLongTexts, ansi_standard, 0u)->Arg(32)->Arg(255)->Arg(4000);
BENCHMARK_CAPTURE(CompareLongTexts, english_us, 0x0409u)->Arg(32)->Arg(255)->Arg(4000);
