// The string functions. Apart from POSITION, OCCURS and LENGTH they do not
// look at their arguments' NULL flags: a NULL argument takes part with the
// text its buffer holds (a NULL text holds the empty text), and a result that
// comes out empty is NULL. Result sizes follow the text actually produced and
// are checked before anything is built, so no count makes a buffer larger
// than the text it holds or larger than the language's longest text.
#include <algorithm>
#include <string>

#include "engine/expr/evaluate/function_evaluation.h"
#include "engine/expr/evaluate/operand_values.h"
#include "engine/foundation/text/text_helpers.h"
#include "platform/os/locale_text.h"

namespace zeltra {

namespace {

void ChangeCase(TExpToken& node, const TEvaluation& evaluation) {
    node.AssignValue(EvaluatedArgument(node, 0, evaluation));
    // A copy with its own terminator: a BLOB text need not end in one within its size.
    std::string text(TextValue(node));
    if (text.empty()) return;
    const auto locale = static_cast<uint32_t>(evaluation.Locale);
    if (node.Opcode == opcode::Upper)
        os::LocaleUpperCase(locale, text.data(), static_cast<int32_t>(text.size()));
    else
        os::LocaleLowerCase(locale, text.data());
    std::copy(text.begin(), text.end(), node.Value());
}

void Substring(TExpToken& node, const TEvaluation& evaluation) {
    std::string_view text = TextValue(EvaluatedArgument(node, 0, evaluation));
    int64_t start = std::max(CountOf(EvaluatedArgument(node, 1, evaluation)), 1);
    int64_t length = static_cast<int64_t>(text.size()) - start + 1;
    if (node.GetArgument(2) != nullptr)
        length = std::min<int64_t>(length, CountOf(EvaluatedArgument(node, 2, evaluation)));
    if (length <= 0) return WriteTextResult(node, {});
    WriteTextResult(node, text.substr(static_cast<std::size_t>(start - 1), static_cast<std::size_t>(length)));
}

void Replace(TExpToken& node, const TEvaluation& evaluation) {
    std::string_view subject = TextValue(EvaluatedArgument(node, 2, evaluation));
    std::string_view replacement = TextValue(EvaluatedArgument(node, 1, evaluation));
    std::string_view search = TextValue(EvaluatedArgument(node, 0, evaluation));
    CheckedTextSize(node, static_cast<uint64_t>(ReplacedLength(search, replacement, subject)) + 1);
    WriteTextResult(node, ReplaceChars(search, replacement, subject));
}

// POSITION and OCCURS: 0 when the text searched is NULL.
void Search(TExpToken& node, const TEvaluation& evaluation) {
    std::string_view sought = TextValue(EvaluatedArgument(node, 0, evaluation));
    const TExpToken& searched = EvaluatedArgument(node, 1, evaluation);
    int32_t found = 0;
    if (!searched.IsNull)
        found = node.Opcode == opcode::Position ? CharsPos(sought, TextValue(searched))
                                                : CountOccurrences(sought, TextValue(searched));
    WriteWholeResult(node, found);
}

void Trim(TExpToken& node, const TEvaluation& evaluation) {
    // The trim character is a constant the parser made, so it is read, not evaluated.
    const char trimChar = static_cast<char>(ReadValue<uint8_t>(Argument(node, 0)));
    const TExpToken& source = EvaluatedArgument(node, 1, evaluation);
    std::string text(TextValue(source));
    if (node.Opcode == opcode::TrimLeading) TrimCharLeft(text, trimChar);
    if (node.Opcode == opcode::TrimTrailing) TrimCharRight(text, trimChar);
    if (node.Opcode == opcode::TrimBoth) TrimCharBoth(text, trimChar);
    node.AssignValue(source);
    std::span<uint8_t> bytes = WritableBytes(node);
    std::fill(std::copy(text.begin(), text.end(), bytes.begin()), bytes.end(), uint8_t{0});
    if (text.empty()) node.IsNull = true;
}

void Length(TExpToken& node, const TEvaluation& evaluation) {
    const TExpToken& source = EvaluatedArgument(node, 0, evaluation);
    WriteWholeResult(node, source.IsNull ? 0 : static_cast<int64_t>(TextValue(source).size()));
}

void LeftOrRight(TExpToken& node, const TEvaluation& evaluation) {
    std::string_view text = TextValue(EvaluatedArgument(node, 0, evaluation));
    const auto count =
        std::min<std::size_t>(std::max(CountOf(EvaluatedArgument(node, 1, evaluation)), 0), text.size());
    WriteTextResult(node,
                    node.Opcode == opcode::Left ? text.substr(0, count) : text.substr(text.size() - count));
}

void Repeat(TExpToken& node, const TEvaluation& evaluation) {
    std::string_view text = TextValue(EvaluatedArgument(node, 0, evaluation));
    const int32_t times = std::max(CountOf(EvaluatedArgument(node, 1, evaluation)), 0);
    CheckedTextSize(node, uint64_t{text.size()} * static_cast<uint64_t>(times) + 1);
    WriteTextResult(node, times > 0 ? RepeatChars(text, times) : std::string());
}

void Concat(TExpToken& node, const TEvaluation& evaluation) {
    const TExpToken& first = EvaluatedArgument(node, 0, evaluation);
    JoinTexts(node, first, EvaluatedArgument(node, 1, evaluation), evaluation);
}

}  // namespace

bool EvaluateStringFunction(TExpToken& node, const TEvaluation& evaluation) {
    switch (node.Opcode) {
        case opcode::Upper:
        case opcode::Lower:
            ChangeCase(node, evaluation);
            return true;
        case opcode::Substring:
            Substring(node, evaluation);
            return true;
        case opcode::Replace:
            Replace(node, evaluation);
            return true;
        case opcode::Position:
        case opcode::Occurs:
            Search(node, evaluation);
            return true;
        case opcode::TrimLeading:
        case opcode::TrimTrailing:
        case opcode::TrimBoth:
            Trim(node, evaluation);
            return true;
        case opcode::Length:
            Length(node, evaluation);
            return true;
        case opcode::Left:
        case opcode::Right:
            LeftOrRight(node, evaluation);
            return true;
        case opcode::Repeat:
            Repeat(node, evaluation);
            return true;
        case opcode::Concat:
            Concat(node, evaluation);
            return true;
        default:
            return false;
    }
}

}  // namespace zeltra
