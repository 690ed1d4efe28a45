// Cost of reading a long string literal full of doubled quotes, as an INSERT
// of a large memo text brings; undoubling must stay linear in the literal.
#include <benchmark/benchmark.h>

#include <string>

#include "engine/expr/parse/expression_parser.h"

namespace {

void BM_LongStringWithDoubledQuotes(benchmark::State& state) {
    const std::string literal = "'" + std::string(static_cast<std::size_t>(state.range(0)) * 2, '\'') + "'";
    zeltra::TExpressionParser parser(nullptr);
    parser.SetText(literal, 1, 1);
    parser.NextToken();
    for (auto _ : state) benchmark::DoNotOptimize(parser.TokenString());
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_LongStringWithDoubledQuotes)->RangeMultiplier(4)->Range(1 << 10, 1 << 18)->Complexity();

}  // namespace
