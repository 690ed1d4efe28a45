#pragma once
// What evaluating a filter narrowed by the filters before it reads besides
// the table: the newest stamp among those that were active, how many they
// were, and the record slots. A filter's stamp changes whenever its bitmap or
// its active state may have, always to a value no filter had before, so any
// such change among the filters before it, or of which are active, changes
// these figures.
#include <cstddef>
#include <cstdint>

namespace zeltra {

struct TFilterInputs {
    uint64_t NewestPriorStamp = 0;
    std::size_t PriorCount = 0;
    int32_t Slots = 0;
    friend bool operator==(const TFilterInputs&, const TFilterInputs&) = default;
};

}  // namespace zeltra
