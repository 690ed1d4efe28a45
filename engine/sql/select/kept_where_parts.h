#pragma once
// The prepared trees of a statement's single-table WHERE parts, kept from
// one execution to the next. Preparing a part copies it node by node and
// folds its column-free subtrees into constants; from one execution to the
// next only those constants' values change (the parameters', a custom
// function's), so a kept tree takes the new values in the order preparation
// computed them (RebindPreparedValues) and is not prepared again.
//
// A kept tree stands for a fresh preparation only while the part is what it
// was prepared from. Verification runs at every execution and may type a
// parameter anew, look a column up in a changed table definition or wrap a
// bare value: the part's nodes are compared with what they were (the same
// nodes, linked alike, with the same classes, operators, types, sizes,
// columns and tables), and any difference prepares the part afresh. A part
// whose prepared shape followed a value (a text compared for equality, a
// LIKE pattern), or whose tree went to be owned elsewhere (tested on the
// candidate rows or the driver's rows), is prepared afresh at every
// execution and never kept.
//
// A filter made over a kept tree orders its AND chains by this execution's
// estimates, writes its levels and estimates into the nodes, and its
// evaluations write their values and sizes: before the tree is lent again
// each of its nodes gets back the links, levels, estimates, types and sizes
// preparation gave it, so the next filter starts from the tree a fresh
// preparation would make and chooses its plan from this execution's values
// and the table as it is now.
//
// A lent tree stays the keeper's. The filters that borrow it are freed
// before it: every execution frees its tables' filters before the parts are
// prepared again (a part whose tree a filter still has is prepared afresh),
// and the keeper outlives the statement's tables.
#include <cstdint>
#include <memory>
#include <span>
#include <utility>
#include <vector>

#include "engine/expr/evaluate/expression_preparation.h"
#include "engine/expr/expression_tree.h"

namespace zeltra {

class TFilter;
class TKeptWhereParts;

// A part's tree for one execution: its own, or lent by the keeper.
class TWherePartTree {
public:
    explicit TWherePartTree(ExpressionHolder own) : own_(std::move(own)), tree_(own_.get()) {}
    TWherePartTree(TKeptWhereParts& keeper, TExpToken& lent) : keeper_(&keeper), tree_(&lent) {}
    TWherePartTree(TWherePartTree&& other) noexcept
        : own_(std::move(other.own_)),
          keeper_(std::exchange(other.keeper_, nullptr)),
          tree_(std::exchange(other.tree_, nullptr)) {}
    TWherePartTree& operator=(TWherePartTree&& other) noexcept {
        own_ = std::move(other.own_);
        keeper_ = std::exchange(other.keeper_, nullptr);
        tree_ = std::exchange(other.tree_, nullptr);
        return *this;
    }

    TExpToken& operator*() const { return *tree_; }
    TExpToken* operator->() const { return tree_; }
    bool Lent() const { return keeper_ != nullptr; }
    // The tree to own from now on: a lent one the keeper no longer keeps.
    ExpressionHolder Take();

private:
    ExpressionHolder own_;
    TKeptWhereParts* keeper_ = nullptr;
    TExpToken* tree_ = nullptr;
};

class TKeptWhereParts {
public:
    // Condition prepared for this execution with Evaluation's values. Keep:
    // the tree may be kept for the next execution, and a kept one lent; not
    // while one of Borrowers (the filters of the part's table) still has it.
    TWherePartTree Prepare(TExpToken& condition, const TEvaluation& evaluation, bool keep,
                           std::span<const std::unique_ptr<TFilter>> borrowers);
    // Tree, which the keeper lent, is the caller's from now on; its part is
    // prepared afresh, and not kept, at every later execution.
    ExpressionHolder GiveUp(const TExpToken& tree);

private:
    // What both preparation and a filter's work over the prepared tree read
    // or write of a node: its links, levels and estimates, type and size.
    struct TNodeFacts {
        TExpToken* Parent;
        TExpToken* Operand1;
        TExpToken* Operand2;
        int64_t EstimatedReadCost;
        int32_t EstimatedRecordCount;
        int32_t OptimizerWorkValue;
        uint32_t DataSize;
        uint8_t OptimizeLevel;
        uint8_t DataType;
        uint8_t SubType;
        uint8_t Scale;
        static TNodeFacts Of(const TExpToken& node);
        void RestoreInto(TExpToken& node) const;
        friend bool operator==(const TNodeFacts&, const TNodeFacts&) = default;
    };
    // What preparation read of a node of the part, but its value.
    struct TSourceNode {
        const TExpToken* Node;
        TNodeFacts Facts;
        const void* SourceTable;
        const void* Query;
        std::size_t ArgumentCount;
        uint32_t PartialLength;
        int16_t FieldNo;
        uint8_t TokenClass;
        uint8_t Opcode;
        uint8_t Reserved;
        bool CaseInsensitive;
        friend bool operator==(const TSourceNode&, const TSourceNode&) = default;
    };
    // What a filter and its evaluations write into a node of the prepared tree.
    struct TPreparedNode {
        TExpToken* Node;
        TNodeFacts Facts;
        bool IsNull;
    };
    struct TPart {
        const TExpToken* Condition = nullptr;
        ExpressionHolder Tree;  // none once given up
        std::vector<TSourceNode> Source;
        std::vector<TPreparedNode> Prepared;
        TPreparedValues Values;
    };

    static TSourceNode SourceNode(const TExpToken& node);
    // Condition's nodes are still those Part was prepared from.
    static bool SourceUnchanged(const TPart& part, const TExpToken& condition);
    static void ListPrepared(TExpToken& tree, std::vector<TPreparedNode>& nodes);
    static void RestorePrepared(const std::vector<TPreparedNode>& nodes);
    // The kept part of Condition, if any.
    TPart* Find(const TExpToken& condition);
    void Forget(const TPart& part);

    std::vector<TPart> parts_;
};

}  // namespace zeltra
