#pragma once
// The configuration as the bytes of its file body, before compression: lists
// as a 4-byte count and their items, texts as a 4-byte length and their
// characters, all little-endian. Which record fields an older file carries
// depends on the version it was written by; this server writes every field.
//
// The reader trusts no count or length: each is checked against the bytes
// left before anything is allocated, and a text over 255 characters is
// damage, so a damaged or hostile file ends in TConfigDamage, never in a
// huge allocation.
#include <cstdint>
#include <span>
#include <stdexcept>
#include <vector>

#include "engine/server/configuration/config_records.h"

namespace zeltra {

// Versions of the layouts, x 10000.
inline constexpr int64_t kConfigVersionWritten = 43000;
inline constexpr int64_t kFirstCompressedVersion = 40000;  // older files use a scrambled layout
inline constexpr int64_t kLastWithoutProcedures = 40400;
inline constexpr int64_t kFirstWithUserLimit = 40900;
inline constexpr int64_t kFirstWithDatabaseDescription = 42200;
inline constexpr int64_t kFirstWithProcedureDescription = 42300;

struct TConfigDamage : std::runtime_error {
    using std::runtime_error::runtime_error;
};

std::vector<uint8_t> WriteConfigImage(const TConfigState& state);
// The configuration a file of Version holds; raises TConfigDamage.
TConfigState ReadConfigImage(std::span<const uint8_t> image, int64_t version);

}  // namespace zeltra
