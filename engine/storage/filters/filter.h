#pragma once
// One filter of a cursor: a condition every visible record meets, given as
// an expression tree or as a function of the cursor's owner. Evaluating a
// filter fills its records bitmap, one bit per record slot.
//
// The tree's nodes carry optimisation levels (TStorageCursor::GetOptimizeLevel):
// a node of level 0 is tested record by record; any other node is answered
// from the table's indexes (key range scans, the full-text index) and bitmap
// AND, OR and NOT, reading no record but to drop deleted ones.
//
// The bitmap a node is handed says what is already known (TFilterStart):
// Candidates means its set bits are the only records that can pass (under an
// AND, or a start restricted by the caller); anything else means it
// restricts nothing. Every node leaves exactly the records it accepts: one
// of level 0, whatever its kind (a comparison, a boolean function, a bare
// boolean column), is tested record by record, for the cursor shows the
// records of the bitmaps and tests none of them again.
//
// Every index a step makes active is made inactive again on every path.
#include <array>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "engine/expr/evaluate/expression_evaluator.h"
#include "engine/expr/expression_tree.h"
#include "engine/foundation/values/records_bitmap.h"
#include "engine/storage/filters/filter_inputs.h"
#include "engine/storage/storage_cursor.h"

namespace zeltra {

// What the bitmap handed to a node holds: with Candidates its set bits; any
// other value is the opcode of the node's parent (NOT, AND, OR) or 0 at the top.
inline constexpr uint8_t kFilterCandidates = 10;

// The optimisation levels of a node answered wholly, or in part, from indexes.
inline constexpr uint8_t kFilterServed = 2;
inline constexpr uint8_t kFilterPartlyServed = 1;

// Marks the constructor of a filter that a server evaluates.
struct TServerSideFilter {};

// How a filter over a tree marks its nodes before it is first evaluated.
struct TFilterMarking {
    bool EstimateCosts = false;
    // With EstimateCosts: only the figures its AND chains are ordered and
    // narrowed by. A node no AND lies above (the whole condition, the sides
    // of a top OR) keeps the figures it had: only a plan shows them and only
    // a join order adds them up, and their counts read index pages.
    bool ChainEstimatesOnly = false;
    // The tree's levels were marked on the filter's cursor just before.
    bool LevelsMarked = false;
};

// How many trees filters have marked the levels of, and how many
// comparisons estimates have counted on an index, in this process; a caller
// sparing either shows it in these.
uint64_t FilterLevelMarkings();
uint64_t IndexCountEstimates();

// What an evaluation read of the table besides the filters before it: the
// change counts of the table's files and of its rollbacks, which move with
// every write (this process's at once, another's once a lock has read the
// headers again), and what it chose its indexes by: the stamps of the index
// descriptors and field definitions, and the number of indexes. While they
// stay, it would read the same.
struct TTableState {
    std::array<uint64_t, 4> Counters{};  // data, index, BLOB, rollbacks
    uint64_t DescriptorsStamp = 0;
    uint64_t FieldDefsStamp = 0;
    int32_t SecondaryIndexCount = 0;
    friend bool operator==(const TTableState&, const TTableState&) = default;
};

class TFilter {
public:
    // A callback filter.
    TFilter(TStorageCursor& cursor, TFilterCallback callback, bool afterPriorFilters);
    // A remote cursor's filter (a tree, or else the callback): the server
    // evaluates it, so the client neither marks nor reorders the tree; it
    // keeps the server's handle and level (SetServerHandle).
    TFilter(TStorageCursor& cursor, TServerSideFilter, TExpToken* tree, bool ownsTree,
            TFilterCallback callback, bool afterPriorFilters, std::string text = {});
    // An expression filter over a verified, prepared tree; the tree is freed
    // with the filter when owned. Its AND chains are put in evaluation order,
    // by estimated costs with EstimateCosts.
    TFilter(TStorageCursor& cursor, TExpToken& tree, bool ownsTree, bool afterPriorFilters, std::string text,
            const TFilterMarking& marking);
    TFilter(TStorageCursor& cursor, TExpToken& tree, bool ownsTree, bool afterPriorFilters,
            std::string text = {}, bool estimateCosts = false)
        : TFilter(cursor, tree, ownsTree, afterPriorFilters, std::move(text),
                  TFilterMarking{.EstimateCosts = estimateCosts}) {}
    ~TFilter();
    TFilter(const TFilter&) = delete;
    TFilter& operator=(const TFilter&) = delete;

