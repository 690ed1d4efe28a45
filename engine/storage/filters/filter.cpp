#include "engine/storage/filters/filter.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <utility>

#include "engine/expr/evaluate/expression_evaluator.h"
#include "engine/expr/evaluate/expression_preparation.h"
#include "engine/expr/evaluate/function_evaluation.h"
#include "engine/expr/evaluate/operand_values.h"
#include "engine/expr/expression_inspection.h"
#include "engine/foundation/core/change_stamp.h"
#include "engine/foundation/values/field_type_codes.h"
#include "engine/foundation/values/word_hash.h"
#include "engine/storage/storage_cursor.h"

namespace zeltra {
namespace {

std::atomic<uint64_t> levelMarkings{0};

bool IsComparison(uint8_t op) {
    return op >= opcode::Equal && op <= opcode::LessOrEqual;
}

bool IsStrict(uint8_t op) {
    return op == opcode::Greater || op == opcode::Less;
}

}  // namespace

TFilter::TFilter(TStorageCursor& cursor, TFilterCallback callback, bool afterPriorFilters)
    : cursor_(cursor), callback_(std::move(callback)), afterPriorFilters_(afterPriorFilters) {}

TFilter::TFilter(TStorageCursor& cursor, TExpToken& tree, bool ownsTree, bool afterPriorFilters,
                 std::string text, const TFilterMarking& marking)
    : cursor_(cursor), tree_(&tree), text_(std::move(text)), afterPriorFilters_(afterPriorFilters) {
    if (ownsTree) ownedTree_.reset(&tree);
    MarkLevels(marking);
    rewritten_ = TStorageCursor::ReorderAndConditions(tree, marking.EstimateCosts);
    // Reordering moved nodes: their levels are marked again.
    if (rewritten_)
        MarkLevels(
            {.EstimateCosts = marking.EstimateCosts, .ChainEstimatesOnly = marking.ChainEstimatesOnly});
    FindBoundConstants();
}

TFilter::TFilter(TStorageCursor& cursor, TServerSideFilter, TExpToken* tree, bool ownsTree,
                 TFilterCallback callback, bool afterPriorFilters, std::string text)
    : cursor_(cursor),
      tree_(tree),
      text_(std::move(text)),
      callback_(tree == nullptr ? std::move(callback) : TFilterCallback()),
      afterPriorFilters_(afterPriorFilters) {
    if (ownsTree) ownedTree_.reset(tree);
    FindBoundConstants();
}

void TFilter::FindBoundConstants() {
    auto find = [&](auto& self, TExpToken* node) -> void {
        if (node == nullptr) return;
        if (node->TokenClass == tokenclass::Constant && node->FoldedFrom != nullptr) {
            boundConstants_.push_back(node);
            return;
        }
        self(self, node->Operand1);
        self(self, node->Operand2);
        for (std::size_t n = 0; n < node->ArgumentCount(); ++n) self(self, node->GetArgument(n));
    };
    find(find, tree_);
}

void TFilter::MarkLevels(const TFilterMarking& marking) {
    if (!marking.LevelsMarked) {
        levelMarkings.fetch_add(1, std::memory_order_relaxed);
        cursor_.GetOptimizeLevel(*tree_);
    }
    if (marking.EstimateCosts && marking.ChainEstimatesOnly)
        EstimateChains(*tree_);
    else if (marking.EstimateCosts)
        cursor_.EstimateFilterCosts(*tree_);
    level_ = tree_->OptimizeLevel;
}

// An AND's estimates may lower its own level and a side's, which the nodes
// above read; a NOT's or an OR's own figures lower no level and are read by
// no AND unless one lies above it. A chain of ORs is followed down its first
// operands without recursion.
void TFilter::EstimateChains(TExpToken& top) {
    for (TExpToken* node = &top; node != nullptr;) {
        if (node->TokenClass == tokenclass::Binary && node->Opcode == opcode::And)
            return cursor_.EstimateFilterCosts(*node);
        if (node->TokenClass == tokenclass::Binary && node->Opcode == opcode::Or) {
            EstimateChains(*node->Operand2);
            node = node->Operand1;
        } else {
            node = node->TokenClass == tokenclass::Unary ? node->Operand1 : nullptr;
        }
    }
}

uint64_t FilterLevelMarkings() {
    return levelMarkings.load(std::memory_order_relaxed);
}

TFilter::~TFilter() = default;

uint64_t TFilter::NewStamp() {
    return NewChangeStamp();
}

void TFilter::Evaluate(uint8_t options, const TFilterInputs& inputs) {
    const bool planned = std::exchange(joinPlanned_, false);
    ++evaluationCount_;
    Touch();
    // Until it ends, the bitmap holds nothing to keep.
    valuesEvaluated_ = false;
    noCandidates_ = false;
    bitmap_.SetSize(cursor_.GetRecordSlotCount());
    if (planned && joinPlan_.IndexNo != kPhysicalOrder && options != kFilterCandidates) {
        // The comparison's range scan writes every record of the bitmap.
        if (bitmap_.Size() > 0)
            WithIndex(joinPlan_.IndexNo,
                      [&] { EvaluateIndexRange(bitmap_, tree_->Opcode, 0, tree_->Operand2); });
    } else {
        if (options != kFilterCandidates) bitmap_.SetAll();
        if (tree_ == nullptr)
            FilterRecords(bitmap_, nullptr, options);
        else
            EvaluateNode(bitmap_, *tree_, options);
    }
    Evaluated(inputs, false);
}

void TFilter::PlanJoinEvaluation(const TTableState& table) {
    const bool current = joinPlan_.Made && joinPlan_.DescriptorsStamp == table.DescriptorsStamp &&
                         joinPlan_.FieldDefsStamp == table.FieldDefsStamp &&
                         joinPlan_.SecondaryIndexCount == table.SecondaryIndexCount;
    if (!current)
        joinPlan_ = {.Made = true,
                     .DescriptorsStamp = table.DescriptorsStamp,
                     .FieldDefsStamp = table.FieldDefsStamp,
                     .SecondaryIndexCount = table.SecondaryIndexCount,
                     .IndexNo = LoneComparisonIndex()};
    joinPlanned_ = true;
}

uint8_t TFilter::LoneComparisonIndex() const {
    // As EvaluateNode and EvaluateComparison go for such a tree, but for a
    // prefix comparison, which a locale may have confirmed record by record.
    if (tree_ == nullptr || tree_->OptimizeLevel == 0 || !ExpressionHasColumn(tree_) ||
        TStorageCursor::IsTextSearchComparison(*tree_))
        return kPhysicalOrder;
    const TExpToken& node = *tree_;
    const bool comparison = (node.TokenClass == tokenclass::Binary && IsComparison(node.Opcode)) ||
                            (node.TokenClass == tokenclass::Compare && node.PartialLength == 0);
    if (!comparison) return kPhysicalOrder;
    const TExpToken* column = TStorageCursor::ComparedColumn(node.Operand1, node.CaseInsensitive);
    return column != nullptr ? cursor_.FindIndexForField(column->FieldNo, node.CaseInsensitive, false)
                             : kPhysicalOrder;
}

void TFilter::EvaluateWithoutCandidates(const TFilterInputs& inputs) {
    joinPlanned_ = false;
    ++evaluationCount_;
    Touch();
    bitmap_.SetSize(cursor_.GetRecordSlotCount());
    bitmap_.ClearAll();
    Evaluated(inputs, true);
}

void TFilter::Evaluated(const TFilterInputs& inputs, bool noCandidates) {
    inputs_ = inputs;
    valuesEvaluated_ = true;
    noCandidates_ = noCandidates;
}

bool TFilter::TestRecord(int32_t recordNo, std::span<const uint8_t> record) {
    Touch();
    bitmap_.SetSize(cursor_.GetRecordSlotCount());
    bitmap_.Include(recordNo);
    return cursor_.TestRecordForFilter(record, recordNo, callback_, tree_, bitmap_);
}

const TExpToken& TFilter::FoldedValue(const TExpToken& constant, const TEvaluation& evaluation) {
    TExpToken& from = *constant.FoldedFrom;
    // An outer column of the constant's type, or a text, is folded as it is
    // read: it is compared straight away, not copied first.
    if (from.TokenClass == tokenclass::Column) {
        EvaluateExpression(from, evaluation);
        if (from.DataType == fieldtype::String || from.DataType == constant.DataType) return from;
    }
    FoldConstantInto(boundValue_, constant, from, evaluation);
    return boundValue_;
}

void TFilter::BindJoinValues(const TEvaluation& evaluation) {
    boundKey_.clear();
    for (TExpToken* node : boundConstants_) BindJoinValue(*node, FoldedValue(*node, evaluation));
}

const TExpToken* TFilter::FoldLoneJoinValue(const TExpToken& constant, const TEvaluation& evaluation) {
    if (boundConstants_.size() != 1 || boundConstants_.front() != &constant) return nullptr;
    return &FoldedValue(constant, evaluation);
}

void TFilter::BindLoneJoinValue(const TExpToken& value) {
    boundKey_.clear();
    BindJoinValue(*boundConstants_.front(), value);
}

void TFilter::BindJoinValue(TExpToken& constant, const TExpToken& value) {
    if (!constant.HoldsValueOf(value)) {
        constant.AssignValue(value);
        valuesEvaluated_ = false;
    }
    // Only kept evaluations are looked up by the values' bytes.
    if (keeping_) AppendBoundValue(constant);
}

void TFilter::AppendBoundValue(const TExpToken& constant) {
    // Everything a bound value compares by, its length too: the keys of two
    // lists of values are equal only when each value is.
    const std::span<const uint8_t> bytes = constant.ValueBytes();
    const auto length = static_cast<uint32_t>(bytes.size());
    const uint8_t facts[] = {constant.DataType,
                             constant.SubType,
                             constant.Scale,
                             static_cast<uint8_t>(constant.IsNull),
                             static_cast<uint8_t>(constant.RangeClamped),
                             static_cast<uint8_t>(length),
                             static_cast<uint8_t>(length >> 8),
                             static_cast<uint8_t>(length >> 16),
                             static_cast<uint8_t>(length >> 24)};
    boundKey_.insert(boundKey_.end(), std::begin(facts), std::end(facts));
    boundKey_.insert(boundKey_.end(), bytes.begin(), bytes.end());
}

uint64_t TFilter::BoundKeyHash() const {
    // The kept evaluations are told apart by it before their keys are compared.
    return HashByWords(boundKey_, 0);
}

bool TFilter::TakeKeptEvaluation(const TFilterInputs& inputs, const TTableState& table) {
    if (kept_.empty() || inputs != keptInputs_ || table != keptTable_) return false;
    const uint64_t hash = BoundKeyHash();
    const auto found = std::ranges::find_if(
        kept_, [&](const TKeptEvaluation& kept) { return kept.Hash == hash && kept.BoundKey == boundKey_; });
    if (found == kept_.end()) return false;
    keptSinceTaken_ = 0;
    Touch();
    bitmap_.Assign(found->Bitmap);
    Evaluated(inputs, false);
    return true;
}

void TFilter::KeepEvaluation(const TTableState& table) {
    // Only a few sparse bitmaps: the keys of a small table, or values that
    // match little of a large one, are what a join meets again. A filter
    // whose values do not come back soon (the keys of a large table) stops
    // keeping any: each would cost a copy and be searched in vain.
    constexpr std::size_t kMaxKept = 32;
    constexpr std::size_t kMaxKeptInVain = 2 * kMaxKept;
    constexpr int32_t kMaxKeptWords = 2 * TRecordsBitmap::kWordsPerBlock;
    if (!keeping_ || level_ != kFilterServed || !valuesEvaluated_ || noCandidates_ ||
        bitmap_.MixedWordCount() > kMaxKeptWords)
        return;
    if (++keptSinceTaken_ > kMaxKeptInVain) {
        keeping_ = false;
        std::vector<TKeptEvaluation>().swap(kept_);
        return;
    }
    if (inputs_ != keptInputs_ || table != keptTable_) {
        kept_.clear();
        nextKept_ = 0;
        keptInputs_ = inputs_;
        keptTable_ = table;
    }
    TKeptEvaluation* kept = nullptr;
    if (kept_.size() < kMaxKept) {
        kept = &kept_.emplace_back();
    } else {
        kept = &kept_[nextKept_];
        nextKept_ = (nextKept_ + 1) % kMaxKept;
    }
    kept->Hash = BoundKeyHash();
    kept->BoundKey = boundKey_;
    kept->Bitmap.Assign(bitmap_);
}

void TFilter::EvaluateNode(TRecordsBitmap& bitmap, TExpToken& node, uint8_t options) {
    if (bitmap.Size() == 0) return;
    if (!ExpressionHasColumn(&node)) {
        EvaluateExpression(node, cursor_.FilterEvaluation(nullptr));
        if (!IsTrue(node)) {
            bitmap.ClearAll();
        } else if (options != kFilterCandidates) {
            bitmap.SetAll();
            RemoveDeletedRecords(bitmap);
        }
        return;
    }
    // Whatever no index answers is tested record by record, whatever its
    // kind: a node left out would pass records its condition rejects.
    if (node.OptimizeLevel == 0) return FilterRecords(bitmap, &node, options);
    switch (node.TokenClass) {
        case tokenclass::Unary: {
            if (node.Opcode != opcode::Not && node.Opcode != opcode::Negate &&
                node.Opcode != opcode::UnaryPlus)
                return;
            TRecordsBitmap copy;
            copy.Assign(bitmap);
            EvaluateNode(copy, *node.Operand1, node.Opcode);
            bitmap.Assign(copy);
            if (node.Opcode == opcode::Not) {
                bitmap.Invert();
                RemoveDeletedRecords(bitmap);
            }
            return;
        }
        case tokenclass::Binary:
            // A side's bitmap becomes the node's by moving, not by copying:
            // over a large table each copy costs as much as the side's walk.
            if (node.Opcode == opcode::And) {
                TRecordsBitmap first;
                first.Assign(bitmap);
                EvaluateNode(first, *node.Operand1, kFilterCandidates);
                first.AndWith(bitmap);
                // No record left for the second side to keep: its index range is not walked.
                int32_t kept = 0;
                if (!first.FindNext(kept, 1)) {
                    bitmap = std::move(first);
                    return;
                }
                TRecordsBitmap second;
                second.Assign(first);
                EvaluateNode(second, *node.Operand2, kFilterCandidates);
                second.AndWith(first);
                bitmap = std::move(second);
                return;
            }
            if (node.Opcode == opcode::Or) {
                // The second side starts from every record, so the first narrows the candidates in place.
                EvaluateNode(bitmap, *node.Operand1, opcode::Or);
                TRecordsBitmap second;
                second.SetSize(bitmap.Size());
                second.SetAll();
                EvaluateNode(second, *node.Operand2, opcode::Or);
                bitmap.OrWith(second);
                return;
            }
            if (IsComparison(node.Opcode)) EvaluateComparison(bitmap, node, options);
            return;
        case tokenclass::Compare:
            EvaluateComparison(bitmap, node, options);
            return;
        case tokenclass::Extended:
            if (node.Opcode == opcode::Like || node.Opcode == opcode::NotLike)
                return FilterRecords(bitmap, &node, options);
            EvaluateList(bitmap, node);
            return;
        default:
            return;
    }
}

void TFilter::EvaluateComparison(TRecordsBitmap& bitmap, TExpToken& node, uint8_t options) {
    if (node.TokenClass == tokenclass::Binary && node.Operand1->Opcode == opcode::TextSearch &&
        node.Operand1->TokenClass == tokenclass::Function) {
        if (!EvaluateTextSearch(bitmap, node)) FilterRecords(bitmap, &node, options);
        return;
    }
    bool caseInsensitive = node.CaseInsensitive;
    const TExpToken& column = *TStorageCursor::ComparedColumn(node.Operand1, caseInsensitive);
    const uint32_t partialLength = node.TokenClass == tokenclass::Compare ? node.PartialLength : 0;
    WithIndexFor(column, caseInsensitive,
                 [&] { EvaluateIndexRange(bitmap, node.Opcode, partialLength, node.Operand2); });
    // A prefix range in a locale's order holds the keys equal at the
    // locale's first levels, whatever their case or accents: its records are
    // candidates, and each is confirmed.
    if (TStorageCursor::IsLocalePrefixComparison(cursor_.GetLocaleID(), node))
        FilterRecords(bitmap, &node, kFilterCandidates);
}

void TFilter::EvaluateList(TRecordsBitmap& bitmap, TExpToken& node) {
    bool caseInsensitive = node.CaseInsensitive;
    const TExpToken& column = *TStorageCursor::ComparedColumn(node.GetArgument(0), caseInsensitive);
    WithIndexFor(column, caseInsensitive, [&] {
        if (node.Opcode == opcode::Between || node.Opcode == opcode::NotBetween) {
            EvaluateBetweenRange(bitmap, node.Opcode, node.GetArgument(2), node.GetArgument(1));
            return;
        }
        const bool in = node.Opcode == opcode::InList;
        TRecordsBitmap result;
        for (std::size_t n = 1; n < node.ArgumentCount(); ++n) {
            TRecordsBitmap work;
            work.Assign(bitmap);
            EvaluateIndexRange(work, in ? opcode::Equal : opcode::NotEqual, 0, node.GetArgument(n));
            if (n == 1)
                result.Assign(work);
            else if (in)
                result.OrWith(work);
            else
                result.AndWith(work);
        }
        if (node.ArgumentCount() > 1) bitmap.Assign(result);
    });
}

template <typename Step>
void TFilter::WithIndexFor(const TExpToken& column, bool caseInsensitive, Step&& step) {
    WithIndex(cursor_.FindIndexForField(column.FieldNo, caseInsensitive, false), step);
}

template <typename Step>
void TFilter::WithIndex(uint8_t indexNo, Step&& step) {
    TStorageCursor::TKeyLayoutScope scope(cursor_, indexNo);
    step();
}

void TFilter::EvaluateIndexRange(TRecordsBitmap& bitmap, uint8_t op, uint32_t partialLength,
                                 const TExpToken* constant) {
    // Every key here is written over its whole length before it is read, and
    // no byte past it is read: a join binds and scans these for each outer row.
    TKeyBuffer valueKey;
    const bool isNull = cursor_.BuildConstantKey(constant, valueKey.data());
    const uint8_t fieldType = cursor_.KeyLayout().Fields[0].FieldType;
    const bool isString = fieldType == fieldtype::String;
    if (isNull && ((!isString && IsStrict(op)) || (isString && op == opcode::Less))) {
        bitmap.ClearAll();
        return;
    }
    if (op != opcode::NotEqual || isNull) {
        ScanComparison(bitmap, op, valueKey.data(), false, isNull, partialLength);
        return;
    }
    if (partialLength > 0) {
        ScanComparison(bitmap, opcode::Equal, valueKey.data(), false, false, partialLength);
        bitmap.Invert();
        RemoveDeletedRecords(bitmap);
        return;
    }
    ScanOutside(bitmap, valueKey.data(), false, valueKey.data(), false);
}

void TFilter::ScanOutside(TRecordsBitmap& bitmap, const uint8_t* belowKey, bool belowNull,
                          const uint8_t* aboveKey, bool aboveNull) {
    TRecordsBitmap above;
    above.SetSize(bitmap.Size());
    ScanComparison(bitmap, opcode::Less, belowKey, true, belowNull, 0);
    ScanComparison(above, opcode::Greater, aboveKey, true, aboveNull, 0);
    bitmap.OrWith(above);
}

bool TFilter::ComparisonRange(uint8_t op, const uint8_t* valueKey, bool keepNulls, bool valueIsNull,
                              uint32_t partialLength, uint8_t* low, uint8_t* high) const {
    const TKeyField& field = cursor_.KeyLayout().Fields[0];
    std::copy_n(valueKey, cursor_.GetKeyLength(), low);
    return cursor_.BuildRangeKeys(op, field.FieldType, keepNulls, valueIsNull, high, low,
                                  static_cast<int32_t>(partialLength), field.KeySize);
}

void TFilter::ScanComparison(TRecordsBitmap& bitmap, uint8_t op, const uint8_t* valueKey, bool keepNulls,
                             bool valueIsNull, uint32_t partialLength) {
    TKeyBuffer low;
    TKeyBuffer high;
    const bool strict =
        ComparisonRange(op, valueKey, keepNulls, valueIsNull, partialLength, low.data(), high.data());
    cursor_.ScanKeyRange(low.data(), high.data(), bitmap);
    if (!strict) return;
    TRecordsBitmap equal;
    equal.SetSize(bitmap.Size());
    ScanComparison(equal, opcode::Equal, valueKey, keepNulls, valueIsNull, partialLength);
    equal.Invert();
    bitmap.AndWith(equal);
}

void TFilter::EvaluateBetweenRange(TRecordsBitmap& bitmap, uint8_t op, const TExpToken* high,
                                   const TExpToken* low) {
    // Each key buffer holds the longest key any index may have; every builder
    // below writes all of the active index's key length, and no byte past it is read.
    TKeyBuffer lowKey;
    TKeyBuffer highKey;
    const bool lowNull = cursor_.BuildConstantKey(low, lowKey.data());
    const bool highNull = cursor_.BuildConstantKey(high, highKey.data());
    if (cursor_.KeyLayout().Fields[0].FieldType != fieldtype::String && lowNull != highNull) {
        bitmap.ClearAll();
        return;
    }
    if (op == opcode::Between) {
        // Each bound is one run of the index's keys, and a record has one key:
        // the records of both runs are those of the run where they overlap. Two
        // scans, each to an end of the index, would read the whole index.
        TKeyBuffer fromLow;
        TKeyBuffer toLow;
        TKeyBuffer fromHigh;
        TKeyBuffer toHigh;
        ComparisonRange(opcode::GreaterOrEqual, lowKey.data(), false, lowNull, 0, fromLow.data(),
                        toLow.data());
        ComparisonRange(opcode::LessOrEqual, highKey.data(), false, highNull, 0, fromHigh.data(),
                        toHigh.data());
        const int32_t length = cursor_.GetKeyLength();
        const uint8_t* from = cursor_.CompareKeys(fromLow.data(), fromHigh.data(), length) >= 0
                                  ? fromLow.data()
                                  : fromHigh.data();
        const uint8_t* to =
            cursor_.CompareKeys(toLow.data(), toHigh.data(), length) <= 0 ? toLow.data() : toHigh.data();
        cursor_.ScanKeyRange(from, to, bitmap);
        return;
    }
    ScanOutside(bitmap, lowKey.data(), lowNull, highKey.data(), highNull);
}

bool TFilter::EvaluateTextSearch(TRecordsBitmap& bitmap, const TExpToken& comparison) {
    // Only a comparison with TRUE or FALSE says which records the index gives.
    const TExpToken* value = comparison.Operand2;
    if (value == nullptr || value->TokenClass != tokenclass::Constant || value->IsNull ||
        value->DataType != fieldtype::Boolean ||
        (comparison.Opcode != opcode::Equal && comparison.Opcode != opcode::NotEqual))
        return false;
    const bool wanted = (comparison.Opcode == opcode::Equal) == IsTrue(*value);
    const TExpToken& search = *comparison.Operand1;
    const TExpToken* searchText = search.GetArgument(0);
    const TExpToken* column = search.GetArgument(1);
    if (searchText == nullptr || column == nullptr || searchText->TokenClass != tokenclass::Constant)
        return false;
    if (!cursor_.ScanTextWords(column->FieldNo, TextValue(*searchText), bitmap)) return false;
    if (!wanted) {
        bitmap.Invert();
        RemoveDeletedRecords(bitmap);
    }
    return true;
}

void TFilter::FilterRecords(TRecordsBitmap& bitmap, TExpToken* node, uint8_t options) {
    cursor_.FilterBitmapRecords(bitmap, node, callback_, options);
}

void TFilter::RemoveDeletedRecords(TRecordsBitmap& bitmap) {
    cursor_.RemoveDeletedFromBitmap(bitmap);
}

}  // namespace zeltra
