/*
 * Names result columns in two steps: BaseResultName picks or builds a name, and UniqueResultName
 * numbers it until neither a reserved name nor the caller's test refuses it. Both shorten from the
 * front, so the end of a long name survives.
 */
#include "engine/sql/select/result_names.h"

#include <string>

#include "engine/sql/grammar/clause_items.h"
#include "engine/sql/statement_kinds.h"
#include "platform/os/locale_text.h"

namespace zeltra {

namespace {

std::string_view LastCharacters(std::string_view text, std::size_t count) {
    // The result is a view into text, so callers copy it before text goes away.
    return text.size() > count ? text.substr(text.size() - count) : text;
}

std::string_view AggregatePrefix(uint8_t kind) {
    switch (kind) {
        case aggregatekind::Sum:
            return "Sum Of ";
        case aggregatekind::RunSum:
            return "Running Sum Of ";
        case aggregatekind::Min:
            return "Min Of ";
        case aggregatekind::Max:
            return "Max Of ";
        case aggregatekind::Avg:
            return "Average Of ";
        case aggregatekind::StdDev:
            return "StdDev Of ";
        case aggregatekind::Count:
            return "Count Of ";
        default:
            return "List Of ";
    }
}

}  // namespace

rtl::ShortString BaseResultName(const TResultField& item) {
    if (!item.NameIsDerived)
        return rtl::ShortString(LastCharacters(item.ResultName.view(), kMaxResultNameLength));
    const bool expression = item.ColumnName.empty();
    std::string name;
    // For Sum, a column Price gives "Sum Of Price" and an expression "Sum Of Expr"; a List over an
    // expression has its own wording, with a small "of".
    if (item.AggregateKind == aggregatekind::None)
        name = expression ? "Expression" : item.ColumnName.str();
    else if (!expression)
        name = std::string(AggregatePrefix(item.AggregateKind)) + item.ColumnName.str();
    else
        name = item.AggregateKind == aggregatekind::List
                   ? "List of Expr"
                   : std::string(AggregatePrefix(item.AggregateKind)) + "Expr";
    return rtl::ShortString(LastCharacters(name, kMaxResultNameLength));
}

rtl::ShortString UniqueResultName(const rtl::ShortString& name,
                                  const std::function<bool(const rtl::ShortString&)>& taken) {
    const auto refused = [&](const rtl::ShortString& candidate) {
        return os::CompareShortText(candidate, "RecordID") == 0 ||
               os::CompareShortText(candidate, "RecordHash") == 0 || taken(candidate);
    };
    rtl::ShortString candidate = name;
    for (uint32_t n = 1; refused(candidate); ++n) {
        const std::string suffix = "_" + std::to_string(n);
        // Cut from the original name, not the last candidate, so suffixes do not pile up. A
        // 60-character name keeps its last 58 characters before "_1" and 57 before "_10".
        const std::string_view base = LastCharacters(name.view(), kMaxResultNameLength - suffix.size());
        candidate = rtl::ShortString(std::string(base) + suffix);
    }
    return candidate;
}

}  // namespace zeltra
