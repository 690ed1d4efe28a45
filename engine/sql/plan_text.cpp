#include "engine/sql/plan_text.h"

#include "engine/expr/parse/expression_parser.h"
#include "engine/foundation/core/engine_error.h"
#include "engine/foundation/text/plan_words.h"
#include "engine/foundation/values/number_text.h"

namespace zeltra {

namespace {

constexpr std::size_t kRuleWidth = 80;
constexpr std::string_view kHiddenPassword = "'****'";

// The offset where the scanner's 1-based line and column lie: lines end at
// CR LF, CR or LF, as the scanner counts them.
std::size_t OffsetOf(std::string_view text, int32_t line, int32_t column) {
    std::size_t offset = 0;
    for (int32_t l = 1; l < line && offset < text.size(); ++l) {
        while (offset < text.size() && text[offset] != '\r' && text[offset] != '\n') ++offset;
        if (offset < text.size() && text[offset] == '\r') ++offset;
        if (offset < text.size() && text[offset] == '\n') ++offset;
    }
    return offset + static_cast<std::size_t>(column - 1);
}

std::string RemoveTrailingBlanks(std::string text) {
    while (!text.empty() && static_cast<unsigned char>(text.back()) <= ' ') text.pop_back();
    return text;
}

}  // namespace

std::string PlanStatementText(std::string_view sql) {
    std::string shown(sql);
    // Where the literals lie, found with the statement's own scanner, then
    // replaced from the last so earlier offsets stay valid.
    struct Literal {
        std::size_t offset, length;
    };
    std::vector<Literal> literals;
    TExpressionParser scanner(nullptr);
    scanner.SetText(shown, 1, 1);
    bool afterEncrypted = false;
    bool afterWith = false;
    try {
        for (scanner.NextToken(); !scanner.TokenIs(tokenkind::End); scanner.NextToken()) {
            if (afterEncrypted && scanner.TokenIsKeyword("WITH")) {
                afterWith = true;
                scanner.NextToken();
                afterWith = false;
                if (scanner.TokenIsString())
                    literals.push_back({OffsetOf(shown, scanner.Line(), scanner.TokenColumn()),
                                        scanner.GetTokenText().size()});
            }
            afterEncrypted = scanner.TokenIsKeyword("ENCRYPTED");
        }
    } catch (const EZELTRAEngineError&) {
        // A text the scanner cannot read to its end (an unterminated literal,
        // name or comment) is the parser's to report; it is shown as it
        // stands, but a password whose literal never ends is hidden to the end.
        const std::size_t at = OffsetOf(shown, scanner.Line(), scanner.TokenColumn());
        if (afterWith && at < shown.size() && shown[at] == '\'') literals.push_back({at, shown.size() - at});
    }
    for (auto it = literals.rbegin(); it != literals.rend(); ++it)
        shown.replace(it->offset, it->length, kHiddenPassword);
    return RemoveTrailingBlanks(std::move(shown));
}

std::vector<std::string> PlanHeader(TPlanScope scope, uint8_t setOperation, std::string_view sql) {
    const char rule = scope == TPlanScope::Statement ? '=' : '-';
    std::string title;
    switch (scope) {
        case TPlanScope::Statement:
            title = "SQL statement (Executed with 4.30 Build 2)";
            break;
        case TPlanScope::SubQuery:
            title = "Sub-query";
            break;
        case TPlanScope::SetOperation:
            title = SetOperationText(setOperation).str() + " query";
            break;
    }
    return {std::string(kRuleWidth, rule), title, std::string(kRuleWidth, rule), "",
            PlanStatementText(sql),        ""};
}

std::vector<std::string> PlanFooter(TPlanScope scope, int32_t rowsAffected, double seconds) {
    if (scope != TPlanScope::Statement) return {std::string(kRuleWidth, '-'), ""};
    const std::string rule(kRuleWidth, '=');
    return {rule,
            ">>>>> " + std::to_string(rowsAffected) + " rows affected in " + FloatToText(seconds).str() +
                " seconds",
            rule};
}

}  // namespace zeltra