    void Activate() {
        active_ = true;
        Touch();
    }
    void Deactivate() {
        active_ = false;
        Touch();
    }
    bool Active() const { return active_; }
    bool IsCallbackFilter() const { return static_cast<bool>(callback_); }
    // A callback filter's own test of one record, as a server asks it of its client.
    bool CallCallback(std::span<const uint8_t> record, int32_t recordNo) const {
        return callback_(record, recordNo);
    }
    bool AfterPriorFilters() const { return afterPriorFilters_; }
    bool OwnsTree() const { return ownedTree_ != nullptr; }
    uint8_t OptimizeLevel() const { return level_; }
    // The server's handle of a remote cursor's filter, and the level it reported.
    uint32_t ServerHandle() const { return serverHandle_; }
    void SetServerHandle(uint32_t handle, uint8_t level) {
        serverHandle_ = handle;
        level_ = level;
    }
    // The optimiser reordered the tree's AND chains.
    bool Rewritten() const { return rewritten_; }
    const std::string& Text() const { return text_; }
    TExpToken* Tree() const { return tree_; }
    const TRecordsBitmap& Bitmap() const { return bitmap_; }
    // For the candidates of the next Evaluate.
    TRecordsBitmap& Bitmap() { return bitmap_; }
    // Changes whenever the bitmap or the active state may have changed, to a
    // value no filter of the process had before.
    uint64_t Stamp() const { return stamp_; }
    // The evaluations made so far (a kept one taken counts as none): a join
    // that binds the filter for each outer row shows by them what it read.
    int64_t EvaluationCount() const { return evaluationCount_; }

    // Fills the bitmap; with kFilterCandidates only the records set in it on
    // entry are candidates. Inputs describes the filters before it.
    void Evaluate(uint8_t options, const TFilterInputs& inputs = {});
    // A filter that starts from the records the filters before it let
    // through, when they let none: it lets none through either, whatever its values.
    void EvaluateWithoutCandidates(const TFilterInputs& inputs);
    // Tests one record: its bit follows the result.
    bool TestRecord(int32_t recordNo, std::span<const uint8_t> record);
    bool RetestRecord(int32_t recordNo, std::span<const uint8_t> record) {
        return TestRecord(recordNo, record);
    }
    void ClearRecord(int32_t recordNo) {
        bitmap_.Exclude(recordNo);
        Touch();
    }
    // Every constant folded from a join expression is folded again against Record.
    void BindJoinValues(const TEvaluation& evaluation);
    // When Constant is the filter's only constant folded from a join
    // expression (nullptr otherwise): the outer row's value of it, folded but
    // not bound, so that a binder finding the records by itself binds it only
    // when it needs the constant. Valid until the next fold.
    const TExpToken* FoldLoneJoinValue(const TExpToken& constant, const TEvaluation& evaluation);
    // Binds the value FoldLoneJoinValue gave.
    void BindLoneJoinValue(const TExpToken& value);
    // Evaluating the filter again on the same records of the table would let
    // through no other record: since the last evaluation neither its inputs
    // nor a bound value changed, or that evaluation had no candidates (the
    // filters before it still let none through, whatever the values).
    bool EvaluationCurrent(const TFilterInputs& inputs) const {
        return inputs == inputs_ && (valuesEvaluated_ || noCandidates_);
    }
    // A join meets the values of a small table's keys again and again: the
    // evaluations of the last few values bound are kept with the inputs and
    // the table's state they were made under, when the indexes answered them
    // wholly (a record tested one by one may read more than the table). True
    // when the values bound now had one under these, which then stands as
    // this evaluation.
    bool TakeKeptEvaluation(const TFilterInputs& inputs, const TTableState& table);
    // Keeps the evaluation just made for the values bound now.
    void KeepEvaluation(const TTableState& table);
    // The binder finds the records of the values it binds by itself: no
    // evaluation is kept, and the values' bytes are not gathered for one.
    void KeepNoEvaluations() {
        keeping_ = false;
        std::vector<TKeptEvaluation>().swap(kept_);
    }
    // The next evaluation is a join's, under Table's state: a tree of one
    // comparison of a column is answered by the index found for it while the
    // index descriptors and field definitions stay, without looking again.
    void PlanJoinEvaluation(const TTableState& table);

private:
    // The optimisation level of every node, with EstimateCosts also its
    // estimate and cost (only those Marking asks for).
    void MarkLevels(const TFilterMarking& marking);
    // The estimates of the AND chains of Node and of the nodes below it
    // through NOT and OR, none of those nodes' own.
    void EstimateChains(TExpToken& node);
    // Lists the constants folded from a join expression.
    void FindBoundConstants();
    // Recursive over NOT, AND and OR, as deep as the tree is tall.
    void EvaluateNode(TRecordsBitmap& bitmap, TExpToken& node, uint8_t options);
    // Out of line: the key buffers of a range scan, kilobytes each, must not
    // weigh on every level of EvaluateNode's recursion.
    [[gnu::noinline]] void EvaluateComparison(TRecordsBitmap& bitmap, TExpToken& node, uint8_t options);
    [[gnu::noinline]] void EvaluateList(TRecordsBitmap& bitmap, TExpToken& node);
    // The column's index is active.
    void EvaluateIndexRange(TRecordsBitmap& bitmap, uint8_t op, uint32_t partialLength,
                            const TExpToken* constant);
    void EvaluateBetweenRange(TRecordsBitmap& bitmap, uint8_t op, const TExpToken* high,
                              const TExpToken* low);
    // False when the search cannot be answered from the index: the node is then tested record by record.
    bool EvaluateTextSearch(TRecordsBitmap& bitmap, const TExpToken& comparison);
    // Node nullptr: the callback.
    void FilterRecords(TRecordsBitmap& bitmap, TExpToken* node, uint8_t options);
    void RemoveDeletedRecords(TRecordsBitmap& bitmap);
    // A new stamp.
    void Touch() { stamp_ = NewStamp(); }
    void Evaluated(const TFilterInputs& inputs, bool noCandidates);
    void BindJoinValue(TExpToken& constant, const TExpToken& value);
    // Appends a bound constant's value to the key of the values bound.
    void AppendBoundValue(const TExpToken& constant);
    uint64_t BoundKeyHash() const;
    // The outer row's value of a constant folded from a join expression, of the constant's type.
    const TExpToken& FoldedValue(const TExpToken& constant, const TEvaluation& evaluation);
    static uint64_t NewStamp();
    // Runs Step with the column's index active, the previous index restored on every path.
    template <typename Step>
    void WithIndexFor(const TExpToken& column, bool caseInsensitive, Step&& step);
    template <typename Step>
    void WithIndex(uint8_t indexNo, Step&& step);
    // The index that answers the tree when it is one comparison of a column
    // with a value, as EvaluateNode answers it; kPhysicalOrder for any other tree.
    uint8_t LoneComparisonIndex() const;
    // The first and last key of the run of keys one comparison with the value's key keeps; true when
    // the comparison is strict, the value's own keys still to be taken out of the run.
    bool ComparisonRange(uint8_t op, const uint8_t* valueKey, bool keepNulls, bool valueIsNull,
                         uint32_t partialLength, uint8_t* low, uint8_t* high) const;
    // Scans the key range of one comparison with the value's key already built into Low.
    void ScanComparison(TRecordsBitmap& bitmap, uint8_t op, const uint8_t* valueKey, bool keepNulls,
                        bool valueIsNull, uint32_t partialLength);
    // The keys below one value or above another, NULL keys among them.
    void ScanOutside(TRecordsBitmap& bitmap, const uint8_t* belowKey, bool belowNull, const uint8_t* aboveKey,
                     bool aboveNull);

