/*
 * Rebuilds a verified tree as a separate copy, node by node, in the form the evaluator runs.
 * Preparer walks the input recursively: parts with a column are copied, and operands and arguments
 * without one are evaluated into constants. Each step hands its piece up as an ExpressionHolder,
 * so a raise frees whatever was built. Given a TPreparedValues, the walk also lists which input
 * node fed which constant, and RebindPreparedValues later replays that list in place. The
 * remaining functions edit trees directly through raw operand and parent pointers.
 */
#include "engine/expr/evaluate/expression_preparation.h"

#include <algorithm>
#include <atomic>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/expr/evaluate/constant_conversion.h"
#include "engine/expr/expression_inspection.h"
#include "engine/expr/verify/expression_verifier.h"
#include "engine/expr/evaluate/function_evaluation.h"
#include "engine/expr/evaluate/operand_values.h"
#include "engine/expr/evaluate/trailing_wildcard.h"
#include "engine/foundation/values/field_type_codes.h"
#include "engine/foundation/values/field_types.h"

namespace zeltra {

namespace {

// Relies on the comparison opcodes being one unbroken range from Equal to LessOrEqual; an opcode
// numbered inside it would be prepared as a comparison.
bool IsComparison(uint8_t code) {
    return code >= opcode::Equal && code <= opcode::LessOrEqual;
}

// UPPER or LOWER of a column compared only with the same function: the
// comparison ignores case, which an index without case can serve.
bool ComparesCaseFunctions(const TExpToken& first, const std::vector<const TExpToken*>& others) {
    // An empty list proves nothing about case, so it answers false. UPPER against LOWER also
    // fails, as the opcodes must match.
    if (!IsCaseFunctionOfColumn(first) || others.empty()) return false;
    for (const TExpToken* other : others)
        if (other == nullptr || !IsCaseFunction(*other) || other->Opcode != first.Opcode) return false;
    return true;
}

bool IsTextConstant(const TExpToken& token) {
    return token.TokenClass == tokenclass::Constant && token.DataType == fieldtype::String;
}

ExpressionHolder TrueConstant() {
    ExpressionHolder constant(new TExpToken);
    constant->TokenClass = tokenclass::Constant;
    constant->Text = "TRUE";
    constant->DataType = fieldtype::Boolean;
    constant->SetDataSize(2);
    WriteValue<uint16_t>(*constant, 1);
    return constant;
}

// A copy of the node alone: no operands, no arguments.
ExpressionHolder CopyNodeOnly(const TExpToken& source) {
    // SetOperand frees whatever its slot holds, so the operand slots must start out empty and not
    // hold pointers that still belong to source.
    ExpressionHolder copy(new TExpToken);
    copy->Assign(source);
    copy->Operand1 = nullptr;
    copy->Operand2 = nullptr;
    copy->ClearArguments();
    return copy;
}

// The prepared tree's own parent links, so that surgery on it never reaches into the input.
void SetOperand(TExpToken& node, TExpToken*& slot, ExpressionHolder child) {
    // The slot must be one of node's own. What it held is freed first, then the child gets its
    // parent link and passes from the holder to the node.
    FreeExpression(slot);
    if (child) child->Parent = &node;
    slot = child.release();
}

void SetArgument(TExpToken& node, std::size_t index, ExpressionHolder child) {
    if (child) child->Parent = &node;
    node.SetArgument(index, child.release());
}

// = and <> that always hold, respectively never do: TRUE compared with TRUE.
void MakeConstantComparison(TExpToken& node) {
    // Callers come with = or <> already in Opcode, so TRUE = TRUE holds for each row and TRUE <>
    // TRUE for none. The class goes back from Compare to Binary, and the original operands are
    // freed, so the column is no longer read.
    node.TokenClass = tokenclass::Binary;
    node.PartialLength = 0;
    SetOperand(node, node.Operand1, TrueConstant());
    SetOperand(node, node.Operand2, TrueConstant());
}

// The prefix a prepared comparison compares: the constant keeps kept characters.
void ComparePrefix(TExpToken& node, std::string_view prefix) {
    // A PartialLength of 0 means that all characters count, so an empty prefix cannot be expressed
    // as a length and needs the constant form.
    if (prefix.empty()) return MakeConstantComparison(node);
    // The prefix may be a view into Operand2's own buffer, which WriteTextResult resizes and
    // overwrites, so it is copied first. For 'abc*' the constant becomes 'abc' and PartialLength
    // 3.
    const std::string kept(prefix);
    WriteTextResult(*node.Operand2, kept);
    node.PartialLength = static_cast<uint32_t>(kept.size());
}

// The literal text before a LIKE pattern's trailing run of "%", read as LIKE
// reads the pattern: an escape character makes the character after it literal,
// wherever it stands. Nothing when the pattern is not such a prefix, as when
// an escaped escape character leaves a "%" before the run unescaped.
std::optional<std::string> LikePrefix(std::string_view pattern, char escape) {
    std::string prefix;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        // With '\' as escape, 'a\%b%' gives the prefix 'a%b'. An escape standing last has nothing
        // to escape and is handled like an ordinary character.
        if (escape != '\0' && pattern[i] == escape && i + 1 < pattern.size()) {
            prefix += pattern[++i];
        } else if (pattern[i] == '%') {
            // The first unescaped "%" must begin a run that reaches the end: 'ab%%' gives 'ab',
            // while 'a%b%' gives nothing because 'b' follows.
            if (pattern.find_first_not_of('%', i) != std::string_view::npos) return std::nullopt;
            return prefix;
        } else {
            prefix += pattern[i];
        }
    }
    // No unescaped "%" was met, so the pattern is an exact text and not a prefix; the caller keeps
    // the LIKE.
    return std::nullopt;
}

// Relaxed ordering is enough because the counter is only a number; no other data is published
// through it.
std::atomic<uint64_t> preparedTrees{0};

// One preparation of one tree. It keeps a reference to the evaluation, which must outlive it, and
// values_ may be null when the caller does not want the sources.
class Preparer {
public:
    Preparer(const TEvaluation& evaluation, TPrepareOptions options, TPreparedValues* values)
        : evaluation_(evaluation), options_(options), values_(values) {}

