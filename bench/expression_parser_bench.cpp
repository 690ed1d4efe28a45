// Time and heap of parsing long value lists, as a filter or statement built
// from many values brings: memory must follow what the text holds, not cost
// a kilobyte per node.
#include <benchmark/benchmark.h>

#include <string>

#include "engine/expr/parse/expression_parser.h"
#include "engine/foundation/core/error_codes.h"
#include "support/heap_usage.h"

namespace {

// "x IN (1,1,...,1)" of about Bytes bytes.
void BM_ParseLongInList(benchmark::State& state) {
    std::string text = "x IN (1";
    while (text.size() + 3 < static_cast<std::size_t>(state.range(0))) text += ",1";
    text += ")";
    zeltra::TExpressionParser parser(nullptr);
    parser.ErrorCode = zeltra::ZELTRA_INVALIDFILTER;
    parser.ContextPhrase = "filter expression";
    std::size_t peak = 0;
    for (auto _ : state) {
        const std::size_t before = bench::LiveHeapBytes();
        bench::ResetHeapPeak();
        parser.SetText(text, 1, 1);
        parser.NextToken();
        zeltra::ExpressionHolder tree = parser.ParseExpression(zeltra::parseoption::Predicates);
        peak = bench::PeakHeapBytes() - before;
        benchmark::DoNotOptimize(tree.get());
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
    state.counters["peak MB"] = static_cast<double>(peak) / (1 << 20);
    state.counters["heap/text byte"] = static_cast<double>(peak) / static_cast<double>(text.size());
}
BENCHMARK(BM_ParseLongInList)->Arg(40'000)->Arg(400'000)->Unit(benchmark::kMillisecond);

}  // namespace
