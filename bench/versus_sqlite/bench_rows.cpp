/*
 * Draws each row's fields from one generator in a fixed order, so adding, removing or moving a
 * draw changes the data that follows for the same seed.
 */
#include "versus_sqlite/bench_rows.h"

#include <random>

namespace zeltra::versus {

namespace {

std::string Letters(std::mt19937& random, std::size_t length) {
    std::string text(length, ' ');
    for (char& c : text) c = static_cast<char>('a' + random() % 26);
    return text;
}

}  // namespace

std::vector<TBenchRow> MakeRows(int32_t first, int32_t count, uint32_t seed) {
    std::mt19937 random(seed);
    std::vector<TBenchRow> rows;
    rows.reserve(static_cast<std::size_t>(count));
    for (int32_t n = 0; n < count; ++n) {
        TBenchRow row;
        row.Id = first + n;
        // The Id in front keeps the codes unique; letters make up 20 to 40 characters.
        std::string code = "C" + std::to_string(row.Id) + "-";
        // The prefix counts towards the length: for Id 5, "C5-" takes 3, leaving 17 to 37 letters.
        // The subtraction is unsigned, so the prefix must not exceed 20 characters; the longest Id
        // keeps it at 13.
        row.Code = code + Letters(random, 20 + random() % 21 - code.size());
        row.Name = Letters(random, 20 + random() % 21);
        row.Day = kFirstDay + static_cast<int32_t>(random() % kDaySpan);
        row.Amount = std::uniform_real_distribution<double>(0, kAmountSpan)(random);
        row.Employee = static_cast<int32_t>(random() % kEmployees);
        rows.push_back(std::move(row));
    }
    return rows;
}

}  // namespace zeltra::versus
