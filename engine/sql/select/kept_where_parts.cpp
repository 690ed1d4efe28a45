/*
 * Lends a WHERE part's prepared tree again at the next execution, or prepares it afresh. Prepare
 * looks the condition up and takes one of three paths: a tree of the caller's own when nothing may
 * be lent, the kept tree with its nodes restored and its constants recomputed, or a new
 * preparation that replaces the old part. A part left without a Tree marks its condition as not to
 * be kept again; GiveUp and a preparation shaped by values both leave one.
 */
#include "engine/sql/select/kept_where_parts.h"

#include <algorithm>
#include <utility>

#include "engine/storage/filters/filter.h"

namespace zeltra {

namespace {

// Node and every node under it, each before its operands and arguments.
template <typename Node, typename Visit>
void VisitNodes(Node& node, const Visit& visit) {
    // Source lists are compared position by position, so recording and checking depend on this one
    // fixed order.
    visit(node);
    for (Node* operand : {node.Operand1, node.Operand2})
        if (operand != nullptr) VisitNodes(*operand, visit);
    for (std::size_t i = 0; i < node.ArgumentCount(); ++i)
        if (Node* argument = node.GetArgument(i)) VisitNodes(*argument, visit);
}

}  // namespace

ExpressionHolder TWherePartTree::Take() {
    if (keeper_ == nullptr) return std::move(own_);
    // Clearing keeper_ makes Lent() false, while tree_ still points at the node, which now lives
    // as long as the returned holder.
    return std::exchange(keeper_, nullptr)->GiveUp(*tree_);
}

TWherePartTree TKeptWhereParts::Prepare(TExpToken& condition, const TEvaluation& evaluation, bool keep,
                                        std::span<const std::unique_ptr<TFilter>> borrowers) {
    const auto fresh = [&](TPreparedValues* values) {
        return PrepareExpressionTree(condition, evaluation, {.NoPartialCompare = true}, values);
    };
    TPart* part = Find(condition);
    // A part whose tree was given up once (the rows' or the driver's own),
    // or whose shape followed a value, is prepared afresh at every execution
    // without its sources listed.
    const auto unlendable = [&] {
        return part->Tree == nullptr || std::ranges::any_of(borrowers, [&](const auto& filter) {
                   return filter->Tree() == part->Tree.get();
               });
    };
    if (!keep || (part != nullptr && unlendable())) return TWherePartTree(fresh(nullptr));
    if (part != nullptr && SourceUnchanged(*part, condition)) {
        // Restoring comes before rebinding: the other way round, the sizes and null flags of
        // preparation would overwrite any that rebinding had just set.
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
    // The stale part goes first, or Find would keep meeting it ahead of the new one with the same
    // condition.
    if (part != nullptr) Forget(*part);
    // As preparation finds the nodes: its folding writes values, and may write sizes, into some.
    std::vector<TSourceNode> source;
    VisitNodes(condition, [&](const TExpToken& node) { source.push_back(SourceNode(node)); });
    TPreparedValues values;
    ExpressionHolder tree = fresh(&values);
    // Added only after preparation has succeeded, so a throw there leaves no empty part that would
    // bar the condition from being kept.
    TPart& kept = parts_.emplace_back();
    kept.Condition = &condition;
    if (values.ShapedByValues) return TWherePartTree(std::move(tree));
    kept.Source = std::move(source);
    // The nodes are recorded before the tree is lent, while no filter has yet reordered or resized
    // them.
    ListPrepared(*tree, kept.Prepared);
    kept.Values = std::move(values);
    kept.Tree = std::move(tree);
    return TWherePartTree(*this, *kept.Tree);
}

ExpressionHolder TKeptWhereParts::GiveUp(const TExpToken& tree) {
    // Tree must still be held by one of the parts, as the search result is used directly. The
    // emptied part stays in the list as the mark Prepare looks for.
    TPart& part = *std::ranges::find_if(parts_, [&](const TPart& p) { return p.Tree.get() == &tree; });
    part.Source.clear();
    part.Prepared.clear();
    part.Values = {};
    return std::move(part.Tree);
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

TKeptWhereParts::TSourceNode TKeptWhereParts::SourceNode(const TExpToken& node) {
    return {.Node = &node,
            .Facts = TNodeFacts::Of(node),
            .SourceTable = node.SourceTable,
            .Query = node.Query,
            .ArgumentCount = node.ArgumentCount(),
            .PartialLength = node.PartialLength,
            .FieldNo = node.FieldNo,
            .TokenClass = node.TokenClass,
            .Opcode = node.Opcode,
            .Reserved = node.Reserved,
            .CaseInsensitive = node.CaseInsensitive};
}

// The count goes on after a mismatch and is checked at the end, which catches a condition that
// lost nodes: with 3 recorded and 2 matching now, same is still true but 2 differs from 3.
bool TKeptWhereParts::SourceUnchanged(const TPart& part, const TExpToken& condition) {
    std::size_t listed = 0;
    bool same = true;
    VisitNodes(condition, [&](const TExpToken& node) {
        same = same && listed < part.Source.size() && part.Source[listed] == SourceNode(node);
        ++listed;
    });
    return same && listed == part.Source.size();
}

void TKeptWhereParts::ListPrepared(TExpToken& tree, std::vector<TPreparedNode>& nodes) {
    VisitNodes(tree, [&](TExpToken& node) {
        nodes.push_back({.Node = &node, .Facts = TNodeFacts::Of(node), .IsNull = node.IsNull});
    });
}

void TKeptWhereParts::RestorePrepared(const std::vector<TPreparedNode>& nodes) {
    // Goes by the recorded pointers instead of walking the tree, whose links a filter may have
    // changed.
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
    // The part is told by its slot's address. Parts behind it shift forward, so neither this
    // reference nor a pointer from Find may be used afterwards.
    std::erase_if(parts_, [&](const TPart& p) { return &p == &part; });
}

}  // namespace zeltra
