/*
 * Turns a comparison node into a small plan, so that testing a record takes one read of the stored
 * value and one lookup of the answer. For finds which operand is the column, stores the answers
 * for less, equal and greater, and then chooses the form in which both values are read. Test and
 * ValueWidth both follow that form. An empty result leaves the node to the general evaluation. The
 * plan points to the column node, which must outlive it, but holds the constant's value itself.
 */
#include "engine/expr/evaluate/column_comparison_plan.h"

#include "engine/expr/evaluate/expression_operators.h"
#include "engine/expr/evaluate/operand_values.h"
#include "engine/foundation/values/field_type_codes.h"
#include "platform/rtl/bcd.h"

namespace zeltra {

std::optional<TColumnComparisonPlan> TColumnComparisonPlan::For(TExpToken& Node) {
    if (Node.TokenClass != tokenclass::Binary && Node.TokenClass != tokenclass::Compare) return std::nullopt;
    const std::optional<TComparisonOutcomes> outcomes = ComparisonOutcomes(Node.Opcode);
    if (!outcomes || Node.Operand1 == nullptr || Node.Operand2 == nullptr) return std::nullopt;
    // The constant first: the column's value orders before the constant
    // where the constant orders after it.
    const bool constantFirst = Node.Operand1->TokenClass == tokenclass::Constant;
    TExpToken* column = constantFirst ? Node.Operand2 : Node.Operand1;
    const TExpToken* constant = constantFirst ? Node.Operand1 : Node.Operand2;
    if (column->TokenClass != tokenclass::Column || constant->TokenClass != tokenclass::Constant ||
        constant->IsNull)
        return std::nullopt;
    TColumnComparisonPlan plan(*column);
    // With 5 < column, a column value of 7 orders after the constant and looks up entry 2, which
    // holds the answer for "less": 5 < 7 is true.
    plan.outcomes_[0] = constantFirst ? outcomes->WhenGreater : outcomes->WhenLess;
    plan.outcomes_[1] = outcomes->WhenEqual;
    plan.outcomes_[2] = constantFirst ? outcomes->WhenLess : outcomes->WhenGreater;
    // The constant is known not to be NULL here, so a NULL column value is always the case of one
    // NULL.
    plan.nullHolds_ = outcomes->WhenOneNull;
    // The readings of CompareSameTypeValues, each split by the column's type.
    const ValueKind kind = KindOf(*column);
    // Whole numbers are compared as 64-bit values, so their types may differ: a SmallInt column
    // against 100000 needs no narrowing. This has to come before the test for equal types.
    if (kind == ValueKind::Whole && KindOf(*constant) == ValueKind::Whole) {
        plan.whole_ = WholeValue(*constant);
        switch (column->DataType) {
            case fieldtype::SmallInt:
                plan.form_ = Form::Int16;
                break;
            case fieldtype::Word:
                plan.form_ = Form::UInt16;
                break;
            case fieldtype::LargeInt:
                plan.form_ = Form::Int64;
                break;
            default:
                plan.form_ = Form::Int32;
                break;
        }
        return plan;
    }
    if (column->DataType != constant->DataType) return std::nullopt;
    switch (kind) {
        case ValueKind::Float:
        case ValueKind::Timestamp:
            plan.form_ = Form::Double;
            plan.float_ = ReadValue<double>(*constant);
            return plan;
        case ValueKind::Date:
        case ValueKind::Time:
            plan.form_ = Form::Int32;
            plan.whole_ = ReadValue<int32_t>(*constant);
            return plan;
        case ValueKind::Bcd:
            plan.form_ = Form::Bcd;
            // The raw integer is compared, as Test takes the same raw form from the stored value.
            plan.whole_ = BcdValue(*constant).raw;
            return plan;
        default:
            return std::nullopt;
    }
}

// Has to agree with the width Test loads for each form.
uint32_t TColumnComparisonPlan::ValueWidth() const {
    switch (form_) {
        case Form::Int16:
        case Form::UInt16:
            return sizeof(uint16_t);
        case Form::Int32:
            return sizeof(int32_t);
        case Form::Int64:
        case Form::Double:
            return sizeof(int64_t);
        case Form::Bcd:
            return rtl::TBcd::kSize;
    }
    return 0;
}

}  // namespace zeltra