    // Dispatches on the token class. Only a unary node folds itself here; other column-free nodes
    // fold when a parent reaches them through PrepareOrFold. A root of 1 + 2 therefore stays an
    // addition of two constants, while in Col = 1 + 2 it becomes the constant 3.
    ExpressionHolder Prepare(TExpToken& node) {
        switch (node.TokenClass) {
            case tokenclass::Unary:
                if (!ExpressionHasColumn(node.Operand1)) return Folded(node, node);
                return WithOperands(node, [this](TExpToken& operand) { return Prepare(operand); });
            case tokenclass::Binary:
                if (IsComparison(node.Opcode)) return PrepareComparison(node);
                return WithOperands(node,
                                    [this](TExpToken& operand) { return PrepareOrFold(operand, operand); });
            case tokenclass::Compare:
                return WithOperands(node, [this](TExpToken& operand) { return Prepare(operand); });
            case tokenclass::Extended:
                return PrepareExtended(node);
            case tokenclass::Function:
                return PrepareFunction(node);
            default:
                return CopiedLeaf(node);
        }
    }

private:
    // The reference decides the type of a folded constant only; a node with a column is prepared
    // in its own type.
    ExpressionHolder PrepareOrFold(const TExpToken& reference, TExpToken& node) {
        return ExpressionHasColumn(&node) ? Prepare(node) : Folded(reference, node);
    }

    // Evaluates node in the input tree and records raw pointers to the constant and to both input
    // nodes, so the list is usable only while the copy and the input exist.
    ExpressionHolder Folded(const TExpToken& reference, TExpToken& node) {
        ExpressionHolder constant = FoldConstantExpression(reference, node, evaluation_);
        if (values_ != nullptr) values_->Sources.push_back({constant.get(), &reference, &node});
        return constant;
    }

    // Constants are listed without a reference, which tells RebindPreparedValues to copy the value
    // as it is. Columns and other leaves are not listed, as they hold no value fixed at
    // preparation.
    ExpressionHolder CopiedLeaf(TExpToken& node) {
        ExpressionHolder copy = CopyNodeOnly(node);
        if (values_ != nullptr && node.TokenClass == tokenclass::Constant)
            values_->Sources.push_back({copy.get(), nullptr, &node});
        return copy;
    }

    // Called even when the value changed nothing, since the next one could: 'abc' leaves a plain
    // =, but 'abc*' would need a prefix comparison.
    void ShapedByValues() {
        if (values_ != nullptr) values_->ShapedByValues = true;
    }

