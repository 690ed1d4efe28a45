#include "engine/storage/tables/commit_proof.h"

#include <algorithm>
#include <bit>

#include "engine/foundation/files/buffered_file.h"
#include "engine/foundation/files/engine_file.h"
#include "platform/rtl/endian.h"

namespace zeltra {

uint64_t ContentChecksum(std::span<const uint8_t> bytes) {
    // Eight bytes a step: every commit sums its whole journal image, and a
    // byte a step cost a single-row commit a fifth of its time.
    constexpr uint64_t kStepFactor = 0x9E3779B97F4A7C15ull;
    constexpr uint64_t kMixFactor = 0xBF58476D1CE4E5B9ull;
    const auto step = [&](uint64_t hash, uint64_t word) {
        return std::rotl(hash ^ word * kStepFactor, 29) * kMixFactor;
    };
    uint64_t hash = bytes.size();
    std::size_t at = 0;
    for (; at + sizeof(uint64_t) <= bytes.size(); at += sizeof(uint64_t))
        hash = step(hash, rtl::LoadLE<uint64_t>(bytes.data() + at));
    uint64_t tail = 0;
    for (std::size_t n = at; n < bytes.size(); ++n) tail |= uint64_t{bytes[n]} << (8 * (n - at));
    hash = step(hash, tail);
    // Every bit of the last words reaches every bit of the sum.
    hash ^= hash >> 31;
    hash *= kMixFactor;
    return hash ^ (hash >> 29);
}

TCommitProof TCommitProof::Of(const TBufferedFile& units, TEngineFile& file, std::span<const uint8_t> header,
                              const TCommitProof* earlier) {
    TCommitProof proof;
    if (earlier != nullptr) proof.Units = earlier->Units;
    proof.UnitSize = units.GetUnitSize();
    proof.Header.assign(header.begin(), header.end());
    // A unit past the end grows the file to its own end; the header never does.
    proof.Size = std::max<int64_t>(file.GetSize(), static_cast<int64_t>(header.size()));
    units.VisitModifiedImages([&](int64_t offset, std::span<const uint8_t> image) {
        proof.Units[offset] = ContentChecksum(image);
        proof.Size = std::max(proof.Size, offset + static_cast<int64_t>(image.size()));
    });
    return proof;
}

bool TCommitProof::HeldBy(TEngineFile& file) const {
    if (file.GetSize() != Size) return false;
    std::vector<uint8_t> bytes(Header.size());
    if (file.ReadAt(0, bytes.data(), static_cast<int32_t>(bytes.size())) !=
            static_cast<int32_t>(bytes.size()) ||
        bytes != Header)
        return false;
    bytes.resize(static_cast<std::size_t>(UnitSize));
    return std::all_of(Units.begin(), Units.end(), [&](const auto& unit) {
        return file.ReadAt(unit.first, bytes.data(), UnitSize) == UnitSize &&
               ContentChecksum(bytes) == unit.second;
    });
}

}  // namespace zeltra
