// Filters added to a cursor: the text of an expression filter becomes a
// prepared tree over the table's stored fields, and every filter joins the
// cursor's list inactive.
#include <algorithm>
#include <memory>

#include "engine/cursor/data_cursor.h"
#include "engine/expr/verify/column_lookup.h"
#include "engine/expr/expression_codes.h"
#include "engine/expr/expression_inspection.h"
#include "engine/expr/parse/expression_parser.h"
#include "engine/expr/evaluate/expression_preparation.h"
#include "engine/expr/verify/expression_verifier.h"
#include "engine/foundation/core/data_engine.h"
#include "engine/foundation/core/error_codes.h"
#include "engine/foundation/values/field_type_codes.h"
#include "engine/storage/filters/filter.h"
#include "engine/storage/tables/data_table.h"
#include "platform/rtl/ansi_case.h"

namespace zeltra {

namespace {

// Both the parser and the verifier are given this phrase, so a syntax error and a type error in a
// filter are reported in the same context.
constexpr std::string_view kFilterContext = "filter expression";

// Lets the verifier ask the cursor for columns without knowing the cursor's type. It holds only a
// reference and lives for one verification, so it must not outlast the cursor.
class TFilterColumns : public TColumnLookup {
public:
    explicit TFilterColumns(const TDataCursor& cursor) : cursor_(cursor) {}
    bool LookupColumn(TExpToken& column) override { return cursor_.ResolveFilterColumn(column); }

private:
    const TDataCursor& cursor_;
};

// This is a range test, so it relies on the comparison codes being contiguous from Equal to
// LessOrEqual. A code inserted between them would count as a comparison too.
bool IsComparisonOpcode(uint8_t code) {
    return code >= opcode::Equal && code <= opcode::LessOrEqual;
}

// Only filters built for local evaluation take these marks; the remote branches pass the whole
// options on to AddRemoteFilter instead.
TFilterMarking FilterMarking(const TFilterOptions& options) {
    return {.EstimateCosts = options.EstimateCosts,
            .ChainEstimatesOnly = options.ChainEstimatesOnly,
            .LevelsMarked = options.LevelsMarked};
}

}  // namespace

// The limit is tested before the text is parsed, so a full list raises ZELTRA_INTERNALLIMIT even
// for text that would not parse. With kMaxFilters - 1 filters one more is accepted, with
// kMaxFilters none.
TFilter& TDataCursor::AddFilter(std::string_view expression, const TFilterOptions& options) {
    if (FilterCount() >= kMaxFilters) RaiseTableError(ZELTRA_INTERNALLIMIT);
    ExpressionHolder tree = PrepareFilterExpression(expression, options);
    // From here the holder no longer frees the tree: the filter built next gets it with the
    // ownership flag set to true.
    TExpToken& prepared = *tree.release();
    if (IsRemote())
        return AddRemoteFilter(std::make_unique<TFilter>(*this, TServerSideFilter{}, &prepared, true, nullptr,
                                                         options.AfterOtherFilters, std::string(expression)),
                               options);
    return TStorageCursor::AddFilter(std::make_unique<TFilter>(
        *this, prepared, true, options.AfterOtherFilters, std::string(expression), FilterMarking(options)));
}

// Unlike the text form, this one neither verifies, normalizes nor prepares the tree, so the caller
// must hand over one that is ready to evaluate. With ownsTree false the tree stays the caller's
// and must outlive the filter.
TFilter& TDataCursor::AddFilter(TExpToken& tree, bool ownsTree, const TFilterOptions& options) {
    // Holds an owned tree only while the limit check can raise, so that a refused filter does not
    // leak it; for a borrowed tree it holds nothing.
    ExpressionHolder owned(ownsTree ? &tree : nullptr);
    if (FilterCount() >= kMaxFilters) RaiseTableError(ZELTRA_INTERNALLIMIT);
    // The filter takes the tree first thing, and frees it when it cannot be made.
    (void)owned.release();
    if (IsRemote())
        return AddRemoteFilter(std::make_unique<TFilter>(*this, TServerSideFilter{}, &tree, ownsTree, nullptr,
                                                         options.AfterOtherFilters),
                               options);
    return TStorageCursor::AddFilter(std::make_unique<TFilter>(
        *this, tree, ownsTree, options.AfterOtherFilters, std::string(), FilterMarking(options)));
}

TFilter& TDataCursor::AddFilter(TFilterCallback callback, const TFilterOptions& options) {
    if (FilterCount() >= kMaxFilters) RaiseTableError(ZELTRA_INTERNALLIMIT);
    // An empty callback is refused here, when the filter is added, rather than failing at the
    // first record tested.
    if (!callback)
        GetDataEngine().RaiseError(ZELTRA_INVALIDFILTER, {.DatabaseName = GetDatabaseName(),
                                                          .TableName = GetDisplayName(),
                                                          .Detail = "invalid filter specified"});
    if (IsRemote())
        return AddRemoteFilter(std::make_unique<TFilter>(*this, TServerSideFilter{}, nullptr, false,
                                                         std::move(callback), options.AfterOtherFilters),
                               options);
    return TStorageCursor::AddFilter(
        std::make_unique<TFilter>(*this, std::move(callback), options.AfterOtherFilters));
}

// The order matters: verification resolves the columns and their types, normalization then looks
// for columns on each side of the comparison, and preparation works on the tree in its final
// shape.
ExpressionHolder TDataCursor::PrepareFilterExpression(std::string_view text, const TFilterOptions& options) {
    ExpressionHolder tree = ParseFilterExpression(text);
    VerifyFilterExpression(*tree);
    NormalizeFilterComparison(*tree);
    return PrepareExpressionTree(*tree, FilterEvaluation(nullptr),
                                 TPrepareOptions{.NoPartialCompare = options.NoPartialCompare,
                                                 .CaseInsensitive = options.CaseInsensitive});
}

ExpressionHolder TDataCursor::ParseFilterExpression(std::string_view text) {
    TExpressionParser parser(this);
    parser.ErrorCode = ZELTRA_INVALIDFILTER;
    parser.DatabaseName = GetDatabaseName();
    parser.TableName = GetDisplayName();
    parser.ContextPhrase = rtl::ShortString(kFilterContext);
    parser.SetText(text, 1, 1);
    // The parser must stand on the first token before ParseExpression is called.
    parser.NextToken();
    ExpressionHolder tree = parser.ParseExpression(parseoption::Predicates);
    // The whole text is the filter: what follows a complete expression is an error, never dropped.
    if (!parser.TokenIs(tokenkind::End)) parser.InvalidExpressionError(false);
    return tree;
}

void TDataCursor::VerifyFilterExpression(TExpToken& tree) {
    TFilterColumns columns(*this);
    TExpressionVerifier verifier(this);
    verifier.ErrorCode = ZELTRA_INVALIDFILTER;
    verifier.DatabaseName = GetDatabaseName();
    verifier.TableName = GetDisplayName();
    verifier.ContextPhrase = rtl::ShortString(kFilterContext);
    verifier.SetColumnLookup(&columns);
    // A bare boolean or integer value where a condition stands is compared
    // with TRUE, so Active AND Qty is (Active = TRUE) AND (Qty = TRUE).
    verifier.Verify(tree, true, true);
    // Tested after verification, because that step may already have turned a bare integer such as
    // Qty into Qty = TRUE. What still has another type, such as a lone string value, cannot decide
    // whether a record passes.
    if (tree.DataType != fieldtype::Boolean)
        GetDataEngine().RaiseError(ZELTRA_INVALIDFILTER,
                                   {.DatabaseName = GetDatabaseName(),
                                    .TableName = GetDisplayName(),
                                    .Detail = "filter expression must be a boolean expression",
                                    .Line = 1,
                                    .Column = 1});
}

// Puts the column on the left of a comparison: 5 < Qty has a column only on its right side and is
// reversed in place, while Qty > 5 and Qty = Total stay as they are. Only a comparison at the top
// of the tree is treated; those under an AND are not reached.
void TDataCursor::NormalizeFilterComparison(TExpToken& tree) {
    // Unary nodes above the comparison are stepped over and stay in place, so a negated comparison
    // is normalized beneath its negation.
    TExpToken* node = &tree;
    while (node->TokenClass == tokenclass::Unary && node->Operand1 != nullptr) node = node->Operand1;
    if (node->TokenClass != tokenclass::Binary || !IsComparisonOpcode(node->Opcode)) return;
    if (!ExpressionHasColumn(node->Operand1) && ExpressionHasColumn(node->Operand2)) ReverseComparison(*node);
}

// Matches by name without regard to case and passes over calculated fields. The qualifier takes no
// part in the match. On failure the column token is left untouched and false is returned.
bool TDataCursor::ResolveFilterColumn(TExpToken& column) const {
    const auto named = [&](const TFieldDefinition* def) {
        return def != nullptr && !def->Calculated() &&
               rtl::AnsiSameText(std::string(def->Name()), std::string(column.ColumnName));
    };
    const auto stored =
        std::ranges::find_if(fieldDefs_, [&](const TFieldDefinition& def) { return named(&def); });
    const TFieldDefinition* found = stored == fieldDefs_.end() ? nullptr : &*stored;
    // The built-in fields are tried only when no field of the cursor matched, so a field of the
    // same name takes precedence over them.
    for (const int16_t builtIn : {TFieldDefinition::kRecordIDFieldNo, TFieldDefinition::kRecordHashFieldNo})
        if (found == nullptr && named(GetTableFieldDef(builtIn))) found = GetTableFieldDef(builtIn);
    if (found == nullptr) return false;
    column.FieldNo = found->FieldNumber();
    column.Qualifier = "";
    column.DataType = found->FieldType();
    column.SubType = found->SubType();
    column.Scale = found->Decimals();
    // The storage size counts a string's terminator, so a field declared with 20 characters gives
    // the token 21 bytes.
    column.SetDataSize(found->StorageSize());
    return true;
}

}  // namespace zeltra
