#pragma once
// A table design as the create and alter requests carry it, written by hand.
#include <cstdint>
#include <functional>
#include <string>

#include "engine/cursor/maintenance/table_design.h"
#include "engine/storage/files/index_descriptor.h"
#include "engine/wire/message_writer.h"

namespace zeltra::testing {

// The settings both forms share, the full-text parameters (stop words:
// the count alone for -1) and, after the form's own bytes, the definitions.
inline void WriteDesign(TMessageWriter& w, const TTableDesign& design, int32_t stopWords,
                        const std::function<void(TMessageWriter&)>& formBytes) {
    const TTableOptions& options = design.Options;
    w.WriteValue<int32_t>(options.LocaleID);
    w.WriteValue<uint16_t>(options.UserMajorVersion);
    w.WriteValue<uint16_t>(options.UserMinorVersion);
    w.WriteBool(options.Encrypted);
    w.WriteText(options.Password.view());
    w.WriteText(options.Description.view());
    w.WriteValue<int32_t>(options.IndexPageSize);
    w.WriteValue<int32_t>(options.BlobBlockSize);
    w.WriteValue<int32_t>(options.LastAutoIncValue);
    w.WriteValue<int32_t>(stopWords);
    for (int32_t word = 0; word < stopWords; ++word) w.WriteText("word" + std::to_string(word));
    w.WriteText("");
    w.WriteText("");
    formBytes(w);
    w.WriteValue<uint16_t>(static_cast<uint16_t>(design.Fields.size()));
    for (const TFieldDefinition& field : design.Fields) w.WriteParam(field.bytes);
    w.WriteValue<uint8_t>(design.IndexCount);
    for (int slot = 0; slot <= design.IndexCount; ++slot) w.WriteParam(design.Indexes[slot].bytes);
    w.WriteParam(design.Indexes[kTextIndexSlot].bytes);
}

}  // namespace zeltra::testing
