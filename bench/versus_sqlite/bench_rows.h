#pragma once
// The rows both engines store: an integer key, a unique code and a name of
// 20 to 40 characters, a day, an amount and the employee the row belongs to,
// made from a fixed seed so that every run and both sides see the same data.
#include <cstdint>
#include <string>
#include <vector>

namespace zeltra::versus {

struct TBenchRow {
    int32_t Id = 0;
    std::string Code;  // unique
    std::string Name;
    int32_t Day = 0;  // days as the engine stores a date
    double Amount = 0;
    int32_t Employee = 0;
};

inline constexpr int32_t kTableRows = 100'000;
// The days spread evenly over this many, from kFirstDay on.
inline constexpr int32_t kFirstDay = 738'000;
inline constexpr int32_t kDaySpan = 1000;
// Amounts lie in [0, kAmountSpan).
inline constexpr double kAmountSpan = 1000.0;
// Employees number 0 to kEmployees - 1; each has about 20 rows of the table.
inline constexpr int32_t kEmployees = kTableRows / 20;

// Rows with Ids first, first + 1, ... in that order; seed picks the rest.
std::vector<TBenchRow> MakeRows(int32_t first, int32_t count, uint32_t seed);

}  // namespace zeltra::versus
