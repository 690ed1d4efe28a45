#pragma once
// The verifier's rules for pairs of values, kept as tables: which right
// operands each binary operator takes after a left operand of a given type,
// which type its result has, which values compare with which, and which
// sources a CAST to each type accepts.
#include <array>
#include <cstdint>
#include <span>

#include "engine/expr/verify/type_sets.h"

namespace zeltra {

// The set the second value of a pair must belong to, chosen by the first value.
struct TPairRule {
    TTypeSet First;           // the first value's type and subtype this row is for
    TTypeSet SecondIfString;  // when the second value is a string (type 1)
    TTypeSet Second;          // otherwise
};

// The first row whose First holds the first value decides; nullptr when no row
// does, and then the second value is not checked.
const TTypeSet* SecondValueSet(std::span<const TPairRule> rules, TValueType first, uint8_t secondType);

struct TResultTypeRule {
    TTypeSet Left;  // only the types count
    TTypeSet Right;
    uint8_t Result;
};

enum class ResultSubType : uint8_t {
    None,
    Money,        // money when one operand is money and the other numeric
    MemoOrMoney,  // also memo when one operand is a BLOB and the other a string or BLOB
};

struct TBinaryOperatorRule {
    uint8_t Opcode;
    TTypeSet Left;
    std::span<const TPairRule> Right;
    // Tried as (left, right), then as (right, left); no row gives type 0.
    std::array<std::span<const TResultTypeRule>, 2> Results;
    ResultSubType SubType;
    bool JoinsText;  // two texts make one whose size is the sum of theirs
};

// nullptr for an opcode that is no binary operator.
const TBinaryOperatorRule* FindBinaryOperatorRule(uint8_t opcode);

uint8_t BinaryResultType(const TBinaryOperatorRule& rule, uint8_t leftType, uint8_t rightType);
uint8_t BinaryResultSubType(const TBinaryOperatorRule& rule, TValueType left, TValueType right);

// What a value of a type compares with (the arguments of a common type, the
// arguments of custom functions).
std::span<const TPairRule> ComparableTypeRules();

// The sources a CAST accepts, by the target type; a target without a row
// (string, BLOB, bytes) accepts any source.
std::span<const TPairRule> CastSourceRules();

}  // namespace zeltra