    TStorageCursor& cursor_;
    ExpressionHolder ownedTree_;
    TExpToken* tree_ = nullptr;
    std::string text_;
    TFilterCallback callback_;
    TRecordsBitmap bitmap_;
    bool active_ = false;
    uint8_t level_ = 0;
    bool rewritten_ = false;
    bool afterPriorFilters_ = false;
    uint32_t serverHandle_ = 0;
    uint64_t stamp_ = NewStamp();
    int64_t evaluationCount_ = 0;
    // Of the last evaluation that ended: what it read, and whether the bound
    // values are still the ones it used and its candidates were none.
    TFilterInputs inputs_;
    bool valuesEvaluated_ = false;
    bool noCandidates_ = false;
    // The constants folded from a join expression, in the tree's order: the
    // tree keeps its shape while the filter lives.
    std::vector<TExpToken*> boundConstants_;
    // An outer row's value folded before it replaces the bound one, so that
    // an unchanged value leaves the last evaluation standing.
    TExpToken boundValue_;
    // The bound values as bytes, in the tree's order, as the last bind left them.
    std::vector<uint8_t> boundKey_;
    struct TKeptEvaluation {
        uint64_t Hash = 0;
        std::vector<uint8_t> BoundKey;
        TRecordsBitmap Bitmap;
    };
    // Valid for the inputs and counts they were all made under.
    std::vector<TKeptEvaluation> kept_;
    std::size_t nextKept_ = 0;  // the one a new evaluation replaces when all are taken
    std::size_t keptSinceTaken_ = 0;
    bool keeping_ = true;
    TFilterInputs keptInputs_;
    TTableState keptTable_{};
    // The index of a lone comparison as found under a table state's index
    // descriptors, field definitions and number of indexes.
    struct TJoinPlan {
        bool Made = false;
        uint64_t DescriptorsStamp = 0;
        uint64_t FieldDefsStamp = 0;
        int32_t SecondaryIndexCount = 0;
        uint8_t IndexNo = kPhysicalOrder;
    };
    TJoinPlan joinPlan_;
    // For the next evaluation only: a join's, under the state the plan was checked against.
    bool joinPlanned_ = false;
};

}  // namespace zeltra
