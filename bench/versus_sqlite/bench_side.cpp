/*
 * Folds rows one at a time into a digest by which two tables can be compared; the hash depends on
 * the order of the rows.
 */
#include "versus_sqlite/bench_side.h"

#include <bit>
#include <cstring>

namespace zeltra::versus {

void MixHash(uint64_t& hash, const void* bytes, std::size_t size) {
    constexpr uint64_t kFnvPrime = 1099511628211ull;
    const auto* byte = static_cast<const uint8_t*>(bytes);
    for (std::size_t n = 0; n < size; ++n) hash = (hash ^ byte[n]) * kFnvPrime;
}

void TTableDigest::Add(const TBenchRow& row) {
    // An empty table keeps a hash of 0; the first row sets the start value, so this test must come
    // before Rows is raised.
    if (Rows == 0) FieldHash = kHashStart;
    ++Rows;
    IdSum += row.Id;
    // The bit pattern is hashed, so 0.0 and -0.0 give different digests.
    const uint64_t amountBits = std::bit_cast<uint64_t>(row.Amount);
    MixHash(FieldHash, &row.Id, sizeof row.Id);
    // The terminating zero marks where each text ends.
    MixHash(FieldHash, row.Code.c_str(), row.Code.size() + 1);
    MixHash(FieldHash, row.Name.c_str(), row.Name.size() + 1);
    MixHash(FieldHash, &row.Day, sizeof row.Day);
    MixHash(FieldHash, &amountBits, sizeof amountBits);
    MixHash(FieldHash, &row.Employee, sizeof row.Employee);
}

}  // namespace zeltra::versus
