#include "engine/sql/select/kept_where_parts.h"

#include <algorithm>
#include <utility>

#include "engine/storage/filters/filter.h"

namespace zeltra {

namespace {

// Node and every node under it, each before its operands and arguments.
template <typename Node, typename Visit>
void VisitNodes(Node& node, const Visit& visit) {
    visit(node);
    for (Node* operand : {node.Operand1, node.Operand2})
        if (operand != nullptr) VisitNodes(*operand, visit);
    for (std::size_t i = 0; i < node.ArgumentCount(); ++i)
        if (Node* argument = node.GetArgument(i)) VisitNodes(*argument, visit);
}

}  // namespace

ExpressionHolder TWherePartTree::Take() {
    if (keeper_ == nullptr) return std::move(own_);
    return std::exchange(keeper_, nullptr)->GiveUp(*tree_);
}

TWherePartTree TKeptWhereParts::Prepare(TExpToken& condition, const TEvaluation& evaluation, bool keep,
                                        std::span<const std::unique_ptr<TFilter>> borrowers) {
    const auto fresh = [&](TPreparedValues* values) {
        return PrepareExpressionTree(condition, evaluation, {.NoPartialCompare = true}, values);
    };
    TPart* part = Find(condition);
    const auto borrowed = [&] {
        return std::ranges::any_of(borrowers, [&](const auto& filter) { return filter->Tree() == part->Tree.get(); });
    };
    if (!keep || (part != nullptr && borrowed())) return TWherePartTree(fresh(nullptr));
    source_.clear();
    ListSource(condition, source_);
    if (part != nullptr && part->Source == source_) {
        RestorePrepared(part->Prepared);
        try {
            RebindPreparedValues(part->Values, evaluation);
        } catch (...) {
            // Its constants are partly this execution's: the next one prepares the part afresh.
            Forget(*part);
            throw;
        }
        return TWherePartTree(*this, *part->Tree);
    }
    if (part != nullptr) Forget(*part);
    TPreparedValues values;
    ExpressionHolder tree = fresh(&values);
    if (values.ShapedByValues) return TWherePartTree(std::move(tree));
    TPart& kept = parts_.emplace_back();
    kept.Condition = &condition;
    kept.Source = source_;
    ListPrepared(*tree, kept.Prepared);
    kept.Values = std::move(values);
    kept.Tree = std::move(tree);
    return TWherePartTree(*this, *kept.Tree);
}

ExpressionHolder TKeptWhereParts::GiveUp(const TExpToken& tree) {
    const auto part = std::ranges::find_if(parts_, [&](const TPart& p) { return p.Tree.get() == &tree; });
    ExpressionHolder given = std::move(part->Tree);
    parts_.erase(part);
    return given;
}

TKeptWhereParts::TNodeFacts TKeptWhereParts::TNodeFacts::Of(const TExpToken& node) {
    return {.Parent = node.Parent,
            .Operand1 = node.Operand1,
            .Operand2 = node.Operand2,
            .EstimatedReadCost = node.EstimatedReadCost,
            .EstimatedRecordCount = node.EstimatedRecordCount,
            .OptimizerWorkValue = node.OptimizerWorkValue,
            .DataSize = node.DataSize(),
            .OptimizeLevel = node.OptimizeLevel,
            .DataType = node.DataType,
            .SubType = node.SubType,
            .Scale = node.Scale};
}

void TKeptWhereParts::TNodeFacts::RestoreInto(TExpToken& node) const {
    node.Parent = Parent;
    node.Operand1 = Operand1;
    node.Operand2 = Operand2;
    node.EstimatedReadCost = EstimatedReadCost;
    node.EstimatedRecordCount = EstimatedRecordCount;
    node.OptimizerWorkValue = OptimizerWorkValue;
    node.SetDataSize(DataSize);
    node.OptimizeLevel = OptimizeLevel;
    node.DataType = DataType;
    node.SubType = SubType;
    node.Scale = Scale;
}

void TKeptWhereParts::ListSource(const TExpToken& tree, std::vector<TSourceNode>& nodes) {
    VisitNodes(tree, [&](const TExpToken& node) {
        nodes.push_back({.Node = &node,
                         .Facts = TNodeFacts::Of(node),
                         .SourceTable = node.SourceTable,
                         .Query = node.Query,
                         .ArgumentCount = node.ArgumentCount(),
                         .PartialLength = node.PartialLength,
                         .FieldNo = node.FieldNo,
                         .TokenClass = node.TokenClass,
                         .Opcode = node.Opcode,
                         .Reserved = node.Reserved,
                         .CaseInsensitive = node.CaseInsensitive});
    });
}

void TKeptWhereParts::ListPrepared(TExpToken& tree, std::vector<TPreparedNode>& nodes) {
    VisitNodes(tree, [&](TExpToken& node) {
        nodes.push_back({.Node = &node, .Facts = TNodeFacts::Of(node), .IsNull = node.IsNull});
    });
}

void TKeptWhereParts::RestorePrepared(const std::vector<TPreparedNode>& nodes) {
    for (const TPreparedNode& prepared : nodes) {
        prepared.Facts.RestoreInto(*prepared.Node);
        prepared.Node->IsNull = prepared.IsNull;
    }
}

TKeptWhereParts::TPart* TKeptWhereParts::Find(const TExpToken& condition) {
    const auto part = std::ranges::find(parts_, &condition, &TPart::Condition);
    return part == parts_.end() ? nullptr : &*part;
}

void TKeptWhereParts::Forget(const TPart& part) {
    std::erase_if(parts_, [&](const TPart& p) { return &p == &part; });
}

}  // namespace zeltra
