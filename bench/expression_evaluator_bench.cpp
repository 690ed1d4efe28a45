// Time of evaluating a typical filter for one record: three comparisons under
// AND and OR and one LIKE, over records of four columns, as a filter tests
// every record of a table. Each iteration is one record, so the time per
// iteration is the time per record.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/expr/evaluate/expression_evaluator.h"
#include "engine/expr/parse/expression_parser.h"
#include "engine/expr/evaluate/expression_preparation.h"
#include "engine/foundation/core/error_codes.h"
#include "engine/foundation/values/field_type_codes.h"
#include "platform/rtl/short_string.h"

namespace {

namespace ft = zeltra::fieldtype;

struct Row {
    int32_t qty;
    double price;
    int32_t region;
    std::string name;
};

std::vector<Row> Rows() {
    static const char* const kNames[] = {"Smith", "Jones", "Miller", "Schmitt", "Brown", "Kowalski"};
    std::vector<Row> rows;
    for (int i = 0; i < 1024; ++i)
        rows.push_back(
            {i % 37, (i * 7919) % 250 + 0.25, i % 5, std::string(kNames[i % 6]) + std::to_string(i)});
    return rows;
}

// Columns carry their field number, so the fetcher picks the value without comparing names.
void FetchColumn(zeltra::TExpressionContext*, const uint8_t* record, zeltra::TExpToken& column) {
    const Row& row = *reinterpret_cast<const Row*>(record);
    switch (column.FieldNo) {
        case 1:
            return std::memcpy(column.Value(), &row.qty, sizeof row.qty), void();
        case 2:
            return std::memcpy(column.Value(), &row.price, sizeof row.price), void();
        case 3:
            return std::memcpy(column.Value(), &row.region, sizeof row.region), void();
        default:
            column.SetDataSize(static_cast<uint32_t>(row.name.size() + 1));
            std::memcpy(column.Value(), row.name.c_str(), row.name.size() + 1);
    }
}

// The types the verifier gives the filter's nodes: the columns their own, every operator boolean.
void Type(zeltra::TExpToken* node) {
    if (node == nullptr) return;
    Type(node->Operand1);
    Type(node->Operand2);
    for (std::size_t i = 0; i < node->ArgumentCount(); ++i) Type(node->GetArgument(i));
    if (node->TokenClass == zeltra::tokenclass::Constant) return;
    if (node->TokenClass != zeltra::tokenclass::Column) {
        node->DataType = ft::Boolean;
        node->SetDataSize(2);
        return;
    }
    struct Column {
        const char* name;
        uint8_t type;
        uint32_t size;
    };
    static const Column kColumns[] = {{"Qty", ft::Integer, 4},
                                      {"Price", ft::Float, 8},
                                      {"Region", ft::Integer, 4},
                                      {"Name", ft::String, 41}};
    for (int16_t i = 0; i < 4; ++i) {
        if (std::string_view(node->ColumnName) != kColumns[i].name) continue;
        node->FieldNo = static_cast<int16_t>(i + 1);
        node->DataType = kColumns[i].type;
        node->SetDataSize(kColumns[i].size);
    }
}

void BM_EvaluateTypicalFilter(benchmark::State& state) {
    const bool prepared = state.range(0) != 0;
    zeltra::TExpressionParser parser(nullptr);
    parser.ErrorCode = zeltra::ZELTRA_INVALIDFILTER;
    parser.ContextPhrase = "filter expression";
    parser.SetText("(Qty > 10 AND Price < 100.5) OR (Region = 3 AND Name LIKE '%mit%')", 1, 1);
    parser.NextToken();
    zeltra::ExpressionHolder tree = parser.ParseExpression(zeltra::parseoption::Predicates);
    Type(tree.get());
    const std::vector<Row> rows = Rows();
    zeltra::TEvaluation evaluation{.FetchColumn = &FetchColumn};
    zeltra::ExpressionHolder evaluated =
        prepared ? zeltra::PrepareExpressionTree(*tree, evaluation, {}) : std::move(tree);
    std::size_t next = 0, matches = 0;
    for (auto _ : state) {
        evaluation.Record = reinterpret_cast<const uint8_t*>(&rows[next]);
        next = (next + 1) % rows.size();
        zeltra::EvaluateExpression(*evaluated, evaluation);
        matches += evaluated->Value()[0];
    }
    benchmark::DoNotOptimize(matches);
    state.SetItemsProcessed(state.iterations());
    state.SetLabel(prepared ? "prepared" : "as verified");
}
BENCHMARK(BM_EvaluateTypicalFilter)->Arg(0)->Arg(1);

}  // namespace
