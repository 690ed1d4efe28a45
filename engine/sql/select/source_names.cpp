// Which tables a condition refers to, for the optimisers that decide where
// each part of a WHERE or ON condition is tested. Names are correlation
// names, compared without regard to case; several are kept ";"-separated.
#include <algorithm>
#include <string_view>
#include <vector>

#include "engine/expr/expression_inspection.h"
#include "engine/sql/data_query.h"
#include "engine/sql/select/condition_shapes.h"
#include "engine/sql/statement_kinds.h"
#include "platform/os/locale_text.h"

namespace zeltra {

namespace {

bool LessIgnoringCase(const rtl::ShortString& a, const rtl::ShortString& b) {
    return os::CompareShortText(a, b) < 0;
}

std::vector<rtl::ShortString> SortedNames(std::string_view text) {
    std::vector<rtl::ShortString> names;
    for (std::size_t start = 0;;) {
        const std::size_t end = std::min(text.find(';', start), text.size());
        names.emplace_back(text.substr(start, end - start));
        if (end == text.size()) break;
        start = end + 1;
    }
    std::ranges::sort(names, LessIgnoringCase);
    return names;
}

bool Includes(const std::vector<rtl::ShortString>& outer, const std::vector<rtl::ShortString>& inner) {
    return std::ranges::includes(outer, inner, LessIgnoringCase);
}

// Names are assigned by their own bytes, not copied whole: every execution of
// a statement asks this of each node of its WHERE clause.
std::string_view Cut(std::string_view text, std::size_t maxLength) {
    return text.substr(0, std::min<std::size_t>(maxLength, rtl::ShortString::kMaxLength));
}

// The FROM table a column belongs to: the one its qualifier names, or the
// only one of its query. Columns that need the tables' fields to be told
// apart are resolved once the tables are open.
TSourceTable* FindColumnSource(TDataQuery& query, const TExpToken& column) {
    if (column.SourceTable != nullptr) return column.SourceTable;
    if (column.Qualifier.empty())
        return query.SourceTables.size() == 1 ? query.SourceTables.front().get() : nullptr;
    for (const auto& source : query.SourceTables)
        if (os::CompareShortText(source->Alias, column.Qualifier) == 0) return source.get();
    return nullptr;
}

}  // namespace

bool TDataQuery::GetExpressionTables(TDataQuery& query, rtl::ShortString& names, std::size_t maxLength,
                                     TExpToken* expression) {
    names.assign({});
    if (expression == nullptr) return false;
    TExpToken& token = *expression;
    switch (token.TokenClass) {
        case tokenclass::Unary:
            return GetExpressionTables(query, names, maxLength, token.Operand1);
        case tokenclass::Binary:
        case tokenclass::Compare: {
            rtl::ShortString left, right;
            // Both sides name their tables, whether or not the first already spans.
            const bool leftSpans = GetExpressionTables(query, left, maxLength, token.Operand1);
            const bool rightSpans = GetExpressionTables(query, right, maxLength, token.Operand2);
            const bool spans = leftSpans || rightSpans;
            const bool different = MergeSourceNames(query, left, right, maxLength, names);
            // A comparison between two tables' columns is a join comparison, not a span.
            return spans || (!ComparesColumns(token) && different);
        }
        case tokenclass::Extended:
        case tokenclass::Function: {
            if (token.Opcode == opcode::InSubQuery || token.Opcode == opcode::NotInSubQuery) return true;
            for (std::size_t i = 0; i < token.ArgumentCount(); ++i) {
                rtl::ShortString argumentNames, merged;
                if (GetExpressionTables(query, argumentNames, maxLength, token.GetArgument(i))) return true;
                if (names.empty()) {
                    names.assign(argumentNames.view());
                } else if (MergeSourceNames(query, names, argumentNames, maxLength, merged)) {
                    return true;
                }
            }
            return false;
        }
        case tokenclass::Column: {
            TDataQuery& owner = token.Query != nullptr ? *token.Query : query;
            // The columns of a canned IN sub-query are its own business.
            if (&owner != &query && owner.NestingKind == nestingkind::InSubQuery && !owner.LiveResult)
                return false;
            if (TSourceTable* source = FindColumnSource(owner, token)) {
                token.SourceTable = source;
                token.Qualifier.assign(source->Alias.view());
            }
            names.assign(Cut(token.Qualifier, maxLength));
            return false;
        }
        default:
            names.assign(Cut(token.Qualifier, maxLength));
            return false;
    }
}

bool TDataQuery::MergeSourceNames(TDataQuery& /*query*/, const rtl::ShortString& left,
                                  const rtl::ShortString& right, std::size_t maxLength,
                                  rtl::ShortString& result) {
    result.assign({});
    if (left.empty() || right.empty()) {
        result.assign(Cut(left.empty() ? right.view() : left.view(), maxLength));
        return false;
    }
    const bool lists =
        left.view().find(';') != std::string_view::npos || right.view().find(';') != std::string_view::npos;
    if (!lists) {
        if (os::CompareShortText(left, right) == 0) {
            result.assign(left.view());
            return false;
        }
        result.assign(Cut(left.str() + ";" + right.str(), maxLength));
        return true;
    }
    const std::vector<rtl::ShortString> leftNames = SortedNames(left);
    const std::vector<rtl::ShortString> rightNames = SortedNames(right);
    if (Includes(leftNames, rightNames)) {
        result.assign(left.view());
        return false;
    }
    if (Includes(rightNames, leftNames)) {
        result.assign(right.view());
        return false;
    }
    return true;
}

bool TDataQuery::HasJoinComparison(TDataQuery& query, TExpToken* expression) {
    if (expression == nullptr) return false;
    const TExpToken& token = *expression;
    if (token.TokenClass == tokenclass::Unary) return HasJoinComparison(query, token.Operand1);
    if (token.TokenClass == tokenclass::Binary && (token.Opcode == opcode::And || token.Opcode == opcode::Or))
        return HasJoinComparison(query, token.Operand1) || HasJoinComparison(query, token.Operand2);
    if (!ComparesColumns(token)) return false;
    rtl::ShortString left, right, merged;
    GetExpressionTables(query, left, 255, token.Operand1);
    GetExpressionTables(query, right, 255, token.Operand2);
    return MergeSourceNames(query, left, right, 255, merged);
}

}  // namespace zeltra
