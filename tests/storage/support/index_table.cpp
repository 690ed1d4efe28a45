/*
 * Sets up the schema, index descriptors and index file for tests that work on an index without its
 * data file. Fields go into a TIndexTable first, because MakeIndexDesc works out a key length from
 * them. The finished descriptors are then handed to CreateIndexFile, which puts them in their
 * slots and writes them out.
 */
#include "storage/support/index_table.h"

#include "engine/foundation/values/field_type_codes.h"

namespace zeltra::fixtures {

int16_t TIndexTable::AddField(const std::string& name, uint8_t fieldType, uint16_t keySize, uint8_t subType) {
    // Numbers run from 1 in the order of the calls: with two fields stored, the next one gets 3.
    // This keeps them unique as long as nothing is erased from Fields.
    const auto fieldNo = static_cast<int16_t>(Fields.size() + 1);
    Fields[fieldNo] =
        TIndexKeyField{.Name = name, .FieldType = fieldType, .SubType = subType, .KeySize = keySize};
    return fieldNo;
}

std::optional<TIndexKeyField> TIndexTable::FindStoredField(int16_t fieldNo) const {
    auto found = Fields.find(fieldNo);
    if (found == Fields.end()) return std::nullopt;
    return found->second;
}

TIndexDescriptor MakeIndexDesc(const TIndexTable& table, const std::string& name,
                               std::initializer_list<int16_t> fieldNos, bool unique, uint8_t compression) {
    TIndexDescriptor desc;
    desc.SetName(name);
    desc.SetUnique(unique);
    desc.SetCompression(compression);
    int32_t k = 0;
    // The counter goes up before it is used, so key positions start at 1: fields {3, 1} put field
    // 3 at position 1 and field 1 at position 2, and leave k at 2, the field count.
    for (int16_t fieldNo : fieldNos) desc.SetKeyFieldNo(++k, fieldNo);
    desc.SetKeyFieldCount(static_cast<uint8_t>(k));
    // Comes last because the walk needs the key fields and their count in the descriptor.
    desc.SetKeyLength(static_cast<uint16_t>(WalkKeyFields(desc, table).KeyLength));
    return desc;
}

TAbsenceFields AddAbsenceFields(TIndexTable& table) {
    return TAbsenceFields{.Name = table.AddField("Name", fieldtype::String, 31),
                          .Date = table.AddField("Date", fieldtype::Date, 4),
                          .Hours = table.AddField("Hours", fieldtype::Float, 8),
                          .Notes = table.AddField("Notes", fieldtype::Blob, 8, fieldsubtype::Memo)};
}

TIndexDescriptor AbsenceTextIndex(const TAbsenceFields& fields) {
    TIndexDescriptor text = DefaultTextIndexDesc();
    text.SetKeyFieldCount(2);
    text.SetKeyFieldNo(1, fields.Name);
    text.SetKeyFieldNo(2, fields.Notes);
    return text;
}

void CreateIndexFile(TIndexFile& file, const std::vector<TIndexDescriptor>& secondaries,
                     const TIndexDescriptor& textIndex) {
    file.CreateFile();
    file.SetPrimaryIndexDesc(DefaultPrimaryIndexDesc());
    for (const TIndexDescriptor& desc : secondaries) file.AddSecondaryIndexDesc(desc);
    file.SetIndexDesc(kTextIndexSlot, textIndex);
    file.WriteHeader(true);
    file.WriteIndexDescs(true);
    file.ResetCache();
}

}  // namespace zeltra::fixtures