    // Copies the node and fills its operands through prepareOperand. RequiredNode raises on a
    // missing operand, and Operand2 is asked for only when the node is not unary.
    template <typename PrepareOperand>
    ExpressionHolder WithOperands(TExpToken& node, const PrepareOperand& prepareOperand) {
        ExpressionHolder copy = CopyNodeOnly(node);
        SetOperand(*copy, copy->Operand1, prepareOperand(RequiredNode(node, node.Operand1)));
        if (node.TokenClass != tokenclass::Unary)
            SetOperand(*copy, copy->Operand2, prepareOperand(RequiredNode(node, node.Operand2)));
        return copy;
    }

    // Prepares the left side in its own type and folds a column-free right side to the left's
    // type, so only the second operand adapts. An equality whose right side is then a text
    // constant may be reshaped into a prefix or case-insensitive comparison.
    ExpressionHolder PrepareComparison(TExpToken& node) {
        TExpToken& left = RequiredNode(node, node.Operand1);
        TExpToken& right = RequiredNode(node, node.Operand2);
        ExpressionHolder copy = CopyNodeOnly(node);
        copy->CaseInsensitive = ComparesCaseFunctions(left, {&right});
        SetOperand(*copy, copy->Operand1, Prepare(left));
        // The constant side takes the type of the side it is compared with.
        SetOperand(*copy, copy->Operand2, PrepareOrFold(left, right));
        const bool equality = node.Opcode == opcode::Equal || node.Opcode == opcode::NotEqual;
        if (!equality || !IsTextConstant(*copy->Operand2)) return copy;
        ShapedByValues();

        const std::string_view text = TextValue(*copy->Operand2);
        const bool wildcard = EndsWithWildcard(text, '*', '\0');
        if (wildcard || options_.CaseInsensitive) {
            // EvaluateStringComparison takes a partial length and a case flag, which the plain
            // binary operators do not, so the node changes class. With NoPartialCompare, 'ab*'
            // also becomes a Compare node but keeps length 0 and matches its "*" literally.
            copy->TokenClass = tokenclass::Compare;
            copy->CaseInsensitive = options_.CaseInsensitive;
        }
        copy->PartialLength = 0;
        if (wildcard && !options_.NoPartialCompare) {
            // For 'abc**' the last other character is at index 2, so 3 characters are kept. When
            // there is none, npos + 1 wraps to 0.
            const std::size_t kept = text.find_last_not_of('*') + 1;  // 0 when only "*" remain
            ComparePrefix(*copy, text.substr(0, kept));
        }
        return copy;
    }

    ExpressionHolder PrepareExtended(TExpToken& node) {
        switch (node.Opcode) {
            case opcode::Like:
            case opcode::NotLike:
                return PrepareLike(node);
            case opcode::InSubQuery:
            case opcode::NotInSubQuery: {
                ExpressionHolder copy = CopyNodeOnly(node);
                // The subquery forms have exactly two arguments, and neither is folded to the type
                // of the other.
                for (std::size_t i = 0; i < 2; ++i) SetArgument(*copy, i, Prepare(Argument(node, i)));
                return copy;
            }
            default:
                return PrepareValueList(node);
        }
    }

    // IN lists and BETWEEN: every further argument takes the type of argument 0.
    ExpressionHolder PrepareValueList(TExpToken& node) {
        TExpToken& value = Argument(node, 0);
        ExpressionHolder copy = CopyNodeOnly(node);
        std::vector<const TExpToken*> others;
        // A missing argument goes in as null, which ComparesCaseFunctions answers with false; the
        // loop below then raises on it through Argument.
        for (std::size_t i = 1; i < node.ArgumentCount(); ++i) others.push_back(node.GetArgument(i));
        copy->CaseInsensitive = ComparesCaseFunctions(value, others);
        SetArgument(*copy, 0, Prepare(value));
        for (std::size_t i = 1; i < node.ArgumentCount(); ++i)
            SetArgument(*copy, i, PrepareOrFold(value, Argument(node, i)));
        return copy;
    }

