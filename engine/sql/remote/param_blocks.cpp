/*
 * Reads and writes parameter blocks in their wire form and repacks them for the server-procedure
 * event. Both directions take each slot's length from ParamSlotSize, which keeps reader and writer
 * in step. A BLOB's bytes live outside the value buffer and its slot holds only a length and an
 * index. That index has meaning only beside its own BLOB list, so writing clears it and reading
 * assigns a new one.
 */
#include "engine/sql/remote/param_blocks.h"

#include <algorithm>
#include <string>

#include "engine/foundation/values/field_type_codes.h"
#include "engine/wire/message_reader.h"
#include "engine/wire/message_writer.h"
#include "platform/rtl/endian.h"

namespace zeltra {
namespace {

bool IsBlob(const TFieldDefinition& definition) {
    return definition.FieldType() == fieldtype::Blob;
}

}  // namespace

TStatementParams TParamBlock::View() {
    // Refilled on every call, so that BLOBs added since the last one are seen and position n still
    // answers to handle n.
    blobViews_.assign(BlobValues.begin(), BlobValues.end());
    return {.Definitions = Definitions, .Buffer = Buffer, .Blobs = blobViews_};
}

std::size_t ParamSlotSize(const TFieldDefinition& definition) {
    // A BLOB takes 1 + 4 + 4 = 9 bytes here, whatever storage size its definition gives.
    return 1 + (IsBlob(definition) ? kBlobReferenceSize : definition.StorageSize());
}

TParamBlock ReadParamBlock(TMessageReader& reader,
                           const std::function<void(const std::string& why)>& refuse) {
    const auto count = reader.ReadValue<int16_t>();
    // If refuse returned, a count of -1 would become a huge size in the resize below.
    if (count < 0 || count > kMaxStatementParams) refuse("count " + std::to_string(count));
    TParamBlock block;
    block.Definitions.resize(static_cast<std::size_t>(count));
    std::size_t bufferSize = 0;
    for (TFieldDefinition& definition : block.Definitions) {
        reader.ReadExact(definition.bytes);
        bufferSize += ParamSlotSize(definition);
    }
    if (bufferSize > kMaxParamBufferSize) refuse("values too large");
    block.Buffer.assign(bufferSize, 0);
    for (const TFieldDefinition& definition : block.Definitions) {
        const std::size_t slotSize = ParamSlotSize(definition);
        // Slots arrive in definition order but land at the offset each definition names. In a
        // 10-byte buffer a 5-byte slot fits at offset 5, while offset 6 would end at 11 and is
        // refused.
        if (definition.Offset() + slotSize > block.Buffer.size())
            refuse("parameter " + std::to_string(definition.FieldNumber()) + " outside its buffer");
        uint8_t* slot = block.Buffer.data() + definition.Offset();
        reader.ReadExact({slot, slotSize});
        if (!IsBlob(definition)) continue;
        const std::span<const uint8_t> bytes = reader.ReadParam();
        // Checked for a NULL BLOB too; a negative length can never match.
        if (rtl::LoadLE<int32_t>(slot + 1) != static_cast<int64_t>(bytes.size())) refuse("BLOB length");
        // Replaces the sent handle with the index the next line fills, so it must run before the
        // append: the second BLOB gets 1.
        rtl::StoreLE<uint32_t>(slot + 1 + sizeof(int32_t), static_cast<uint32_t>(block.BlobValues.size()));
        block.BlobValues.emplace_back(bytes.begin(), bytes.end());
    }
    return block;
}

void WriteParamBlock(TMessageWriter& writer, const TStatementParams& params) {
    const std::span<const TFieldDefinition> definitions = params.Definitions;
    const std::span<const uint8_t> buffer = params.Buffer;
    if (definitions.empty() || buffer.empty()) {
        writer.WriteValue<int16_t>(0);
        return;
    }
    writer.WriteValue<int16_t>(static_cast<int16_t>(definitions.size()));
    for (const TFieldDefinition& definition : definitions) writer.WriteParam(definition.bytes);
    std::vector<uint8_t> slot;
    for (const TFieldDefinition& definition : definitions) {
        // A slot the buffer does not hold goes as NULL.
        slot.assign(ParamSlotSize(definition), 0);
        const std::size_t offset = definition.Offset();
        if (offset + slot.size() <= buffer.size())
            std::copy_n(buffer.begin() + static_cast<std::ptrdiff_t>(offset), slot.size(), slot.begin());
        // Stays empty for a NULL BLOB and for a handle beyond Blobs; the latter keeps its presence
        // byte and goes as an empty BLOB.
        std::span<const uint8_t> bytes;
        if (IsBlob(definition) && slot[0] != 0) {
            const uint32_t handle = rtl::LoadLE<uint32_t>(slot.data() + 1 + sizeof(int32_t));
            if (handle < params.Blobs.size()) bytes = params.Blobs[handle];
        }
        if (IsBlob(definition)) {
            // The length comes from the bytes really sent, not from the caller's slot, so it
            // passes the reader's length check.
            rtl::StoreLE<int32_t>(slot.data() + 1, static_cast<int32_t>(bytes.size()));
            rtl::StoreLE<uint32_t>(slot.data() + 1 + sizeof(int32_t), 0);
        }
        writer.WriteParam(slot);
        // Sent even when empty, because the reader expects bytes after each BLOB slot.
        if (IsBlob(definition)) writer.WriteParam(bytes);
    }
}

TServerProcedureParams ToProcedureParams(TParamBlock block) {
    TServerProcedureParams params;
    params.Count = static_cast<int32_t>(block.Definitions.size());
    for (const TFieldDefinition& definition : block.Definitions)
        params.Descriptors.insert(params.Descriptors.end(), definition.bytes.begin(), definition.bytes.end());
    params.Values = std::move(block.Buffer);
    params.Blobs = std::move(block.BlobValues);
    return params;
}

std::vector<TFieldDefinition> ProcedureParamDefinitions(const TServerProcedureParams& params) {
    // A negative count becomes 0. With a count of 3 and 1600 descriptor bytes, 1600 / 768 leaves
    // two whole definitions, and the tail is ignored.
    const auto count = static_cast<std::size_t>(std::clamp<int32_t>(params.Count, 0, kMaxStatementParams));
    std::vector<TFieldDefinition> definitions(
        std::min(count, params.Descriptors.size() / TFieldDefinition::kSize));
    for (std::size_t i = 0; i < definitions.size(); ++i)
        std::copy_n(params.Descriptors.begin() + static_cast<std::ptrdiff_t>(i * TFieldDefinition::kSize),
                    TFieldDefinition::kSize, definitions[i].bytes.begin());
    return definitions;
}

}  // namespace zeltra
