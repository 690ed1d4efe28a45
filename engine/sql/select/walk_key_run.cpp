// The runs are built by the same key builders the filter scans its index
// with, so a run holds at least the keys the filter's scan takes: a strict
// comparison's run keeps the value's own keys, a locale's prefix range the
// keys its records are confirmed among, and the filter, still applied,
// takes those out.
#include "engine/sql/select/walk_key_run.h"

#include <algorithm>

#include "engine/expr/expression_codes.h"
#include "engine/expr/expression_tree.h"
#include "engine/expr/verify/expression_verifier.h"
#include "engine/sql/select/condition_shapes.h"
#include "engine/storage/filters/filter.h"
#include "engine/storage/storage_cursor.h"

namespace zeltra {
namespace {

// The operand is a column whose comparisons the filter answers from the active index.
bool OnActiveIndex(const TStorageCursor& cursor, const TExpToken* operand, bool caseInsensitive) {
    const TExpToken* column = TStorageCursor::ComparedColumn(operand, caseInsensitive);
    return column != nullptr && column->FieldNo > 0 &&
           cursor.FindIndexForField(column->FieldNo, caseInsensitive, false) == cursor.ActiveIndex();
}

// Low and High become the run both they and the other bound.
void Narrow(const TStorageCursor& cursor, uint8_t* low, uint8_t* high, const uint8_t* otherLow,
            const uint8_t* otherHigh) {
    const int32_t length = cursor.KeyLayout().KeyLength;
    if (cursor.CompareKeys(otherLow, low, length) > 0) std::copy_n(otherLow, length, low);
    if (cursor.CompareKeys(otherHigh, high, length) < 0) std::copy_n(otherHigh, length, high);
}

bool IsTextSearch(const TExpToken& comparison) {
    return comparison.Operand1 != nullptr && IsTextSearchFunction(*comparison.Operand1);
}

}  // namespace

void ComparisonKeyRun(const TStorageCursor& cursor, uint8_t op, const TExpToken* value,
                      uint32_t partialLength, uint8_t* low, uint8_t* high) {
    const bool isNull = cursor.BuildConstantKey(value, low);
    const TKeyField& field = cursor.KeyLayout().Fields[0];
    cursor.BuildRangeKeys(op, field.FieldType, false, isNull, high, low, static_cast<int32_t>(partialLength),
                          field.KeySize);
}

bool WalkKeyRun(const TStorageCursor& cursor, const TExpToken& condition, uint8_t* low, uint8_t* high) {
    if (condition.TokenClass == tokenclass::Binary && condition.Opcode == opcode::And) {
        TKeyBuffer otherLow;
        TKeyBuffer otherHigh;
        const bool first = WalkKeyRun(cursor, *condition.Operand1, low, high);
        if (!WalkKeyRun(cursor, *condition.Operand2, otherLow.data(), otherHigh.data())) return first;
        const int32_t length = cursor.KeyLayout().KeyLength;
        if (first) {
            Narrow(cursor, low, high, otherLow.data(), otherHigh.data());
        } else {
            std::copy_n(otherLow.data(), length, low);
            std::copy_n(otherHigh.data(), length, high);
        }
        return true;
    }
    // Only what the index answers keeps its records to a run of its keys.
    if (condition.OptimizeLevel != kFilterServed) return false;
    if (IsComparison(condition) && condition.Opcode != opcode::NotEqual && !IsTextSearch(condition)) {
        if (!OnActiveIndex(cursor, condition.Operand1, condition.CaseInsensitive)) return false;
        const uint32_t partialLength =
            condition.TokenClass == tokenclass::Compare ? condition.PartialLength : 0;
        ComparisonKeyRun(cursor, condition.Opcode, condition.Operand2, partialLength, low, high);
        return true;
    }
    if (condition.TokenClass == tokenclass::Extended && condition.Opcode == opcode::Between &&
        condition.ArgumentCount() == 3) {
        if (!OnActiveIndex(cursor, condition.GetArgument(0), condition.CaseInsensitive)) return false;
        TKeyBuffer upperLow;
        TKeyBuffer upperHigh;
        ComparisonKeyRun(cursor, opcode::GreaterOrEqual, condition.GetArgument(1), 0, low, high);
        ComparisonKeyRun(cursor, opcode::LessOrEqual, condition.GetArgument(2), 0, upperLow.data(),
                         upperHigh.data());
        Narrow(cursor, low, high, upperLow.data(), upperHigh.data());
        return true;
    }
    return false;
}

}  // namespace zeltra