    // A pattern that is a plain prefix followed by "%" becomes the prefix
    // comparison, = for LIKE and <> for NOT LIKE.
    ExpressionHolder PrepareLike(TExpToken& node) {
        // Value, pattern and escape are all prepared before the form is chosen, because the choice
        // depends on the pattern's computed text. If no prefix results, they become the arguments
        // of the copied LIKE node.
        TExpToken& value = Argument(node, 0);
        TExpToken& pattern = Argument(node, 1);
        ExpressionHolder copy = CopyNodeOnly(node);
        copy->CaseInsensitive = ComparesCaseFunctions(value, {&pattern});
        ExpressionHolder preparedValue = Prepare(value);
        ExpressionHolder preparedPattern = PrepareOrFold(value, pattern);
        ExpressionHolder preparedEscape;
        if (TExpToken* escape = node.GetArgument(2)) preparedEscape = Prepare(*escape);
        // Only the first byte of the escape text counts; without a third argument there is no
        // escape character.
        const char escape = preparedEscape ? static_cast<char>(ReadValue<uint8_t>(*preparedEscape)) : '\0';

        if (IsTextConstant(*preparedPattern)) {
            ShapedByValues();
            const std::string_view text = TextValue(*preparedPattern);
            const std::optional<std::string> prefix =
                EndsWithWildcard(text, '%', escape) && text.find('_') == std::string_view::npos
                    ? LikePrefix(text, escape)
                    : std::nullopt;
            if (prefix) {
                copy->TokenClass = tokenclass::Compare;
                // The opcode and both operands must be in place before ComparePrefix, which
                // rewrites Operand2 and may turn the node into a constant comparison. The escape
                // is not carried over, since LikePrefix has already resolved it.
                copy->Opcode = node.Opcode == opcode::Like ? opcode::Equal : opcode::NotEqual;
                SetOperand(*copy, copy->Operand1, std::move(preparedValue));
                SetOperand(*copy, copy->Operand2, std::move(preparedPattern));
                ComparePrefix(*copy, *prefix);
                return copy;
            }
        }
        SetArgument(*copy, 0, std::move(preparedValue));
        SetArgument(*copy, 1, std::move(preparedPattern));
        if (preparedEscape) SetArgument(*copy, 2, std::move(preparedEscape));
        return copy;
    }

    // The function node stays a function here and only its arguments are folded, each in its own
    // type. Absent optional arguments stay absent.
    ExpressionHolder PrepareFunction(TExpToken& node) {
        ExpressionHolder copy = CopyNodeOnly(node);
        for (std::size_t i = 0; i < node.ArgumentCount(); ++i) {
            TExpToken* argument = node.GetArgument(i);
            if (argument == nullptr) continue;
            // The condition and result lists of CASE have no value of their own to fold into.
            SetArgument(*copy, i,
                        IsCaseList(*argument) ? Prepare(*argument) : PrepareOrFold(*argument, *argument));
        }
        return copy;
    }

    static bool IsCaseList(const TExpToken& token) {
        return token.TokenClass == tokenclass::Function &&
               (token.Opcode == opcode::CaseConditions || token.Opcode == opcode::CaseResults);
    }

    const TEvaluation& evaluation_;
    TPrepareOptions options_;
    TPreparedValues* values_;
};

}  // namespace

ExpressionHolder PrepareExpressionTree(TExpToken& Token, const TEvaluation& Evaluation,
                                       TPrepareOptions Options, TPreparedValues* Values) {
    // Counted before the work starts, so a preparation that raises is counted too.
    preparedTrees.fetch_add(1, std::memory_order_relaxed);
    return Preparer(Evaluation, Options, Values).Prepare(Token);
}

uint64_t PreparedTreeCount() {
    return preparedTrees.load(std::memory_order_relaxed);
}

// Meant for trees whose ShapedByValues is false. In a reshaped tree a listed constant may have
// been freed with its operand slot, or 'abc*' would be written back over the kept 'abc', so such a
// tree has to be prepared again.
void RebindPreparedValues(const TPreparedValues& Values, const TEvaluation& Evaluation) {
    for (const TPreparedValues::TSource& source : Values.Sources) {
        if (source.Reference != nullptr)
            FoldConstantInto(*source.Constant, *source.Reference, *source.Source, Evaluation);
        else
            source.Constant->AssignValue(*source.Source);
    }
}

