#pragma once
// The verifier types a parsed tree in place before it is evaluated: it looks
// up every column through its owner, checks the operands of every operator
// and function, gives every node its data type, subtype, data size and scale,
// turns date and time literals compared with dates and times into typed
// values, sets the parent links and, in conditions, compares a bare boolean
// or integer value with TRUE. One verifier belongs to each cursor (filters)
// and each SQL statement and is used by one thread at a time.
//
// The first failed check raises the engine exception with the error code and
// context the owner set, at the line and column of the offending token.
// Nothing is undone: a tree that failed may be partly typed, and its owner
// frees it. Which operand and result types each operator and function takes
// is kept as data in operand_rules and function_rules.
#include <cstdint>
#include <initializer_list>
#include <string_view>

#include "engine/expr/expression_tree.h"
#include "engine/expr/text_result_size.h"
#include "engine/expr/verify/type_sets.h"
#include "platform/rtl/short_string.h"

namespace zeltra {

class TColumnLookup;
class TSafeObject;
class TStatementParseHost;
struct TBinaryOperatorRule;
struct TFunctionRule;
enum class ArgumentCheck : uint8_t;

class TExpressionVerifier {
public:
    explicit TExpressionVerifier(TSafeObject* owner) : owner_(owner) {}
    TExpressionVerifier(const TExpressionVerifier&) = delete;
    TExpressionVerifier& operator=(const TExpressionVerifier&) = delete;

    TSafeObject* Owner() const { return owner_; }

    // Context of every raised error, set by the owner as for its parser.
    uint16_t ErrorCode = 0;
    rtl::ShortString DatabaseName;
    rtl::ShortString TableName;
    rtl::ShortString ContextPhrase;
    // The SQL statement and the query whose columns the lookup resolves; the
    // tables of LASTAUTOINC and IDENT_CURRENT are added to that query. Filters have neither.
    TStatementParseHost* Statement = nullptr;
    TDataQuery* Query = nullptr;

    // Without a lookup every column is left as it is.
    void SetColumnLookup(TColumnLookup* lookup) { lookup_ = lookup; }

    // Verifies the whole tree; the root's parent becomes nullptr. With
    // predicate, a boolean or integer value standing as a condition (the
    // root, or an operand of NOT, AND or OR) is rewritten in place as a
    // comparison with TRUE. With allowNull, NULL constants and parameters pass
    // every type check.
    void Verify(TExpToken& token, bool predicate, bool allowNull);

    // Type checks, for this verifier and for the SQL clauses that check their own items.
    void CheckDataType(const TExpToken& token, const TTypeSet& types, bool allowNull);
    // A string when the token is one, otherwise a memo.
    void CheckStringOrMemo(const TExpToken& token, bool allowNull);
    void CheckBlobType(const TExpToken& token, bool allowNull);
    void CheckOrderableType(const TExpToken& token, bool allowNull);
    void CheckBooleanOrIntegerType(const TExpToken& token, bool allowNull);
    void CheckNumericType(const TExpToken& token, bool allowNull);
    void CheckNumericOrDateTimeType(const TExpToken& token, bool allowNull);
    void CheckIntegerType(const TExpToken& token, bool allowNull);
    void CheckDateTimeType(const TExpToken& token, bool allowNull);
    // second must be a value that first compares with.
    void CheckComparableTypes(const TExpToken& first, const TExpToken& second, bool allowNull);

    void CheckColumnToken(const TExpToken& token);
    void CheckConstantToken(const TExpToken& token);
    void CheckColumnOrConstantToken(const TExpToken& token);

    // "Expected <what> but instead found <token text> in <context>", at the token.
    [[noreturn]] void ExpectedError(const TExpToken& token, std::string_view what);
    // The expected classes named in class order.
    [[noreturn]] void ExpectedTokenClassError(const TExpToken& token, std::initializer_list<uint8_t> classes);
    // "<message> in <context>" at a position.
    [[noreturn]] void ErrorAt(int32_t line, int32_t column, std::string_view message);
    // At the token written last in the token's subtree.
    [[noreturn]] void ErrorAtToken(TExpToken& token, std::string_view message);

    // The data size and scale of a node typed by a type name (CAST, column
    // definitions): argument 0 the value cast, argument 1 a length or
    // precision, argument 2 a scale.
    void SetTypeSize(TExpToken& token);
    // When typed is a date, time or timestamp and literal a string constant,
    // the literal's text becomes the stored value of typed's type.
    void ConvertDateTimeLiteral(const TExpToken& typed, TExpToken& literal);

private:
    struct TMode {
        bool Predicate;
        bool AllowNull;
    };

    void VerifyNode(TExpToken& node, TExpToken* parent, TMode mode);
    void VerifyChild(TExpToken& node, TExpToken* child, TMode mode);
    void VerifyUnary(TExpToken& node, TMode mode);
    void VerifyBinary(TExpToken& node, TMode mode);
    void CheckOperands(const TBinaryOperatorRule& rule, const TExpToken& left, const TExpToken& right,
                       bool allowNull);
    void TypeBinaryResult(TExpToken& node, const TBinaryOperatorRule& rule, const TExpToken& left,
                          const TExpToken& right);
    void VerifyExtended(TExpToken& node, TMode mode);
    void VerifyColumn(TExpToken& node, TMode mode);
    // Rewrites a boolean or integer condition in place as node = TRUE.
    void WrapPredicate(TExpToken& node, TMode mode);
    // False, leaving the literal as it was, when its text is no value of the type.
    bool StoreDateTimeLiteral(TExpToken& literal, uint8_t type);

    void VerifyFunction(TExpToken& node, TMode mode);
    void CheckFunctionArguments(TExpToken& node, const TFunctionRule& rule, bool allowNull);
    void CheckArgument(const TExpToken& argument, ArgumentCheck check, bool allowNull);
    void TypeFunctionResult(TExpToken& node, const TFunctionRule& rule, TMode mode);
    void ConvertExtractLiteral(TExpToken& literal);
    void LinkSourceTable(TExpToken& node);
    void CheckCustomFunctionArguments(TExpToken& node, bool allowNull);
    void CheckCastSource(TExpToken& node, bool allowNull);
    void SetCommonType(TExpToken& node, std::size_t first, std::size_t last, std::string_view name);
    // REPEAT of a constant count makes a text that many times as long.
    uint32_t RepeatSize(TExpToken& node);
    // Raises at node when a computed text size passes kMaxTextResultSize.
    uint32_t TextResultSize(TExpToken& node, uint64_t size);
    // The size of the two texts joined, with one terminator.
    uint32_t JoinedTextSize(TExpToken& node, const TExpToken& first, const TExpToken& second);

    // A node that must be there; a missing one is reported at owner.
    TExpToken& Required(TExpToken& owner, TExpToken* child);

    TSafeObject* owner_;
    TColumnLookup* lookup_ = nullptr;
};

// UPPER or LOWER.
bool IsCaseFunction(const TExpToken& token);
// UPPER or LOWER of exactly one argument, a column.
bool IsCaseFunctionOfColumn(const TExpToken& token);
bool IsTextSearchFunction(const TExpToken& token);
// The node that holds the value of what was parsed as a constant (a
// parameter's marker): itself, or, once verification rewrote it as a
// condition into value = TRUE, the comparison's left side.
TExpToken& ConstantValueNode(TExpToken& constant);

}  // namespace zeltra
