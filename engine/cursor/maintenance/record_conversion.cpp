/*
 * Moves a record's values field by field between two images: CarryFieldValue settles dropped, NULL
 * and BLOB values before falling back on conversion, and CopyBlobValue reads a BLOB whole into
 * memory before it opens the target's.
 */
#include "engine/cursor/maintenance/record_conversion.h"

#include "engine/foundation/values/field_value_conversion.h"

namespace zeltra {

void CopyBlobValue(TDataCursor& source, int16_t sourceFieldNo, std::vector<uint8_t>& sourceImage,
                   TDataCursor& target, int16_t targetFieldNo, std::vector<uint8_t>& targetImage) {
    const int32_t size = source.OpenBlob(sourceFieldNo, sourceImage,
                                         {.Mode = TBlobMode::Read, .UseTableDef = true, .Temporary = true});
    std::vector<uint8_t> bytes(static_cast<std::size_t>(size));
    // A failed read frees the opened source value before the error goes on, as the normal path
    // does before the target is opened.
    try {
        source.GetBlob(sourceFieldNo, sourceImage, true, 0, bytes);
    } catch (...) {
        source.FreeBlob(sourceFieldNo, sourceImage, true);
        throw;
    }
    source.FreeBlob(sourceFieldNo, sourceImage, true);
    target.OpenBlob(targetFieldNo, targetImage, {.Mode = TBlobMode::ReadWrite});
    target.PutBlob(targetFieldNo, targetImage, true, 0, bytes);
}

TFieldCarry CarryFieldValue(TDataCursor& source, const TFieldPair& pair, std::vector<uint8_t>& sourceImage,
                            TDataCursor& target, std::vector<uint8_t>& targetImage) {
    if (pair.Target == nullptr) return TFieldCarry::Dropped;
    const TFieldDefinition& from = *pair.Source;
    const TFieldDefinition& to = *pair.Target;
    // The byte at the field's offset is 0 for NULL and the value follows it: at offset 40, the
    // flag is byte 40 and the value starts at 41.
    if (sourceImage[from.Offset()] == 0) {
        target.SetTableFieldValue(to.FieldNumber(), targetImage.data(), false, nullptr);
        return TFieldCarry::Carried;
    }
    if (from.FieldType() == fieldtype::Blob && to.FieldType() == fieldtype::Blob) {
        CopyBlobValue(source, from.FieldNumber(), sourceImage, target, to.FieldNumber(), targetImage);
        return TFieldCarry::Carried;
    }
    std::vector<uint8_t> converted;
    const std::span<const uint8_t> value(&sourceImage[from.Offset() + 1u], from.StorageSize());
    // A pair with a BLOB on one side only comes here too.
    if (!ConvertStoredValue(from, value, to, converted)) return TFieldCarry::NotConvertible;
    target.SetTableFieldValue(to.FieldNumber(), targetImage.data(), false, converted.data());
    return TFieldCarry::Carried;
}

}  // namespace zeltra
