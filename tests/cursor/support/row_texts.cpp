/*
 * Turns the fields of records into text and text back into fields, letting the engine's own field
 * conversion do the work for all types but BLOBs, whose bytes pass unchanged. Reading walks the
 * cursor from its beginning and renders the asked fields in the order given. Writing starts from
 * an initialized record, sets the named fields and appends it once. Reading relies on a null flag
 * byte at a field's offset with the value right behind it.
 */
#include "cursor/support/row_texts.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "engine/foundation/values/value_conversion.h"

namespace zeltra::cursortest {
namespace {

constexpr uint16_t kTextSize = 513;

// The position is the distance from the start of the cursor's own definitions plus one, so the
// third definition gives 3. The definition must therefore be a reference into that array, as
// FindFieldDef hands out here; a copy would give a meaningless number.
int16_t PositionOf(const TDataCursor& cursor, const TFieldDefinition& def) {
    return static_cast<int16_t>(&def - cursor.FieldDefs().data() + 1);
}

std::string ValueText(TDataCursor& cursor, const TFieldDefinition& def, std::vector<uint8_t>& record) {
    if (record[def.Offset()] == 0) return "NULL";
    const int16_t position = PositionOf(cursor, def);
    if (def.FieldType() == fieldtype::Blob) {
        // Opening returns the length, which sizes the string before GetBlob fills it from offset
        // 0. The BLOB is freed before the walk moves on to another value.
        const int32_t size = cursor.OpenBlob(position, record, {.UseTableDef = false, .Temporary = true});
        std::string bytes(static_cast<std::size_t>(size), '\0');
        cursor.GetBlob(position, record, false, 0, {reinterpret_cast<uint8_t*>(bytes.data()), bytes.size()});
        cursor.FreeBlob(position, record, false);
        return bytes;
    }
    // The conversion works in place, so the buffer holds the larger of the two forms: a field of 4
    // bytes gets max(4, 513) + 1 = 514. The spare zero byte ends the text.
    std::vector<uint8_t> buffer(std::max<std::size_t>(def.StorageSize(), kTextSize) + 1, 0);
    std::memcpy(buffer.data(), &record[def.Offset() + 1u], def.StorageSize());
    if (!ConvertFieldData(def.FieldType(), def.StorageSize(), def.Decimals(), fieldtype::String, kTextSize, 0,
                          buffer))
        return "?";
    return reinterpret_cast<const char*>(buffer.data());
}

}  // namespace

std::vector<std::string> RowTexts(TDataCursor& cursor, const std::vector<std::string_view>& fields) {
    std::vector<std::string> rows;
    std::vector<uint8_t> record(cursor.RecordSize());
    cursor.SetToBegin();
    while (cursor.GetNextRecord(record.data()) == 0) {
        std::string row;
        for (std::string_view name : fields) {
            if (!row.empty()) row += '|';
            row += ValueText(cursor, cursor.FindFieldDef(name), record);
        }
        rows.push_back(row);
    }
    return rows;
}

void AppendRow(TDataCursor& cursor, const std::vector<TFieldText>& values) {
    std::vector<uint8_t> record(cursor.RecordSize());
    cursor.InitRecord(record.data());
    for (const auto& [name, text] : values) {
        const TFieldDefinition& def = cursor.FindFieldDef(name);
        const int16_t position = PositionOf(cursor, def);
        if (!text) {
            cursor.SetFieldValue(position, record.data(), false, false, nullptr);
        } else if (def.FieldType() == fieldtype::Blob) {
            cursor.OpenBlob(position, record, {.Mode = TBlobMode::ReadWrite, .UseTableDef = false});
            cursor.PutBlob(position, record, false, 0,
                           {reinterpret_cast<const uint8_t*>(text->data()), text->size()});
        } else {
            std::vector<uint8_t> buffer(std::max<std::size_t>(def.StorageSize(), kTextSize) + 1, 0);
            std::memcpy(buffer.data(), text->data(), text->size());
            // A text that does not convert throws here, before AppendRecord, so the table gets no
            // half-filled row.
            if (!ConvertFieldData(fieldtype::String, kTextSize, 0, def.FieldType(), def.StorageSize(),
                                  def.Decimals(), buffer))
                throw std::invalid_argument("no " + std::string(name) + " value: " + *text);
            cursor.SetFieldValue(position, record.data(), false, false, buffer.data());
        }
    }
    cursor.AppendRecord(record.data(), {});
}

}  // namespace zeltra::cursortest
