#include "versus_sqlite/bench_side.h"

#include <bit>
#include <cstring>

namespace zeltra::versus {

namespace {

// FNV-1a: every byte of every field moves the hash, in order.
constexpr uint64_t kFnvPrime = 1099511628211ull;

void Mix(uint64_t& hash, const void* bytes, std::size_t size) {
    const auto* byte = static_cast<const uint8_t*>(bytes);
    for (std::size_t n = 0; n < size; ++n) hash = (hash ^ byte[n]) * kFnvPrime;
}

}  // namespace

void TTableDigest::Add(const TBenchRow& row) {
    if (Rows == 0) FieldHash = 14695981039346656037ull;
    ++Rows;
    IdSum += row.Id;
    const uint64_t amountBits = std::bit_cast<uint64_t>(row.Amount);
    Mix(FieldHash, &row.Id, sizeof row.Id);
    // The terminating zero marks where each text ends.
    Mix(FieldHash, row.Code.c_str(), row.Code.size() + 1);
    Mix(FieldHash, row.Name.c_str(), row.Name.size() + 1);
    Mix(FieldHash, &row.Day, sizeof row.Day);
    Mix(FieldHash, &amountBits, sizeof amountBits);
    Mix(FieldHash, &row.Employee, sizeof row.Employee);
}

}  // namespace zeltra::versus
