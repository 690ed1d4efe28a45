#pragma once
// A table around an index file alone: its names and settings, the fields its
// data file would hold, and the password of an encrypted table.
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "engine/storage/files/index_file.h"
#include "engine/storage/tables/data_password.h"

namespace zeltra::fixtures {

class TIndexTable : public IIndexFileTable {
public:
    int32_t PageSize = 4096;
    bool ChangedFlag = false;
    bool ForceFlush = false;
    // Encrypted when set; the password must outlive the table's use of it.
    const TDataPassword* Password = nullptr;
    // Stored fields by number, 1 to the field count.
    std::map<int16_t, TIndexKeyField> Fields;

    // Appends a field; its number.
    int16_t AddField(const std::string& name, uint8_t fieldType, uint16_t keySize, uint8_t subType = 0);

    bool InTransaction() const override { return false; }
    bool Changed() const override { return ChangedFlag; }
    void SetChanged() override { ChangedFlag = true; }
    bool StrictChangeDetection() const override { return false; }
    bool ForceBufferFlush() const override { return ForceFlush; }
    rtl::ShortString TableName() const override { return "Absences"; }
    rtl::ShortString DatabaseName() const override { return "Holvane"; }
    std::optional<TIndexKeyField> FindStoredField(int16_t fieldNo) const override;
    int32_t GetIndexPageSize() const override { return PageSize; }
    bool IsEncrypted() const override { return Password != nullptr; }
    void EncryptBuffer(std::span<uint8_t> buffer) override { Password->EncryptBuffer(buffer); }
    void DecryptBuffer(std::span<uint8_t> buffer) override { Password->DecryptBuffer(buffer); }
};

// A descriptor of the given name, fields and kind, its key length computed
// from the table's fields.
TIndexDescriptor MakeIndexDesc(const TIndexTable& table, const std::string& name,
                               std::initializer_list<int16_t> fieldNos, bool unique = true,
                               uint8_t compression = 0);

// The fields of a table of absences.
struct TAbsenceFields {
    int16_t Name;   // a string
    int16_t Date;   // a date
    int16_t Hours;  // a float
    int16_t Notes;  // a memo
};
TAbsenceFields AddAbsenceFields(TIndexTable& table);
// The full-text index on the name and the notes.
TIndexDescriptor AbsenceTextIndex(const TAbsenceFields& fields);

// Creates the file as a table does: the default primary index, then the
// secondary and the full-text indexes, then header and descriptors written.
void CreateIndexFile(TIndexFile& file, const std::vector<TIndexDescriptor>& secondaries,
                     const TIndexDescriptor& textIndex);

}  // namespace zeltra::fixtures
