/*
 * Turns token class numbers into words for messages and aggregate names into opcodes, both by
 * lookup in constant tables.
 */
#include "engine/expr/expression_codes.h"

#include <array>
#include <utility>

#include "platform/rtl/ansi_case.h"

namespace zeltra {

std::string_view TokenClassName(uint8_t tokenClass) {
    // The array position is the class number, so each word must stay at its own index. Classes 0
    // and 7 hold empty strings, and 9 or more fails the bounds test and gives an empty view too.
    static constexpr std::array<std::string_view, 9> kNames = {"",
                                                               "unary operator",
                                                               "binary operator",
                                                               "compare operator",
                                                               "extended binary operator",
                                                               "column name",
                                                               "constant value",
                                                               "",
                                                               "function name"};
    return tokenClass < kNames.size() ? kNames[tokenClass] : std::string_view();
}

uint8_t AggregateOpcode(std::string_view name) {
    static constexpr std::pair<std::string_view, uint8_t> kAggregates[] = {
        {"SUM", opcode::Sum},       {"RUNSUM", opcode::RunSum}, {"AVG", opcode::Avg},
        {"STDDEV", opcode::StdDev}, {"MIN", opcode::Min},       {"MAX", opcode::Max},
        {"COUNT", opcode::Count},   {"LIST", opcode::List}};
    // Only a whole name matches, so "sum" gives 21 while "SUMS" runs through the list and gives 0.
    for (const auto& [word, code] : kAggregates)
        if (rtl::AnsiSameText(name, word)) return code;
    return opcode::None;
}

}  // namespace zeltra
