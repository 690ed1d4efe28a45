#pragma once
// Parameter blocks: the parameters of a statement's execution or a server
// procedure call as one buffer of slots with their definitions, and the form
// in which they travel between client and server: a count (2 bytes), that
// many 768-byte field definitions, then per parameter its slot (a presence
// byte and the value of the definition's size) and, after a BLOB's slot, the
// BLOB's bytes.
//
// A block read from the wire is outside input: its count is checked (at
// most 1023) before anything is allocated; the value buffer is sized by the
// reader from the slots it was sent, and every definition's offset plus its
// slot must lie inside it; a BLOB's bytes must be as long as its slot says.
// A block that breaks a rule is refused and not used.
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "engine/foundation/core/engine_hooks.h"
#include "engine/foundation/values/field_types.h"
#include "engine/sql/query_statement.h"

namespace zeltra {

class TMessageReader;
class TMessageWriter;

// The most parameters a statement or procedure takes: the wire's cap, kept
// for local statements too, so that a component fails alike either way.
inline constexpr int32_t kMaxStatementParams = 1023;
inline constexpr std::size_t kMaxParamBufferSize = 65535;
// A BLOB's slot after its presence byte: the length, then the handle of its bytes.
inline constexpr std::size_t kBlobReferenceSize = sizeof(int32_t) + sizeof(uint32_t);

struct TParamBlock {
    std::vector<TFieldDefinition> Definitions;
    std::vector<uint8_t> Buffer;
    // Handle n is entry n.
    std::vector<std::vector<uint8_t>> BlobValues;

    // What Execute reads; valid while the block lives unchanged.
    TStatementParams View();

private:
    std::vector<std::span<const uint8_t>> blobViews_;
};

// The bytes of one parameter's slot: the presence byte and the value, for a
// BLOB its length and the handle of its bytes.
std::size_t ParamSlotSize(const TFieldDefinition& definition);

// Refuse must raise; it is told why the block cannot be taken.
TParamBlock ReadParamBlock(TMessageReader& reader, const std::function<void(const std::string& why)>& refuse);
// A block without definitions, or without a buffer, goes as count 0. A BLOB
// slot's handle names its bytes in Blobs.
void WriteParamBlock(TMessageWriter& writer, const TStatementParams& params);

// A block as the engine's server-procedure event takes its parameters.
TServerProcedureParams ToProcedureParams(TParamBlock block);
// The definitions of an event's parameters: at most its count, at most
// kMaxStatementParams and only whole definitions, whatever the event left there.
std::vector<TFieldDefinition> ProcedureParamDefinitions(const TServerProcedureParams& params);

}  // namespace zeltra
