// How many records the nodes of a filter select and how many bytes answering
// them reads, from the key counts of the index pages. The evaluation order
// of AND chains is chosen from these figures. A side of an AND that the root
// page's counts already show to be the dearer one is not counted down to its
// leaves: the AND would test it on the other side's records whatever its
// exact count, and a leaf read for nothing but a count is the dearest part
// of an estimate.
#include <algorithm>
#include <atomic>
#include <limits>
#include <optional>
#include <tuple>
#include <utility>
#include <vector>

#include "engine/expr/evaluate/operand_values.h"
#include "engine/expr/expression_inspection.h"
#include "engine/foundation/values/field_type_codes.h"
#include "engine/storage/filters/filter.h"
#include "engine/storage/fulltext/text_index_scope.h"
#include "engine/storage/storage_cursor.h"

namespace zeltra {
namespace {

std::atomic<uint64_t> indexCountEstimates{0};

bool IsCountedComparison(const TExpToken& node) {
    return (node.TokenClass == tokenclass::Binary || node.TokenClass == tokenclass::Compare) &&
           node.Opcode >= opcode::Equal && node.Opcode <= opcode::LessOrEqual;
}

bool IsListOrBetween(const TExpToken& node) {
    return node.TokenClass == tokenclass::Extended &&
           (node.Opcode == opcode::InList || node.Opcode == opcode::NotInList ||
            node.Opcode == opcode::Between || node.Opcode == opcode::NotBetween);
}

// The index a comparison of a column is counted on.
uint8_t ComparedIndex(const TStorageCursor& cursor, const TExpToken& node, const TExpToken& column) {
    return cursor.FindIndexForField(column.FieldNo, node.CaseInsensitive, false);
}

}  // namespace

int32_t SaturatedEstimate(int64_t count) {
    return static_cast<int32_t>(std::clamp<int64_t>(count, 0, std::numeric_limits<int32_t>::max()));
}

uint8_t TStorageCursor::CombineOptimizeLevels(uint8_t first, uint8_t second) {
    if (first == 2 && second == 2) return 2;
    return first == 0 && second == 0 ? 0 : 1;
}

uint8_t TStorageCursor::CombineOrOptimizeLevels(uint8_t first, uint8_t second) {
    if (first == 2 && second == 2) return 2;
    return first > 0 && second > 0 ? 1 : 0;
}

bool TStorageCursor::ComparisonKeyRange(uint8_t op, const uint8_t* valueKey, bool keepNulls, bool valueIsNull,
                                        int32_t partialLength, TKeyBuffer& low, TKeyBuffer& high) const {
    const TKeyField& field = layout_->Fields[0];
    std::copy_n(valueKey, layout_->KeyLength, low.begin());
    return BuildRangeKeys(op, field.FieldType, keepNulls, valueIsNull, high.data(), low.data(), partialLength,
                          field.KeySize);
}

int32_t TStorageCursor::CountComparison(uint8_t op, const uint8_t* valueKey, bool keepNulls, bool valueIsNull,
                                        int32_t partialLength) {
    // Left unset: only the key's length is ever written or read, and zeroing
    // the whole buffers at each comparison was work for nothing.
    TKeyBuffer low;
    TKeyBuffer high;
    const bool strict = ComparisonKeyRange(op, valueKey, keepNulls, valueIsNull, partialLength, low, high);
    const int32_t count = CountKeyRange(low.data(), high.data());
    if (!strict) return count;
    return count - CountComparison(opcode::Equal, valueKey, keepNulls, valueIsNull, partialLength);
}

uint64_t IndexCountEstimates() {
    return indexCountEstimates.load(std::memory_order_relaxed);
}

int32_t TStorageCursor::EstimateConditionCount(uint8_t op, const TExpToken* constant, int32_t partialLength) {
    indexCountEstimates.fetch_add(1, std::memory_order_relaxed);
    TKeyBuffer valueKey;
    const bool isNull = BuildConstantKey(constant, valueKey.data());
    const bool isString = layout_->Fields[0].FieldType == fieldtype::String;
    if (isNull &&
        ((!isString && (op == opcode::Greater || op == opcode::Less)) || (isString && op == opcode::Less)))
        return 0;
    if (op != opcode::NotEqual || isNull)
        return CountComparison(op, valueKey.data(), false, isNull, partialLength);
    if (partialLength > 0)
        return GetRecordSlotCount() -
               CountComparison(opcode::Equal, valueKey.data(), false, false, partialLength);
    const int64_t outside = int64_t{CountComparison(opcode::Less, valueKey.data(), true, false, 0)} +
                            CountComparison(opcode::Greater, valueKey.data(), true, false, 0);
    return SaturatedEstimate(outside);
}

int32_t TStorageCursor::EstimateTextSearchCount(int16_t fieldNo, const ShortString& fieldName,
                                                std::string_view search) {
    TLocaleStringList words;
    SplitTextIntoWords(fieldName, true, false, words, search);
    TTextIndexScope scope(*this);
    if (layout_->NoKeyStatistics) return 0;
    std::optional<int32_t> fewest;
    for (int32_t n = 0; n < words.Count(); ++n) {
        const std::string& word = words.Strings(n);
        if (IsStopWord(word)) continue;
        TKeyBuffer low{};
        TKeyBuffer high{};
        TextWordRange(fieldNo, word, low.data(), high.data());
        const int32_t count = CountKeyRange(low.data(), high.data());
        fewest = std::min(fewest.value_or(count), count);
    }
    return fewest.value_or(0);
}

int64_t TStorageCursor::IndexReadCost(int64_t estimate) const {
    const int64_t bytes = estimate * layout_->KeyLength;
    return bytes + static_cast<int64_t>(static_cast<double>(bytes) * (layout_->Compression == 0 ? 0.4 : 0.3));
}

// Without recursion: a chain of ORs or ANDs is as tall as it is long, and the
// estimate of one comparison holds key buffers of several kilobytes.
void TStorageCursor::EstimateFilterCosts(TExpToken& tree) {
    const int64_t slots = GetRecordSlotCount();
    const int64_t recordSize = static_cast<int64_t>(recordBuffer_.size());
    // Every node that holds a column, each before its operands; estimated in
    // the reverse order, so that the operands' figures are known first. A
    // count that waits for its AND is left to the AND.
    std::vector<TExpToken*> nodes;
    // Each with whether its parent is an AND.
    std::vector<std::pair<TExpToken*, bool>> pending;
    // Room for a usual condition at once: a statement estimates its filters at every execution.
    constexpr std::size_t kUsualNodes = 16;
    nodes.reserve(kUsualNodes);
    pending.reserve(kUsualNodes);
    pending.emplace_back(&tree, false);
    while (!pending.empty()) {
        const auto [at, underAnd] = pending.back();
        TExpToken& node = *at;
        pending.pop_back();
        node.EstimatedRecordCount = SaturatedEstimate(slots);
        node.EstimatedReadCost = recordSize * slots;
        if (!ExpressionHasColumn(&node) || (underAnd && CountWaitsForItsAnd(node))) continue;
        nodes.push_back(&node);
        if (node.TokenClass == tokenclass::Unary && node.Operand1 != nullptr) {
            pending.emplace_back(node.Operand1, false);
        } else if (node.TokenClass == tokenclass::Binary &&
                   (node.Opcode == opcode::Or || node.Opcode == opcode::And)) {
            const bool isAnd = node.Opcode == opcode::And;
            pending.emplace_back(node.Operand2, isAnd);
            pending.emplace_back(node.Operand1, isAnd);
        }
    }
    for (auto node = nodes.rbegin(); node != nodes.rend(); ++node) EstimateNodeCosts(**node);
}

void TStorageCursor::EstimateNodeCosts(TExpToken& node) {
    const int64_t recordSize = static_cast<int64_t>(recordBuffer_.size());
    if (node.TokenClass == tokenclass::Unary && node.Operand1 != nullptr) {
        const TExpToken& inner = *node.Operand1;
        if (node.Opcode != opcode::Not) {
            node.EstimatedRecordCount = inner.EstimatedRecordCount;
            node.EstimatedReadCost = inner.EstimatedReadCost;
        } else if (inner.OptimizeLevel > 0) {
            node.EstimatedRecordCount = inner.EstimatedRecordCount;
            node.EstimatedReadCost = inner.EstimatedReadCost + recordSize * inner.EstimatedRecordCount;
        }
        return;
    }
    if (node.TokenClass == tokenclass::Binary && node.Opcode == opcode::Or) {
        if (node.OptimizeLevel == 0) return;
        node.EstimatedRecordCount = SaturatedEstimate(int64_t{node.Operand1->EstimatedRecordCount} +
                                                      node.Operand2->EstimatedRecordCount);
        node.EstimatedReadCost = node.Operand1->EstimatedReadCost + node.Operand2->EstimatedReadCost;
        return;
    }
    if (node.TokenClass == tokenclass::Binary && node.Opcode == opcode::And) {
        EstimateAndCosts(node);
        return;
    }
    if (node.OptimizeLevel == 0) return;
    if (IsTextSearchComparison(node)) {
        const TExpToken* search = node.Operand1->GetArgument(0);
        const int16_t fieldNo = node.Operand1->GetArgument(1)->FieldNo;
        const TFieldDefinition* def = GetTableFieldDef(fieldNo);
        if (def == nullptr) return;
        TTextIndexScope scope(*this);
        node.EstimatedRecordCount = EstimateTextSearchCount(fieldNo, def->Name(), TextValue(*search));
        node.EstimatedReadCost = IndexReadCost(node.EstimatedRecordCount);
        return;
    }
    if (!(IsCountedComparison(node) || IsListOrBetween(node))) return;
    const TExpToken* column =
        ComparedColumn(IsListOrBetween(node) ? node.GetArgument(0) : node.Operand1, node.CaseInsensitive);
    if (column == nullptr) return;
    TKeyLayoutScope scope(*this, FindIndexForField(column->FieldNo, node.CaseInsensitive, false));
    int64_t estimate = 0;
    if (!layout_->NoKeyStatistics) {
        if (IsCountedComparison(node)) {
            estimate =
                EstimateConditionCount(node.Opcode, node.Operand2, static_cast<int32_t>(node.PartialLength));
        } else if (node.Opcode == opcode::Between || node.Opcode == opcode::NotBetween) {
            estimate = std::min(EstimateConditionCount(opcode::GreaterOrEqual, node.GetArgument(1), 0),
                                EstimateConditionCount(opcode::LessOrEqual, node.GetArgument(2), 0));
        } else {
            const uint8_t op = node.Opcode == opcode::InList ? opcode::Equal : opcode::NotEqual;
            // A value listed again has the key of the earlier one and selects no further records.
            const auto length = static_cast<std::size_t>(layout_->KeyLength);
            std::vector<TKeyBuffer> counted;
            for (std::size_t n = 1; n < node.ArgumentCount(); ++n) {
                TKeyBuffer key;
                BuildConstantKey(node.GetArgument(n), key.data());
                const auto sameKey = [&](const TKeyBuffer& earlier) {
                    return std::equal(key.begin(), key.begin() + length, earlier.begin());
                };
                if (std::ranges::any_of(counted, sameKey)) continue;
                counted.push_back(key);
                estimate += EstimateConditionCount(op, node.GetArgument(n), 0);
            }
        }
    }
    std::tie(node.EstimatedRecordCount, node.EstimatedReadCost) = IndexEstimateFigures(node, estimate);
}

std::pair<int32_t, int64_t> TStorageCursor::IndexEstimateFigures(const TExpToken& node,
                                                                 int64_t estimate) const {
    const int32_t count = SaturatedEstimate(estimate);
    int64_t cost = IndexReadCost(count);
    if (node.OptimizeLevel == 1) cost += static_cast<int64_t>(recordBuffer_.size()) * count;
    return {count, cost};
}

// Only a plain range of an index counts in whole subtrees: a strict or
// unequal comparison, a list or a text search is counted as before.
bool TStorageCursor::CountWaitsForItsAnd(const TExpToken& node) {
    return node.OptimizeLevel != 0 && IsCountedComparison(node) && !IsTextSearchComparison(node) &&
           (node.Opcode == opcode::Equal || node.Opcode == opcode::GreaterOrEqual ||
            node.Opcode == opcode::LessOrEqual) &&
           ExpressionHasColumn(&node);
}

TStorageCursor::TKeyCountBounds TStorageCursor::ComparisonBoundsAtRoot(const TExpToken& node) {
    const TExpToken* column = ComparedColumn(node.Operand1, node.CaseInsensitive);
    if (column == nullptr) return {};
    TKeyLayoutScope scope(*this, ComparedIndex(*this, node, *column));
    if (layout_->NoKeyStatistics) return {};
    TKeyBuffer valueKey;
    const bool isNull = BuildConstantKey(node.Operand2, valueKey.data());
    TKeyBuffer low;
    TKeyBuffer high;
    if (ComparisonKeyRange(node.Opcode, valueKey.data(), false, isNull,
                           static_cast<int32_t>(node.PartialLength), low, high))
        return {};
    return KeyRangeBoundsAtRoot(low.data(), high.data());
}

void TStorageCursor::SettleAndOperands(TExpToken& node) {
    TExpToken& first = *node.Operand1;
    TExpToken& second = *node.Operand2;
    const bool firstWaits = CountWaitsForItsAnd(first);
    const bool secondWaits = CountWaitsForItsAnd(second);
    if (!firstWaits && !secondWaits) return;
    if (firstWaits && secondWaits) {
        // The side the root shows fewer keys for is the likelier cheaper one: counted first.
        const TKeyCountBounds firstBounds = ComparisonBoundsAtRoot(first);
        const TKeyCountBounds secondBounds = ComparisonBoundsAtRoot(second);
        const bool firstCounted = firstBounds.Most <= secondBounds.Most;
        TExpToken& counted = firstCounted ? first : second;
        EstimateNodeCosts(counted);
        SettleDearerSide(firstCounted ? second : first, firstCounted ? secondBounds : firstBounds, counted);
        return;
    }
    TExpToken& waiting = firstWaits ? first : second;
    SettleDearerSide(waiting, ComparisonBoundsAtRoot(waiting), firstWaits ? second : first);
}

void TStorageCursor::SettleDearerSide(TExpToken& waiting, const TKeyCountBounds& bounds,
                                      const TExpToken& other) {
    // A least count above none was read on the comparison's index: its cost is that index's.
    if (bounds.Least > 0) {
        TKeyLayoutScope scope(
            *this, ComparedIndex(*this, waiting, *ComparedColumn(waiting.Operand1, waiting.CaseInsensitive)));
        // The figures only grow with the count: when its least count already
        // selects no fewer records than the other side and costs more than the
        // other side's index and records, the exact count would make the AND
        // choose the same, and its figures give way to the other side's.
        const auto [least, leastCost] = IndexEstimateFigures(waiting, bounds.Least);
        const int64_t readOther =
            int64_t{other.EstimatedRecordCount} * static_cast<int64_t>(recordBuffer_.size());
        if (least >= other.EstimatedRecordCount && leastCost > other.EstimatedReadCost &&
            leastCost > readOther) {
            waiting.EstimatedRecordCount = least;
            waiting.EstimatedReadCost = leastCost;
            return;
        }
    }
    EstimateNodeCosts(waiting);
}

// Over the estimates of both operands.
void TStorageCursor::EstimateAndCosts(TExpToken& node) {
    SettleAndOperands(node);
    TExpToken& first = *node.Operand1;
    TExpToken& second = *node.Operand2;
    node.EstimatedRecordCount = std::min(first.EstimatedRecordCount, second.EstimatedRecordCount);
    if (first.EstimatedReadCost == second.EstimatedReadCost) {
        node.EstimatedReadCost = first.EstimatedReadCost;
    } else {
        TExpToken& cheaper = first.EstimatedReadCost < second.EstimatedReadCost ? first : second;
        TExpToken& dearer = &cheaper == &first ? second : first;
        const int64_t readCheaper =
            int64_t{cheaper.EstimatedRecordCount} * static_cast<int64_t>(recordBuffer_.size());
        // Testing the cheaper side's records one by one costs less than using the dearer side's index.
        if (readCheaper < dearer.EstimatedReadCost) {
            dearer.OptimizeLevel = 0;
            dearer.EstimatedRecordCount = cheaper.EstimatedRecordCount;
            dearer.EstimatedReadCost = readCheaper;
        }
        node.EstimatedReadCost = first.EstimatedReadCost + second.EstimatedReadCost;
    }
    node.OptimizeLevel = CombineOptimizeLevels(first.OptimizeLevel, second.OptimizeLevel);
}

}  // namespace zeltra
