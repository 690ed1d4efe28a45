#pragma once
// What tests and helper programs need around a data file: a table that
// answers for it with a real session's passwords, and the table "Leave" with
// a string and an integer field, written the way a cursor appends rows.
#include <span>
#include <string>
#include <vector>

#include "engine/foundation/core/data_engine.h"
#include "engine/storage/files/data_file.h"
#include "engine/storage/tables/data_session.h"
#include "platform/rtl/endian.h"

namespace zeltra::fixtures {

class TTestTable : public IDataFileTable {
public:
    // A new session of the engine, freed with the table.
    TTestTable();
    ~TTestTable() override;
    TTestTable(const TTestTable&) = delete;
    TTestTable& operator=(const TTestTable&) = delete;

    bool InTransaction() const override { return false; }
    bool Changed() const override { return ChangedFlag; }
    void SetChanged() override { ChangedFlag = true; }
    bool StrictChangeDetection() const override { return false; }
    bool ForceBufferFlush() const override { return ForceFlush; }
    rtl::ShortString TableName() const override { return "Leave"; }
    rtl::ShortString DatabaseName() const override { return "Holvane"; }
    void CheckPassword(const TPasswordCheckValue& checkValue) override;
    void EncryptBuffer(std::span<uint8_t> buffer) override { password_.EncryptBuffer(buffer); }
    void DecryptBuffer(std::span<uint8_t> buffer) override { password_.DecryptBuffer(buffer); }

    TDataSession& Session() const { return session_; }
    // Adds the password to the session and gives the check value a new table stores.
    TPasswordCheckValue MakeCheckValue(const rtl::ShortString& password);

    bool ChangedFlag = false;
    bool ForceFlush = false;

private:
    TDataSession& session_;
    TDataPassword password_{session_};
};

// The engine, started once per process.
TDataEngine& StartedEngine();

// A definition as table creation fills it: storage size from the type.
TFieldDefinition FieldDef(int16_t number, std::string_view name, uint8_t type, uint16_t declaredSize,
                          uint16_t offset);
// Name, a string of 10 characters at 25, and Days, an integer at 37: records of 48 bytes.
std::vector<TFieldDefinition> LeaveFields();
// Creates the data file of Leave at path with its header and definitions written.
void CreateLeaveFile(TDataFile& file, const std::string& path, const TDataHeaderInfo& info = {});
// Leave with the rows Smith 3, Jones 10 and Brown -2, written and closed.
void CreateLeaveWithRows(TDataFile& file, const std::string& path, const TDataHeaderInfo& info = {});
void OpenDataFile(TDataFile& file, const std::string& path);
// Little-endian into a file image.
template <typename T>
void PutLE(std::string& bytes, std::size_t offset, T value) {
    rtl::StoreLE<T>(bytes.data() + offset, value);
}
// Appends a row as a cursor does: a slot from the free-record chain or at the
// end, a new RecordID, the RecordHash, one more active record.
int32_t AppendLeaveRow(TDataFile& file, std::string_view name, int32_t days);
// "<RecordID> <name> <days>", or "deleted" for a free slot.
std::string ReadLeaveRow(TDataFile& file, int32_t recordNo);

}  // namespace zeltra::fixtures
