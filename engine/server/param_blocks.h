#pragma once
// The parameter blocks of statements and server procedures as they travel:
// a count (2 bytes), that many 768-byte field definitions, then per
// parameter its slot (a presence byte and the value of the definition's
// size) and, after a BLOB's slot, the BLOB's bytes.
//
// A block comes from outside: its count is checked (at most 1023) before
// anything is allocated; the value buffer is sized by the server from the
// slots it was sent, and every definition's offset plus its slot must lie
// inside it; a BLOB's bytes must be as long as its slot says. A block that
// breaks a rule raises 11279 and is not used.
#include <cstdint>
#include <span>
#include <vector>

#include "engine/components/param_block.h"

namespace zeltra {

class TDataEngine;
class TMessageReader;
class TMessageWriter;

inline constexpr int32_t kMaxWireParams = 1023;

// The bytes of one parameter's slot: the presence byte and the value, for a
// BLOB its length and the handle of its bytes.
std::size_t ParamSlotSize(const TFieldDefinition& definition);

TParamBlock ReadParamBlock(TDataEngine& engine, TMessageReader& reader);
// A block without definitions, or without a buffer, goes as count 0.
void WriteParamBlock(TMessageWriter& writer, std::span<const TFieldDefinition> definitions,
                     std::span<const uint8_t> buffer, const std::vector<std::vector<uint8_t>>& blobs);

}  // namespace zeltra