ExpressionHolder FoldConstantExpression(const TExpToken& Reference, TExpToken& SubTree,
                                        const TEvaluation& Evaluation) {
    ExpressionHolder constant(new TExpToken);
    // FoldConstantInto fills in value and type but not the token class, so it is set here.
    constant->TokenClass = tokenclass::Constant;
    FoldConstantInto(*constant, Reference, SubTree, Evaluation);
    return constant;
}

void FoldConstantInto(TExpToken& Constant, const TExpToken& Reference, TExpToken& SubTree,
                      const TEvaluation& Evaluation) {
    // Reference may be Constant itself: its type is taken before the value is.
    const uint8_t dataType = Reference.DataType;
    const uint8_t subType = Reference.SubType;
    const uint8_t scale = Reference.Scale;
    const uint32_t dataSize = Reference.DataSize();
    EvaluateExpression(SubTree, Evaluation);
    Constant.AssignValue(SubTree);
    // A computed text is never converted, whatever the reference, and a value already of the right
    // type needs no conversion.
    if (Constant.DataType == fieldtype::String || Constant.DataType == dataType) return;
    // Both values at their types' full width, whatever sizes the nodes carry
    // (a peer's tree, a custom function's result); a pair without a
    // conversion keeps the value as it was.
    const std::vector<uint8_t> source = FullWidthValue(Constant);
    Constant.SetDataSize(dataSize);
    // A NULL has nothing to convert but still takes the reference's type, size and scale.
    if (!Constant.IsNull) {
        std::vector<uint8_t> target = source;
        target.resize(std::max<std::size_t>(target.size(), MaxValueSize(dataType, 0)), 0);
        bool clamped = false;
        ConvertConstantValue(Constant.DataType, source, dataType, clamped, target, scale);
        StoreFullWidthValue(Constant, target);
        Constant.RangeClamped = clamped;
    }
    // Set last, because the conversion above still needs the type the value was computed in.
    Constant.DataType = dataType;
    Constant.SubType = subType;
    Constant.Scale = scale;
}

uint8_t MirroredCompareOpcode(uint8_t Opcode) {
    static constexpr uint8_t kMirrors[][2] = {{opcode::Greater, opcode::Less},
                                              {opcode::GreaterOrEqual, opcode::LessOrEqual}};
    for (const auto& pair : kMirrors) {
        if (Opcode == pair[0]) return pair[1];
        if (Opcode == pair[1]) return pair[0];
    }
    return Opcode;
}

void MirrorCompareOperator(TExpToken& Token) {
    Token.Opcode = MirroredCompareOpcode(Token.Opcode);
}

// Both operands have the same parent, so their parent links stay right.
TExpToken& SwapExpressionOperands(TExpToken& Token) {
    std::swap(Token.Operand1, Token.Operand2);
    return Token;
}

void ReverseComparison(TExpToken& Token) {
    MirrorCompareOperator(Token);
    SwapExpressionOperands(Token);
}

void ExchangeExpressionNodes(TExpToken& A, TExpToken& B) {
    TExpToken* parentA = A.Parent;
    TExpToken* parentB = B.Parent;
    // Without two different parents nothing is changed and no error is raised.
    if (parentA == nullptr || parentB == nullptr || parentA == parentB) return;
    // Both slots are found before either is written. A node that is not Operand1 is taken to be
    // Operand2, so nodes held as function arguments must not be passed. Neither node may lie
    // inside the other, or the exchange would close a cycle.
    TExpToken*& slotA = parentA->Operand1 == &A ? parentA->Operand1 : parentA->Operand2;
    TExpToken*& slotB = parentB->Operand1 == &B ? parentB->Operand1 : parentB->Operand2;
    slotA = &B;
    slotB = &A;
    A.Parent = parentB;
    B.Parent = parentA;
}

// Repeated calls grow the tree to the left: A, B and C give ((A AND B) AND C). The new node is not
// linked to any parent Root had, so Root should be the top of its tree.
void CombineWithAnd(TExpToken*& Root, TExpToken* Token) {
    if (Root == nullptr) {
        Root = Token;
        return;
    }
    auto* node = new TExpToken;
    node->Text = "AND";
    node->TokenClass = tokenclass::Binary;
    node->Opcode = opcode::And;
    node->DataType = fieldtype::Boolean;
    node->SetDataSize(2);
    node->Operand1 = Root;
    node->Operand2 = Token;
    Root->Parent = node;
    if (Token != nullptr) Token->Parent = node;
    Root = node;
}

}  // namespace zeltra
