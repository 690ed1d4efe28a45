#include "engine/expr/functions/random_source.h"

#include <mutex>
#include <random>

namespace zeltra {

namespace {

struct GuardedGenerator {
    std::mutex section;
    std::mt19937_64 engine{std::random_device{}()};
};

GuardedGenerator& Generator() {
    static GuardedGenerator generator;
    return generator;
}

}  // namespace

double RandomFraction() {
    GuardedGenerator& generator = Generator();
    std::lock_guard lock(generator.section);
    // The top 53 bits scaled by 2^-53: every double in [0, 1) this can give, and never 1.
    return static_cast<double>(generator.engine() >> 11) * 0x1.0p-53;
}

int32_t RandomBelow(int32_t Range) {
    if (Range <= 0) return 0;
    GuardedGenerator& generator = Generator();
    std::lock_guard lock(generator.section);
    return std::uniform_int_distribution<int32_t>(0, Range - 1)(generator.engine);
}

}  // namespace zeltra
